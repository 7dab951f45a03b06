#include "ui/options/Opzioni.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QIcon>
#include <QLabel>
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
#include "ui/options/Pages.h"
#include "ui/options/Placement.h"

namespace tess {

namespace {

// The client area holds the tab strip and the row of buttons below it, twips.
constexpr int32_t kClientWidth = 5055, kClientHeight = 5985;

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

// Where the font dialog opens: at the family the font is drawn in. The dialog
// lists the installed families only, so a name that a substitution stands in
// for (Comic Sans MS, drawn as Comic Neue) would leave it at some other font.
QFont FontDialogStart(const QFont& current) {
  QFont start = current;
  start.setFamilies({QFontInfo(current).family()});
  return start;
}

// The dialog left at the font it opened with: nothing was changed there.
bool SameChoice(const QFont& a, const QFont& b) {
  return a.family() == b.family() && a.pointSize() == b.pointSize() && a.bold() == b.bold() &&
         a.italic() == b.italic() && a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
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
    const QFont start = FontDialogStart(initial);
    const QFont f = QFontDialog::getFont(&ok, start, this);
    if (!ok) return std::nullopt;
    // Unchanged: the font keeps the name it was asked for and its exact size.
    if (SameChoice(f, start)) return initial;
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
  TwipsPlacer(LogicalDpi(*this)).Put(w, x, y, width, height);
}

void Opzioni::BuildControls() {
  setFixedSize(Px(kClientWidth), Px(kClientHeight));

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("TabStrip1"));
  Put(tabs_, 60, 75, 4935, 5490);
  const TwipsPlacer at(LogicalDpi(*this));
  auto* generale = new GeneralePage(at);
  auto* aspetto = new AspettoPage(at);
  auto* informazioni = new InformazioniPage(at);
  tabs_->addTab(generale, QStringLiteral("Generale"));
  tabs_->addTab(aspetto, QStringLiteral("Aspetto"));
  tabs_->addTab(informazioni, QStringLiteral("Informazioni"));
  connect(tabs_, &QTabWidget::currentChanged, this, &Opzioni::OnTabChanged);

  label14_ = generale->label14;
  vscroll_[0] = generale->vscroll[0];
  vscroll_[1] = generale->vscroll[1];
  label1_ = generale->label1;
  label5_ = generale->label5;
  check1_ = generale->check1;
  checkMantieni_ = generale->checkMantieni;
  command10_ = generale->command10;
  command7_ = generale->command7;
  label24_ = generale->label24;
  command1_ = generale->command1;
  label7_ = generale->label7;
  connect(vscroll_[0], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll1);
  connect(vscroll_[1], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll2);
  connect(check1_, &QCheckBox::toggled, this, &Opzioni::OnCheck1);
  connect(command10_, &QPushButton::clicked, this, [this] { host_.PlayCaptureSound(); });
  connect(command7_, &QPushButton::clicked, this, &Opzioni::OnChooseSound);
  connect(command1_, &QPushButton::clicked, this, &Opzioni::OnChooseEditor);

  label17_ = aspetto->label17;
  vscroll_[2] = aspetto->vscroll3;
  connect(vscroll_[2], &QScrollBar::valueChanged, this, &Opzioni::OnVScroll3);
  for (int index = 0; index < 4; ++index) {
    fontButtons_[index] = aspetto->fontButtons[index];
    connect(fontButtons_[index], &QPushButton::clicked, this, [this, index] { OnFontButton(index); });
  }
  for (int index = 0; index < 14; ++index) {
    swatches_[index] = aspetto->swatches[index];
    swatches_[index]->clicked = [this, index] { OnSwatch(index); };
  }

  label4_ = informazioni->label4;
  text1_ = informazioni->text1;
  connect(text1_, &QTextEdit::textChanged, this, &Opzioni::OnAboutChanged);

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
  aboutText_ = JoinedAbout(QStringLiteral(TESSALORO_MAKER_NAME), QStringLiteral(TESSALORO_MAKER_EMAIL));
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
