#include "ui/options/Opzioni.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <functional>

#include "history/ItemOps.h"
#include "history/SlotFile.h"
#include "log/Log.h"
#include "platform/SoundPlayer.h"
#include "settings/IniStore.h"
#include "settings/Settings.h"
#include "ui/main/Colours.h"
#include "ui/main/Dpi.h"
#include "ui/main/Layout.h"
#include "ui/main/MainView.h"
#include "ui/options/OptionsHost.h"
#include "ui/options/Placement.h"

namespace tess {

// A colour swatch: a bordered label showing its caption in one colour pair.
class Swatch : public QLabel {
 public:
  Swatch(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setToolTip(QStringLiteral("Cambia il colore"));
    setCursor(Qt::PointingHandCursor);
  }
  void Paint(int32_t fore, int32_t back) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColourToQColor(fore));
    p.setColor(QPalette::Window, ColourToQColor(back));
    setPalette(p);
  }
  std::function<void()> clicked;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (clicked && rect().contains(event->position().toPoint())) clicked();
  }
};

namespace {

const QString kFontName = QStringLiteral("Comic Sans MS");
constexpr int32_t kDarkBlue = 0x400000;  // stored form: blue in the third byte
constexpr int32_t kBlue = 0x800000;
// The client area holds the tab strip and the row of buttons below it, twips.
constexpr int32_t kClientWidth = 5055, kClientHeight = 5985;

QFont DesignFont(double points, bool bold = false, bool italic = false) {
  QFont f(kFontName);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  return f;
}

void SetTextColour(QWidget* w, int32_t colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ColourToQColor(colour));
  p.setColor(QPalette::Text, ColourToQColor(colour));
  w->setPalette(p);
}

// The colour that swatch index edits. Even indexes are text swatches, each
// followed by the background swatch that shares its background.
int32_t& ColourOf(Appearance& a, int index) {
  int32_t* const colours[14] = {&a.NormForeColor,    &a.NormBackColor,    &a.EdForeColor,      &a.EdBackColor,
                                &a.ForeColorFixed,   &a.BackColorFixed,   &a.Col1ForeColor,    &a.Col1BackColor,
                                &a.Col1ForeColorSel, &a.Col1BackColorSel, &a.Col2ForeColor,    &a.Col2BackColor,
                                &a.Col2ForeColorSel, &a.Col2BackColorSel};
  return *colours[index];
}

StoredFont& FontOf(Appearance& a, int index) {
  StoredFont* const fonts[4] = {&a.text1Font, &a.gridFont, &a.col1Font, &a.col2Font};
  return *fonts[index];
}

QString JoinedAbout(const QString& maker, const QString& address) {
  const QStringList lines{
      QString(),
      QStringLiteral("Tessaloro é un'applicazione a 32 bit per"),
      QStringLiteral("Win 95/98 e Win NT 4. ") + QChar(0x00CA) + QStringLiteral(" stata scritta"),
      QStringLiteral("per risolvere un problema personale, ed è"),
      QStringLiteral("Suggerimenti, consigli e segnalazioni"),
      QStringLiteral("di eventuali malfunzionamenti"),
      QStringLiteral("sono molto graditi.  Inviare a:"),
      QString(),
      maker.toUpper(),
      address,
  };
  return lines.join(QStringLiteral("\r\n"));
}

void SetSpin(QScrollBar* spin, int value) { spin->setValue(-value); }

}  // namespace

int SpinValue(const QScrollBar* spin) { return -spin->value(); }

// ---------------------------------------------------------------- construction

Opzioni::Opzioni(OptionsHost& host) : QDialog(nullptr), host_(host) {
  setObjectName(QStringLiteral("Opzioni"));
  setWindowTitle(QStringLiteral("Tessaloro - Opzioni"));
  setWindowIcon(QIcon(QStringLiteral(":/icon/tessaloro.svg")));
  // Fixed single border with a close box, no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);
  setFont(DesignFont(8.25));

  choosers.colour = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  choosers.font = [this](const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, this);
    if (!ok) return std::nullopt;
    return f;
  };
  choosers.file = [this](const QString& filter, bool executables) -> std::optional<QString> {
    QFileDialog dialog(this, QStringLiteral("Apri"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // Programs on this system carry no extension: offer what may be run.
    if (executables) dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
  };

  BuildControls();
}

Opzioni::~Opzioni() = default;

QLabel* Opzioni::SwatchLabel(int index) const { return swatches_[index]; }

int Opzioni::Px(int32_t twips) const {
  return layout::TwipsToPixels(twips, LogicalDpi(*this));
}

void Opzioni::Put(QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) const {
  // Edges are converted, not sizes, so neighbours stay flush.
  w->setGeometry(Px(x), Px(y), Px(x + width) - Px(x), Px(y + height) - Px(y));
}

QLabel* Opzioni::VersionCaption(QWidget* page, const char* name, const QFont& font) {
  auto* icon = new QLabel(page);
  icon->setPixmap(QIcon(QStringLiteral(":/icon/tessaloro.svg")).pixmap(32, 32));
  Put(icon, 180, 90, 480, 480);
  auto* caption = new QLabel(page);
  caption->setObjectName(QString::fromLatin1(name));
  caption->setFont(font);
  caption->setAlignment(Qt::AlignCenter);
  SetTextColour(caption, kDarkBlue);
  Put(caption, 660, 105, 4020, 450);
  return caption;
}

QLabel* Opzioni::PathLabel(QWidget* frame, const char* name, const QString& tip, int32_t y) {
  auto* l = new QLabel(frame);
  l->setObjectName(QString::fromLatin1(name));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setToolTip(tip);
  Put(l, 45, y, 4590, 330);
  return l;
}

void Opzioni::BuildControls() {
  setFixedSize(Px(kClientWidth), Px(kClientHeight));

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("TabStrip1"));
  Put(tabs_, 60, 75, 4935, 5490);
  tabs_->addTab(BuildGenerale(), QStringLiteral("Generale"));
  tabs_->addTab(BuildAspetto(), QStringLiteral("Aspetto"));
  tabs_->addTab(BuildInformazioni(), QStringLiteral("Informazioni"));
  connect(tabs_, &QTabWidget::currentChanged, this, &Opzioni::OnTabChanged);

  const auto button = [this](const char* name, const QString& caption, const QString& tip, int32_t x) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    Put(b, x, 5625, 960, 300);
    return b;
  };
  command5_ = button("Command5", QStringLiteral("Default"), QStringLiteral("Ripristina i valori originali"), 60);
  command5_->hide();
  command4_ = button("Command4", QStringLiteral("OK"), QStringLiteral("Salva tutte le variazioni "), 2850);
  command6_ = button("Command6", QStringLiteral("Annulla"), QStringLiteral("Annulla tutte le variazioni"), 4035);
  connect(command5_, &QPushButton::clicked, this, &Opzioni::ClickDefault);
  connect(command4_, &QPushButton::clicked, this, &Opzioni::ClickOk);
  connect(command6_, &QPushButton::clicked, this, &Opzioni::ClickAnnulla);
}

QWidget* Opzioni::BuildGenerale() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Frame1_1"));
  const auto put = [this](QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    Put(w, x, y, width, height);
  };
  label14_ = VersionCaption(page, "Label14", DesignFont(14.25, false, true));
  for (int32_t y : {660, 675}) {
    auto* line = new QFrame(page);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    put(line, 120, y, 4620, 30);
  }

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
    vscroll_[index] = spin;
  };
  spinRow(0, QStringLiteral("Numero di memorizzazioni"), label1_, "Label1", QStringLiteral("Min. 10  -  Max. 100"),
          KeyRange(ini::kGenerali, ini::kNumeroMemorizzazioni), 1, 10, 840);
  spinRow(1, QStringLiteral("Caratteri visualizzati per riga"), label5_, "Label5",
          QStringLiteral("Min. 10  -  Max. 200"), KeyRange(ini::kGenerali, ini::kCaratteriPerRiga), 10, 10, 1290);
  // Design values: 10 characters, so that setting the present value refills the columns.
  SetSpin(vscroll_[0], 10);
  SetSpin(vscroll_[1], 10);
  connect(vscroll_[0], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll1);
  connect(vscroll_[1], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll2);

  auto* frame5 = new QGroupBox(QStringLiteral("Suono predefinito"), page);
  frame5->setObjectName(QStringLiteral("Frame5"));
  put(frame5, 120, 1770, 4680, 1380);
  check1_ = new QCheckBox(QStringLiteral("Abilita"), frame5);
  check1_->setObjectName(QStringLiteral("Check1"));
  check1_->setLayoutDirection(Qt::RightToLeft);  // the box to the right of its text
  check1_->setToolTip(QStringLiteral("Abilita il suono scelto (beep ad ogni memorizzazione)"));
  check1_->setChecked(true);
  put(check1_, 120, 360, 1200, 300);
  connect(check1_, &QCheckBox::toggled, this, &Opzioni::OnCheck1);
  auto* label30 = new QLabel(QStringLiteral("Prova"), frame5);
  label30->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  put(label30, 1560, 360, 600, 300);
  command10_ = new QPushButton(frame5);
  command10_->setObjectName(QStringLiteral("Command10"));
  command10_->setIcon(QIcon(QStringLiteral(":/options/prova.svg")));
  command10_->setToolTip(QStringLiteral("Prova il suono scelto"));
  command10_->setAutoDefault(false);
  put(command10_, 2220, 300, 450, 390);
  connect(command10_, &QPushButton::clicked, this, [this] { host_.PlayCaptureSound(); });
  command7_ = new QPushButton(QStringLiteral("Sfoglia..."), frame5);
  command7_->setObjectName(QStringLiteral("Command7"));
  command7_->setToolTip(QStringLiteral("Scegli il suono..."));
  command7_->setAutoDefault(false);
  put(command7_, 3600, 345, 960, 300);
  connect(command7_, &QPushButton::clicked, this, &Opzioni::OnChooseSound);
  label24_ = PathLabel(frame5, "Label24", QStringLiteral("Percorso del suono scelto"), 960);

  auto* frame4 = new QGroupBox(QStringLiteral("Editor di testo predefinito"), page);
  frame4->setObjectName(QStringLiteral("Frame4"));
  put(frame4, 120, 3270, 4680, 1140);
  command1_ = new QPushButton(QStringLiteral("Sfoglia..."), frame4);
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setToolTip(QStringLiteral("Scegli l'editor.."));
  command1_->setAutoDefault(false);
  put(command1_, 3600, 330, 960, 300);
  connect(command1_, &QPushButton::clicked, this, &Opzioni::OnChooseEditor);
  label7_ = PathLabel(frame4, "Label7", QStringLiteral("Percorso dell'editor scelto"), 780);
  label7_->setText(QStringLiteral("Notepad.exe"));

  // Below the editor's frame, the width of the frames; the text wraps beside its
  // box. The two frames above give up the empty strip at their feet for it.
  checkMantieni_ = new QCheckBox(page);
  checkMantieni_->setObjectName(QStringLiteral("CheckMantieni"));
  checkMantieni_->setChecked(true);
  put(checkMantieni_, 180, 4530, 300, 300);
  auto* mantieni = new QLabel(
      QStringLiteral("Mantieni il testo negli appunti quando il programma che lo ha copiato si chiude"), page);
  mantieni->setWordWrap(true);
  mantieni->setBuddy(checkMantieni_);
  put(mantieni, 480, 4470, 4320, 420);
  return page;
}

QWidget* Opzioni::BuildAspetto() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Frame1_2"));
  const auto put = [this](QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) {
    Put(w, x, y, width, height);
  };
  const auto frame = [&](const QString& caption, int32_t y, int32_t height) {
    auto* f = new QGroupBox(caption, page);
    put(f, 60, y, 4740, height);
    // The caption in its own font; the controls inside keep the dialog's.
    f->setStyleSheet(QStringLiteral("QGroupBox { font-family: '%1'; font-size: 9pt; font-style: italic; "
                                    "color: #000040; }")
                         .arg(kFontName));
    return f;
  };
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
  const auto fontButton = [&](QWidget* parent, int index, const char* name, int32_t y) {
    label(parent, QStringLiteral("Tipo di caratteri"), 2400, y);
    auto* b = new QPushButton(QStringLiteral("Scegli..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(DesignFont(6.75));
    b->setToolTip(QStringLiteral("Cambia il carattere"));
    b->setAutoDefault(false);
    put(b, 3840, y, 735, 225);
    connect(b, &QPushButton::clicked, this, [this, index] { OnFontButton(index); });
    fontButtons_[index] = b;
  };
  const auto swatch = [&](QWidget* parent, int index, const char* name, const QString& caption, int32_t x,
                          int32_t y) {
    auto* s = new Swatch(index % 2 == 0 ? caption : QString(), parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setFont(DesignFont(8.25));
    put(s, x, y, 540, index % 2 == 0 ? 270 : 255);
    s->clicked = [this, index] { OnSwatch(index); };
    swatches_[index] = s;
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
  colourRow(frame2, 840, testo, kNormFore, "LabelNormColTesto", testo, kEdFore, "LabelEdColTesto", abc);
  colourRow(frame2, 1110, sfondo, kNormBack, "LabelNormSfondo", sfondo, kEdBack, "LabelEdColSfondo", abc);

  auto* frame3 = frame(QStringLiteral("Finestra inferiore"), 1440, 3540);
  frame3->setObjectName(QStringLiteral("Frame3"));
  label(frame3, QStringLiteral("Spessore righe"), 2400, 285);
  label17_ = new QLabel(frame3);
  label17_->setObjectName(QStringLiteral("Label17"));
  label17_->setFont(DesignFont(8.25));
  label17_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label17_->setAlignment(Qt::AlignCenter);
  label17_->setToolTip(QStringLiteral("Spessore delle righe :   min.250  -  max.990"));
  put(label17_, 3540, 270, 450, 285);
  vscroll_[2] = new QScrollBar(Qt::Vertical, frame3);
  vscroll_[2]->setObjectName(QStringLiteral("VScroll3"));
  const Range rows = KeyRange(ini::kAspetto, ini::kSpessoreRighe);
  vscroll_[2]->setRange(-rows.max, -rows.min);
  vscroll_[2]->setSingleStep(10);
  vscroll_[2]->setPageStep(1);
  vscroll_[2]->setFocusPolicy(Qt::StrongFocus);
  put(vscroll_[2], 4050, 240, 450, 330);
  connect(vscroll_[2], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll3);

  lines(frame3, 630);
  label(frame3, QStringLiteral("Colonna numeri"), 120, 750, true);
  fontButton(frame3, 1, "Command3", 750);
  colourRow(frame3, 1020, QStringLiteral("Colore numeri"), kFixedFore, "LabelNumColNum", sfondo, kFixedBack,
            "LabelNumColSfondo", QStringLiteral("123"));
  lines(frame3, 1350);
  label(frame3, QStringLiteral("Colonna Clipboard"), 120, 1470, true);
  fontButton(frame3, 2, "Command8", 1470);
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
  return page;
}

QWidget* Opzioni::BuildInformazioni() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("Frame1_3"));
  label4_ = VersionCaption(page, "Label4", DesignFont(15.75, true, true));

  text1_ = new QTextEdit(page);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setAcceptRichText(false);
  text1_->setFont(DesignFont(9.75));
  Put(text1_, 180, 720, 4455, 3345);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette p = text1_->palette();
  p.setColor(QPalette::Base, ColourToQColor(syscolour::kMenu));
  p.setColor(QPalette::Text, ColourToQColor(kDarkBlue));
  text1_->setPalette(p);
  connect(text1_, &QTextEdit::textChanged, this, &Opzioni::OnAboutChanged);

  auto* label19 = new QLabel(QStringLiteral("tessaloro maintainers, 2026"), page);
  label19->setObjectName(QStringLiteral("Label19"));
  QFont small = DesignFont(6.75, false, true);
  label19->setFont(small);
  label19->adjustSize();
  label19->move(Px(4635) - label19->width(), Px(4200));
  return page;
}

// ---------------------------------------------------------------- the snapshot

OptionsSnapshot Opzioni::Present() const {
  OptionsSnapshot s;
  s.MemoCount = host_.MemoCount();
  s.RowChars = host_.RowChars();
  s.EditorPath = host_.EditorProgram();
  if (MainView* w = host_.LoadedMainView()) s.look = w->CurrentAppearance();
  s.SoundOn = host_.SoundOnFlag();
  s.SoundFile = host_.Sound().FileName();
  return s;
}

// ---------------------------------------------------------------- opening and closing

void Opzioni::Open() {
  // What cancelling goes back to.
  saved_ = Present();
  tabs_->setCurrentIndex(0);
  // The present values into the controls; their handlers run inside the assignments.
  ShowSpin(0, saved_.MemoCount);
  label1_->setText(QString::number(saved_.MemoCount));
  checkMantieni_->setChecked(host_.KeepClipboard());
  ShowSpin(1, saved_.RowChars);
  label5_->setText(QString::number(saved_.RowChars));
  check1_->setChecked(saved_.SoundOn != 0);
  label24_->setText(saved_.SoundFile);
  label7_->setText(saved_.EditorPath);
  // The appearance page: swatches and row height.
  PaintSwatches();
  ShowSpin(2, saved_.look.RowHeightMin);
  label17_->setText(QString::number(saved_.look.RowHeightMin));
  // The information page.
  label4_->setText(host_.VersionText());
  label14_->setText(host_.VersionText());
  aboutText_ = JoinedAbout(QStringLiteral("Tessaloro maintainers"),
                           QStringLiteral("maintainers@users.noreply.c-seed-22c3ebc0.example"));
  OnAboutChanged();
  // The main window stays below the dialog while it is open
  if (MainView* w = host_.LoadedMainView(); w && w->OnTopChecked()) {
    OnTopSuspended = true;
    w->ToggleOnTop();
  }
  PlaceBesideMainWindow();
  // The tray menu cannot open the windows again while the dialog is open.
  host_.SetTrayOpenItems(false, false);
  host_.SetTrayOptionsItem(false);
  show();
  raise();
  activateWindow();
}

void Opzioni::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  saved_ = OptionsSnapshot();
  host_.SetTrayOptionsItem(true);
  // Always-on-top comes back, unless the user has switched it on again meanwhile.
  if (MainView* w = host_.LoadedMainView(); OnTopSuspended && w && !w->OnTopChecked()) w->ToggleOnTop();
  OnTopSuspended = false;
  hide();
  host_.OptionsUnloaded();
  deleteLater();
}

void Opzioni::closeEvent(QCloseEvent* event) {
  Unload();
  event->accept();
}

void Opzioni::PlaceBesideMainWindow() {
  MainView* w = host_.LoadedMainView();
  QScreen* screen = w ? w->Screen() : this->screen();
  if (!screen) return;
  const double dpi = LogicalDpi(*this);
  const auto tw = [dpi](int pixels) { return layout::PixelsToTwips(pixels, dpi); };
  const QRect s = screen->geometry();
  const QSize outer = frameGeometry().size().expandedTo(size());
  // Where it would open on its own: the middle of the screen.
  const options::Place initial{tw(s.x() + (s.width() - outer.width()) / 2),
                               tw(s.y() + (s.height() - outer.height()) / 2)};
  options::Place p = initial;
  if (w) {
    const layout::Rect m = w->OuterGeometryTwips();
    p = options::PlaceBeside(tw(outer.width()), tw(outer.height()), m.left, m.top, m.width, m.height,
                             tw(s.x() + s.width()), tw(s.y() + s.height()), initial);
  }
  move(layout::TwipsToPixels(p.left, dpi), layout::TwipsToPixels(p.top, dpi));
}

void Opzioni::OnTabChanged(int index) {
  // "Default" resets the look, so it is offered only beside it.
  command5_->setVisible(index == 1);
}

void Opzioni::OnAboutChanged() {
  // Read-only without looking disabled: any change is undone at once, while
  // selecting and dragging text out still work.
  if (text1_->toPlainText() == QString(aboutText_).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) return;
  const QSignalBlocker block(text1_);
  text1_->setPlainText(aboutText_);
  QTextCursor all(text1_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
}

// ---------------------------------------------------------------- spin controls

void Opzioni::ShowSpin(int index, int value) {
  QScrollBar* spin = vscroll_[index];
  if (value >= -spin->maximum() && value <= -spin->minimum()) {
    SetSpin(spin, value);
  } else {
    // A stored value the control cannot show (a hand-edited row height):
    // the control shows its nearest end, and the value stays in force.
    const QSignalBlocker block(spin);
    SetSpin(spin, std::clamp(value, -spin->maximum(), -spin->minimum()));
  }
}

void Opzioni::OnVScroll1() { label1_->setText(QString::number(SpinValue(vscroll_[0]))); }

void Opzioni::OnVScroll2() {
  const int value = SpinValue(vscroll_[1]);
  label5_->setText(QString::number(value));
  host_.SetRowChars(value);
  if (MainView* w = host_.LoadedMainView()) {
    w->FillMarsColumn();
    w->FillClipColumn();
  }
}

void Opzioni::OnVScroll3() {
  const int value = SpinValue(vscroll_[2]);
  label17_->setText(QString::number(value));
  if (MainView* w = host_.LoadedMainView()) w->SetRowHeightMin(value);
}

// ---------------------------------------------------------------- sound and editor

void Opzioni::OnCheck1() { host_.SetSoundOnFlag(check1_->isChecked() ? 1 : 0); }

void Opzioni::OnChooseSound() {
  cancelError_ = true;
  const QPointer<Opzioni> self(this);
  const auto path = choosers.file(QStringLiteral("Suoni (*.wav)"), false);
  if (!self || unloaded_ || !path) return;
  label24_->setText(*path);
  SoundPlayer& player = host_.Sound();
  player.Close();
  player.Open(*path);
}

void Opzioni::OnChooseEditor() {
  cancelError_ = true;
  const QPointer<Opzioni> self(this);
  const auto path = choosers.file(QStringLiteral("File eseguibile (*);;Tutti i Files (*)"), true);
  if (!self || unloaded_ || !path) return;
  // A program path, never a command line: the hand-off starts it without a shell.
  label7_->setText(*path);
  host_.SetEditorProgram(*path);
}

// ---------------------------------------------------------------- colours and fonts

template <typename T>
std::optional<T> Opzioni::Chosen(std::optional<T> result, const T& initial) const {
  if (result) return result;
  if (cancelError_) return std::nullopt;
  return initial;
}

void Opzioni::PaintSwatches() {
  MainView* w = host_.LoadedMainView();
  Appearance look = w ? w->CurrentAppearance() : saved_.look;
  for (int i = 0; i < 14; i += 2) {
    swatches_[i]->Paint(ColourOf(look, i), ColourOf(look, i + 1));
    swatches_[i + 1]->Paint(ColourOf(look, i + 1), ColourOf(look, i + 1));
  }
}

void Opzioni::FocusText1ThenGrid(MainView* w, bool endInText1) {
  // The main window's focus rules repaint Text1 in the colours of the mode it ends in.
  if (endInText1) {
    w->FocusGrid();
    w->FocusText1();
  } else {
    w->FocusText1();
    w->FocusGrid();
  }
}

void Opzioni::OnSwatch(int index) {
  MainView* w = host_.LoadedMainView();
  if (!w) return;
  Appearance look = w->CurrentAppearance();
  const int32_t before = ColourOf(look, index);
  const QPointer<Opzioni> self(this);
  const auto result = choosers.colour(ColourToQColor(before));
  // The colour dialog ran the event loop: a capture may have run, the window
  // may have gone. Read everything again.
  w = host_.LoadedMainView();
  if (!self || unloaded_ || !w) return;
  if (!result && cancelError_) return;
  // Cancelled without the error: the colour it was given comes back unchanged,
  // a system colour included.
  const int32_t chosen = result ? QColorToColour(*result) : before;
  look = w->CurrentAppearance();
  ColourOf(look, index) = chosen;
  w->ApplyAppearance(look);
  if (index <= kNormBack) {
    FocusText1ThenGrid(w, false);
  } else if (index <= kEdBack) {
    FocusText1ThenGrid(w, true);
  } else if (index >= kCol2Fore) {
    w->FillMarsColumn();
  } else if (index >= kCol1Fore) {
    w->FillClipColumn();
  } else {
    w->RepaintGrid();
  }
  PaintSwatches();
}

void Opzioni::OnFontButton(int index) {
  MainView* w = host_.LoadedMainView();
  if (!w) return;
  QFont initial;
  switch (index) {
    case 0: initial = w->Text1Font(); break;
    case 1: initial = w->GridFont(); break;
    default: initial = w->ColumnFont(index - 1); break;
  }
  const QPointer<Opzioni> self(this);
  const auto result = choosers.font(initial);
  w = host_.LoadedMainView();
  if (!self || unloaded_ || !w) return;
  const auto chosen = Chosen(result, initial);
  if (!chosen) return;
  // Read after the dialog: the rows to reach are those of the grid now.
  Appearance look = w->CurrentAppearance();
  FontOf(look, index) = ToStoredFont(*chosen);
  w->ApplyAppearance(look);
  if (index == 2) w->FillClipColumn();
  if (index == 3) w->FillMarsColumn();
}

// ---------------------------------------------------------------- the buttons

void Opzioni::SaveOptions() {
  IniStore ini(host_.SettingsPath());
  const int memo = SpinValue(vscroll_[0]);
  MainView* w = host_.LoadedMainView();
  // A file that exists but cannot be read is not overwritten with a part of it.
  if (ini.LoadIni() || !QFileInfo::exists(ini.IniPath)) {
    WriteGenerali(ini, GeneraliValues{memo, host_.RowChars(), host_.EditorProgram(), host_.SoundOnFlag(),
                                      host_.Sound().FileName(), checkMantieni_->isChecked()});
    if (ResetAppearance) {
      ini.SetIniValue(ini::kAspetto, QString(), QString());
    } else if (w) {
      WriteAppearance(ini, w->CurrentAppearance());
    }
    if (!ini.SaveIni()) qCWarning(lcSettings) << "options not saved to" << ini.IniPath;
  } else {
    qCWarning(lcSettings) << "options not saved: cannot read" << ini.IniPath;
  }
  host_.SetKeepClipboard(checkMantieni_->isChecked());
  const ListRefresh refresh = host_.ResizeHistory(memo);
  if (w) {
    if (refresh.relayout) w->RelayoutGrid();
    if (refresh.marsColumn) w->FillMarsColumn();
    if (refresh.clipColumn) w->FillClipColumn();
  }
}

void Opzioni::ClickOk() {
  OptionsHost& host = host_;
  SaveOptions();
  Unload();
  host.ShowMainWindow();
}

void Opzioni::ClickDefault() {
  OptionsHost& host = host_;
  ResetAppearance = true;
  SaveOptions();
  ResetAppearance = false;
  // Unloading the main window closes this dialog first, which gives the window
  // back its always-on-top state before the window saves it.
  host.UnloadMainWindow();
  host.ShowMainWindow();
}

void Opzioni::ClickAnnulla() {
  const OptionsSnapshot s = saved_;
  // The spin handlers show the values; the second also sets RowChars and refills.
  ShowSpin(0, s.MemoCount);
  label1_->setText(QString::number(s.MemoCount));
  ShowSpin(1, s.RowChars);
  label5_->setText(QString::number(s.RowChars));
  // The sound, the sound file and the editor as they were at opening.
  check1_->setChecked(s.SoundOn != 0);
  host_.SetSoundOnFlag(s.SoundOn);
  label24_->setText(s.SoundFile);
  SoundPlayer& player = host_.Sound();
  player.Close();
  player.Open(s.SoundFile);
  label7_->setText(s.EditorPath);
  host_.SetEditorProgram(s.EditorPath);
  // The look whole, then the row height control over it.
  ShowSpin(2, s.look.RowHeightMin);
  label17_->setText(QString::number(s.look.RowHeightMin));
  MainView* w = host_.LoadedMainView();
  if (!w) return;
  w->ApplyAppearance(s.look);
  PaintSwatches();
  // The grid shows the lists again with the restored look.
  FocusText1ThenGrid(w, false);
  w->FillClipColumn();
  w->FillMarsColumn();
}

}  // namespace tess
