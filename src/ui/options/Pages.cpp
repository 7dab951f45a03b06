/*
 * Builds the widgets of the three option pages and the helpers they share. Every control is placed
 * in twips through a TwipsPlacer. Each page constructor creates its children and keeps the ones
 * Opzioni needs in public fields, which Opzioni then copies and connects. Text, values and colours
 * are left at design values until Opzioni::Open fills them. The vertical spin bars run over a
 * negated range, so SetSpin stores a value negated, and the upper arrow raises the value the user
 * reads. Swatch is a label that reports a completed click through its clicked callback.
 */
#include "ui/options/Pages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include "settings/Settings.h"
#include "ui/main/Colours.h"
#include "ui/main/Layout.h"
#include "ui/options/Opzioni.h"

namespace tess {
namespace {

const QString kFontName = QStringLiteral("Comic Sans MS");
constexpr int32_t kDarkBlue = 0x400000;  // stored form: blue in the third byte
constexpr int32_t kBlue = 0x800000;

// Both roles are set: labels draw their text with WindowText, while editable text widgets draw
// with Text.
void SetTextColour(QWidget* w, int32_t colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ColourToQColor(colour));
  p.setColor(QPalette::Text, ColourToQColor(colour));
  w->setPalette(p);
}

// Creates the 32-pixel icon with a centred caption beside it; the caption stays empty here until
// Opzioni::Open sets it to the version text. The Generale and Informazioni pages both use it, each
// with its own font.
QLabel* VersionCaption(const TwipsPlacer& at, QWidget* page, const char* name, const QFont& font) {
  auto* icon = new QLabel(page);
  icon->setPixmap(QIcon(QStringLiteral(":/icon/tessaloro.svg")).pixmap(32, 32));
  at.Put(icon, 180, 90, 480, 480);
  auto* caption = new QLabel(page);
  caption->setObjectName(QString::fromLatin1(name));
  caption->setFont(font);
  caption->setAlignment(Qt::AlignCenter);
  SetTextColour(caption, kDarkBlue);
  at.Put(caption, 660, 105, 4020, 450);
  return caption;
}

// A sunken, frame-wide path box; its text is set when the dialog opens or a file is chosen.
QLabel* PathLabel(const TwipsPlacer& at, QWidget* frame, const char* name, const QString& tip, int32_t y) {
  auto* l = new QLabel(frame);
  l->setObjectName(QString::fromLatin1(name));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setToolTip(tip);
  at.Put(l, 45, y, 4590, 330);
  return l;
}

}  // namespace

int TwipsPlacer::Px(int32_t twips) const { return layout::TwipsToPixels(twips, dpi_); }

void TwipsPlacer::Put(QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) const {
  // Width and height come from converting both edges rather than the size alone. Controls whose
  // edges meet in twips therefore still meet after rounding to pixels, with no one-pixel gap or
  // overlap.
  w->setGeometry(Px(x), Px(y), Px(x + width) - Px(x), Px(y + height) - Px(y));
}

// Every design font is Comic Sans MS. Where that family is absent, the font system draws a
// substitute.
QFont DesignFont(double points, bool bold, bool italic) {
  QFont f(kFontName);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

// A bar over [-max, -min] holds value v at position -v. Moving toward the top lowers the position,
// which raises v.
void SetSpin(QScrollBar* spin, int value) { spin->setValue(-value); }

Swatch::Swatch(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
  // Without an auto-filled background, the Window colour set by Paint would not show.
  setAutoFillBackground(true);
  setToolTip(QStringLiteral("Cambia il colore"));
  setCursor(Qt::PointingHandCursor);
}

void Swatch::Paint(int32_t fore, int32_t back) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ColourToQColor(fore));
  p.setColor(QPalette::Window, ColourToQColor(back));
  setPalette(p);
}

// The callback fires only when the button is released inside the swatch, so pressing and dragging
// off cancels it, as with a push button. A swatch with no callback does nothing.
void Swatch::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (clicked && rect().contains(event->position().toPoint())) clicked();
}

GeneralePage::GeneralePage(const TwipsPlacer& at) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("Frame1_1"));
  const auto put = [&at](QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    at.Put(w, x, y, width, height);
  };
  label14 = VersionCaption(at, page, "Label14", DesignFont(14.25, false, true));
  for (int32_t y : {660, 675}) {
    auto* line = new QFrame(page);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    put(line, 120, y, 4620, 30);
  }

  // Each row holds a caption, a sunken value box and the spin bar. The caption and box sit 30
  // twips below the 330-twip bar so that they are centred against it.
  const auto spinRow = [&](int index, const QString& caption, QLabel*& value, const char* valueName,
                           const QString& tip, const Range& range, int step, int pageStep, int32_t y) {
    auto* label = new QLabel(caption, page);
    put(label, 240, y + 30, 3000, 285);
    value = new QLabel(page);
    value->setObjectName(QString::fromLatin1(valueName));
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    value->setAlignment(Qt::AlignCenter);
    value->setToolTip(tip);
    put(value, 3600, y + 30, 330, 285);
    auto* spin = new QScrollBar(Qt::Vertical, page);
    spin->setObjectName(QStringLiteral("VScroll%1").arg(index + 1));
    // The upper arrow raises the value: the bar runs over the negated range.
    spin->setRange(-range.max, -range.min);
    spin->setSingleStep(step);
    spin->setPageStep(pageStep);
    spin->setFocusPolicy(Qt::StrongFocus);  // a tab stop: the arrow keys move it
    put(spin, 3990, y, 450, 330);
    vscroll[index] = spin;
  };
  // The history length moves 1 per arrow and 10 per page; characters per cell move 10 on either.
  // Both ranges come from the settings keys.
  spinRow(0, QStringLiteral("Numero di memorizzazioni"), label1, "Label1", QStringLiteral("Min. 10  -  Max. 100"),
          KeyRange(ini::kGenerali, ini::kNumeroMemorizzazioni), 1, 10, 840);
  spinRow(1, QStringLiteral("Caratteri visualizzati per riga"), label5, "Label5",
          QStringLiteral("Min. 10  -  Max. 200"), KeyRange(ini::kGenerali, ini::kCaratteriPerRiga), 10, 10, 1290);
  // Design values: 10 characters, so that setting the present value refills the columns.
  SetSpin(vscroll[0], 10);
  SetSpin(vscroll[1], 10);

  auto* frame5 = new QGroupBox(QStringLiteral("Suono predefinito"), page);
  frame5->setObjectName(QStringLiteral("Frame5"));
  put(frame5, 120, 1770, 4680, 1380);
  check1 = new QCheckBox(QStringLiteral("Abilita"), frame5);
  check1->setObjectName(QStringLiteral("Check1"));
  check1->setLayoutDirection(Qt::RightToLeft);  // the box to the right of its text
  check1->setToolTip(QStringLiteral("Abilita il suono scelto (beep ad ogni memorizzazione)"));
  // The default state is set before Opzioni connects the handlers, so no handler runs here. Open
  // overrides it from the stored flag.
  check1->setChecked(true);
  put(check1, 120, 360, 1200, 300);
  auto* label30 = new QLabel(QStringLiteral("Prova"), frame5);
  label30->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  put(label30, 1560, 360, 600, 300);
  command10 = new QPushButton(frame5);
  command10->setObjectName(QStringLiteral("Command10"));
  command10->setIcon(QIcon(QStringLiteral(":/options/prova.svg")));
  command10->setToolTip(QStringLiteral("Prova il suono scelto"));
  command10->setAutoDefault(false);
  put(command10, 2220, 300, 450, 390);
  // The "Sfoglia..." button, in the same place within either frame; only its height inside the
  // frame varies.
  const auto browse = [&](QWidget* frame, const char* name, const QString& tip, int32_t y) {
    auto* b = new QPushButton(QStringLiteral("Sfoglia..."), frame);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    put(b, 3600, y, 960, 300);
    return b;
  };
  command7 = browse(frame5, "Command7", QStringLiteral("Scegli il suono..."), 345);
  label24 = PathLabel(at, frame5, "Label24", QStringLiteral("Percorso del suono scelto"), 960);

  auto* frame4 = new QGroupBox(QStringLiteral("Editor di testo predefinito"), page);
  frame4->setObjectName(QStringLiteral("Frame4"));
  put(frame4, 120, 3270, 4680, 1140);
  command1 = browse(frame4, "Command1", QStringLiteral("Scegli l'editor.."), 330);
  label7 = PathLabel(at, frame4, "Label7", QStringLiteral("Percorso dell'editor scelto"), 780);
  // Design text only: Open always replaces it with the stored editor path.
  label7->setText(QStringLiteral("Notepad.exe"));

  // Below the editor's frame, the width of the frames; the text wraps beside its
  // box. The two frames above give up the empty strip at their feet for it.
  checkMantieni = new QCheckBox(page);
  checkMantieni->setObjectName(QStringLiteral("CheckMantieni"));
  // Open replaces this default with the program's keep-clipboard setting.
  checkMantieni->setChecked(true);
  put(checkMantieni, 180, 4530, 300, 300);
  auto* mantieni = new QLabel(
      QStringLiteral("Mantieni il testo negli appunti quando il programma che lo ha copiato si chiude"), page);
  mantieni->setWordWrap(true);
  mantieni->setBuddy(checkMantieni);
  // The label starts 60 twips above the box and is 420 twips tall, so its two wrapped lines centre
  // on the 300-twip box: 4470 + 210 = 4530 + 150 = 4680.
  put(mantieni, 480, 4470, 4320, 420);
}

AspettoPage::AspettoPage(const TwipsPlacer& at) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("Frame1_2"));
  const auto put = [&at](QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    at.Put(w, x, y, width, height);
  };
  // Every frame on the page spans the same width from x = 60; only its top and height differ.
  const auto frame = [&](const QString& caption, int32_t y, int32_t height) {
    auto* f = new QGroupBox(caption, page);
    put(f, 60, y, 4740, height);
    // The caption in its own font; the controls inside keep the dialog's.
    f->setStyleSheet(QStringLiteral("QGroupBox { font-family: '%1'; font-size: 9pt; font-style: italic; "
                                    "color: #000040; }")
                         .arg(kFontName));
    return f;
  };
  // Title labels are italic and blue; the others are plain.
  const auto label = [&](QWidget* parent, const QString& text, int32_t x, int32_t y, bool title = false) {
    auto* l = new QLabel(text, parent);
    l->setFont(DesignFont(8.25, false, title));
    if (title) SetTextColour(l, kBlue);
    put(l, x, y, 1300, 255);
    return l;
  };
  const auto lines = [&](QWidget* parent, int32_t y) {
    for (int32_t dy : {0, 15}) {
      auto* line = new QFrame(parent);
      line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      put(line, 60, y + dy, 4620, 30);
    }
  };
  // Index follows the order Opzioni's FontOf uses: 0 upper window text, 1 number column, 2
  // clipboard column, 3 Marsupio column.
  const auto fontButton = [&](QWidget* parent, int index, const char* name, int32_t y) {
    label(parent, QStringLiteral("Tipo di caratteri"), 2400, y);
    auto* b = new QPushButton(QStringLiteral("Scegli..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(DesignFont(6.75));
    b->setToolTip(QStringLiteral("Cambia il carattere"));
    b->setAutoDefault(false);
    put(b, 3840, y, 735, 225);
    fontButtons[index] = b;
  };
  // Even (text) swatches carry the sample caption and are 270 twips tall. Odd (background)
  // swatches are empty and 255 tall. PaintSwatches draws each even swatch's caption in its text
  // colour on the following swatch's background.
  const auto swatch = [&](QWidget* parent, int index, const char* name, const QString& caption, int32_t x,
                          int32_t y) {
    auto* s = new Swatch(index % 2 == 0 ? caption : QString(), parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setFont(DesignFont(8.25));
    put(s, x, y, 540, index % 2 == 0 ? 270 : 255);
    swatches[index] = s;
  };
  // A row of two colours: left label and swatch, right label and swatch.
  const auto colourRow = [&](QWidget* parent, int32_t y, const QString& left, int li, const char* ln,
                             const QString& right, int ri, const char* rn, const QString& caption) {
    label(parent, left, 120, y);
    swatch(parent, li, ln, caption, 1425, y);
    label(parent, right, 2400, y);
    swatch(parent, ri, rn, caption, 4035, y);
  };
  const QString abc = QStringLiteral("abc");
  const QString testo = QStringLiteral("Colore testo"), sfondo = QStringLiteral("Colore sfondo");

  auto* frame2 = frame(QStringLiteral("Finestra superiore"), 30, 1380);
  frame2->setObjectName(QStringLiteral("Frame2"));
  fontButton(frame2, 0, "Command2", 270);
  label(frame2, QStringLiteral("Modo normale"), 120, 570, true);
  label(frame2, QStringLiteral("Modo Editor"), 2400, 570, true);
  // The left column is normal mode and the right is editor mode. The text-colour row comes first,
  // so kNormFore and kEdFore sit above their backgrounds.
  colourRow(frame2, 840, testo, kNormFore, "LabelNormColTesto", testo, kEdFore, "LabelEdColTesto", abc);
  colourRow(frame2, 1110, sfondo, kNormBack, "LabelNormSfondo", sfondo, kEdBack, "LabelEdColSfondo", abc);

  auto* frame3 = frame(QStringLiteral("Finestra inferiore"), 1440, 3540);
  frame3->setObjectName(QStringLiteral("Frame3"));
  label(frame3, QStringLiteral("Spessore righe"), 2400, 285);
  label17 = new QLabel(frame3);
  label17->setObjectName(QStringLiteral("Label17"));
  label17->setFont(DesignFont(8.25));
  label17->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label17->setAlignment(Qt::AlignCenter);
  label17->setToolTip(QStringLiteral("Spessore delle righe :   min.250  -  max.990"));
  put(label17, 3540, 270, 450, 285);
  vscroll3 = new QScrollBar(Qt::Vertical, frame3);
  vscroll3->setObjectName(QStringLiteral("VScroll3"));
  // The row-height bar is negated as in spinRow, and its limits come from the settings key.
  const Range rows = KeyRange(ini::kAspetto, ini::kSpessoreRighe);
  vscroll3->setRange(-rows.max, -rows.min);
  vscroll3->setSingleStep(10);
  // A click on the trough moves the value by 1 while an arrow moves it by 10.
  vscroll3->setPageStep(1);
  vscroll3->setFocusPolicy(Qt::StrongFocus);
  put(vscroll3, 4050, 240, 450, 330);

  lines(frame3, 630);
  label(frame3, QStringLiteral("Colonna numeri"), 120, 750, true);
  fontButton(frame3, 1, "Command3", 750);
  // The number column has a single colour pair, so both of its swatches share one row with the
  // caption "123".
  colourRow(frame3, 1020, QStringLiteral("Colore numeri"), kFixedFore, "LabelNumColNum", sfondo, kFixedBack,
            "LabelNumColSfondo", QStringLiteral("123"));
  lines(frame3, 1350);
  label(frame3, QStringLiteral("Colonna Clipboard"), 120, 1470, true);
  fontButton(frame3, 2, "Command8", 1470);
  // The clipboard column fills indices kCol1Fore to kCol1BackSel across two rows: plain colours on
  // the left, selected colours on the right.
  colourRow(frame3, 1740, testo, kCol1Fore, "Label1ColTesto", QStringLiteral("Testo selezionato"), kCol1ForeSel,
            "Label1ColTestoSel", abc);
  colourRow(frame3, 2040, sfondo, kCol1Back, "Label1ColSfondo", QStringLiteral("Sfondo selezionato"), kCol1BackSel,
            "Label1ColFondoSel", abc);
  lines(frame3, 2370);
  label(frame3, QStringLiteral("Colonna Marsupio"), 120, 2490, true);
  fontButton(frame3, 3, "Command9", 2490);
  colourRow(frame3, 2760, testo, kCol2Fore, "Label2ColTesto", QStringLiteral("Testo selezionato"), kCol2ForeSel,
            "Label2ColTestoSel", abc);
  colourRow(frame3, 3060, sfondo, kCol2Back, "Label2ColFondo", QStringLiteral("Sfondo selezionato"), kCol2BackSel,
            "Label2ColFondoSel", abc);
}

InformazioniPage::InformazioniPage(const TwipsPlacer& at) {
  QWidget* page = this;
  page->setObjectName(QStringLiteral("Frame1_3"));
  label4 = VersionCaption(at, page, "Label4", DesignFont(15.75, true, true));

  // Plain text only. Opzioni fills it and undoes any edit through OnAboutChanged.
  text1 = new QTextEdit(page);
  text1->setObjectName(QStringLiteral("Text1"));
  text1->setAcceptRichText(false);
  text1->setFont(DesignFont(9.75));
  at.Put(text1, 180, 720, 4455, 3345);
  // With the scroll bar off, the text has to fit the box.
  text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette p = text1->palette();
  // The menu colour as the background makes the box look like part of the page instead of an input
  // field.
  p.setColor(QPalette::Base, ColourToQColor(syscolour::kMenu));
  p.setColor(QPalette::Text, ColourToQColor(kDarkBlue));
  text1->setPalette(p);

  auto* label19 = new QLabel(QStringLiteral(TESSALORO_MAKER_NAME ", 2026"), page);
  label19->setObjectName(QStringLiteral("Label19"));
  QFont small = DesignFont(6.75, false, true);
  label19->setFont(small);
  // The size is fixed before the width is read. The label's right edge then lands at 4635 twips,
  // which equals the right edge of Text1 (180 + 4455).
  label19->adjustSize();
  label19->move(at.Px(4635) - label19->width(), at.Px(4200));
}

}  // namespace tess
