#include "ui/main/Tessaloro.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSvgRenderer>
#include <QWindow>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/ColumnFill.h"
#include "ui/main/Colours.h"
#include "ui/main/Dpi.h"
#include "ui/main/Grid.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainState.h"

// The pictures live in the library's resource file; a static library needs it
// registered by hand.
static void InitTessaloroResources() { Q_INIT_RESOURCE(resources); }

namespace tess {

using layout::Rect;
using layout::StripButton;

namespace {

const QString kFontName = QStringLiteral("Comic Sans MS");

// Design geometry of the window, twips (outer frame).
constexpr int32_t kDesignLeft = 2040, kDesignTop = 2805, kDesignWidth = 7005, kDesignHeight = 3750;

QFont DesignFont(double points, bool bold = false) {
  QFont f(kFontName);
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

QCursor SvgCursor(const QString& resource, Qt::CursorShape fallback) {
  if (!QFile::exists(resource)) return QCursor(fallback);
  QSvgRenderer svg(resource);
  if (!svg.isValid()) return QCursor(fallback);
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  svg.render(&p);
  p.end();
  return QCursor(pm, 16, 16);
}

}  // namespace

// ---------------------------------------------------------------- construction

class Tessaloro::GridColumns final : public ColumnView {
 public:
  explicit GridColumns(Tessaloro& w) : w_(w) {}
  void SetCurrentCell(int row, int col) override { w_.grid_->SetCurrentCell(row, col); }
  void SetCurrentCellText(const QString& text) override { w_.grid_->SetCurrentCellText(text); }
  void SetCellText(int row, int col, const QString& text) override { w_.grid_->SetTextMatrix(row, col, text); }
  void ShowCellLook(int row, int col, bool current) override { w_.PaintEntryCell(row, col, current); }

 private:
  Tessaloro& w_;
};

Tessaloro::Tessaloro(MainHost& app)
    : QWidget(nullptr), app_(app), columns_(std::make_unique<GridColumns>(*this)) {
  InitTessaloroResources();
  setObjectName(QStringLiteral("Tessaloro"));
  setWindowTitle(QStringLiteral("Tessaloro"));
  setWindowIcon(QIcon(QStringLiteral(":/icon/tessaloro.svg")));
  setFont(DesignFont(8.25));
  setMouseTracking(true);
  BuildControls();
  BuildMenu();
  SetOuterGeometryTwips(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);
}

Tessaloro::~Tessaloro() = default;

void Tessaloro::BuildControls() {
  // Created lowest first: StatusBar1, MSFlexGrid1, Text1, then Frame1, Frame2,
  // Frame3 and FramBttn over them.
  statusBar_ = new QWidget(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar_->setFont(DesignFont(9));
  statusBar_->setMouseTracking(true);
  statusBar_->installEventFilter(this);
  panel1_ = new QLabel(statusBar_);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel2_ = new QLabel(statusBar_);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  for (QLabel* panel : {panel1_, panel2_}) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(4);
    panel->setTextFormat(Qt::PlainText);
    // The panels are part of the status bar: its mouse-move rule must hear every move over them.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Each control keeps its own pointer, so the splitter's pointer on the window surface never shows over them.
  statusBar_->setCursor(Qt::ArrowCursor);

  grid_ = new Grid(this);
  grid_->setObjectName(QStringLiteral("MSFlexGrid1"));
  grid_->setFont(DesignFont(8.25));
  grid_->SetRowHeightMin(300);
  grid_->installEventFilter(this);
  grid_->setCursor(Qt::ArrowCursor);
  connect(grid_, &Grid::LeaveCell, this, &Tessaloro::OnLeaveCell);
  connect(grid_, &Grid::EnterCell, this, &Tessaloro::OnEnterCell);
  connect(grid_, &Grid::MouseDown, this, &Tessaloro::OnGridMouseDown);

  text1_ = new QPlainTextEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setFont(DesignFont(9.75));
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->installEventFilter(this);
  text1_->setCursor(Qt::ArrowCursor);  // its frame and scroll bar; the text area keeps its I-beam
  text1_->viewport()->installEventFilter(this);
  text1_->viewport()->setMouseTracking(true);
  connect(text1_, &QPlainTextEdit::textChanged, this, &Tessaloro::OnText1Change);
  SetText1Colours(syscolour::kButtonText, syscolour::kScrollBar);

  frame1_ = new QFrame(this);
  frame1_->setObjectName(QStringLiteral("Frame1"));
  frame1_->setAutoFillBackground(true);
  frame1_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette p1 = frame1_->palette();
  p1.setColor(QPalette::Window, ColourToQColor(syscolour::kActiveBorder));
  frame1_->setPalette(p1);
  frame1_->hide();

  frame2_ = new QFrame(this);
  frame2_->setObjectName(QStringLiteral("Frame2"));
  label1_ = new QLabel(QStringLiteral("MODO EDIT"), frame2_);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setFont(DesignFont(9, true));
  label1_->setAutoFillBackground(true);
  frame2_->hide();

  frame3_ = new QFrame(this);
  frame3_->setObjectName(QStringLiteral("Frame3"));
  frame3_->setAutoFillBackground(true);
  // The drop bar lies where the pointer comes down onto a row: drags and drops
  // there are the window's (see the item actions).
  frame3_->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame3_->hide();

  strip_ = new ButtonStrip(*this, this);
  strip_->setCursor(Qt::ArrowCursor);

  for (QWidget* w : {static_cast<QWidget*>(statusBar_), static_cast<QWidget*>(grid_),
                     static_cast<QWidget*>(text1_), static_cast<QWidget*>(frame1_),
                     static_cast<QWidget*>(frame2_), static_cast<QWidget*>(frame3_),
                     static_cast<QWidget*>(strip_)}) {
    w->raise();
  }

  // The places at design time, until the load lays the window out.
  layout_.text1 = Rect{0, 15, 6045, 885};
  layout_.grid = Rect{0, 900, 6045, 2415};
  layout_.framBttn = Rect{15, 3375, 1800, 360};
  layout_.frame2 = Rect{1900, 3420, 3950, 285};
  layout_.label1 = Rect{45, 0, 3800, 315};
  layout_.col1Width = grid_->ColWidth(1);
  layout_.col2Width = grid_->ColWidth(2);
  PlaceControl(text1_, layout_.text1);
  PlaceControl(grid_, layout_.grid);
  PlaceControl(strip_, layout_.framBttn);
  PlaceControl(frame2_, layout_.frame2);
  PlaceControl(label1_, layout_.label1);
  PlaceControl(frame1_, Rect{0, 1785, 5955, 60});
  PlaceControl(frame3_, Rect{0, 2340, 5955, 80});
  strip_->ApplyDpi(Dpi());
}

void Tessaloro::BuildMenu() {
  menu_ = std::make_unique<MainMenu>(this);
  const MainMenu& m = *menu_;
  connect(m.MnuMinimizza, &QAction::triggered, this, [this] { app_.HideMainWindow(); });
  // A checkable action has already flipped its mark when triggered.
  connect(m.MnuOnTop, &QAction::triggered, this, [this] { ApplyOnTop(); });
  connect(m.MnuSalvaDefaultPos, &QAction::triggered, this, [this] { SaveDefaultPos(); });
  connect(m.MnuVaiDefaultPos, &QAction::triggered, this, [this] { GoToDefaultPos(); });
  connect(m.MnuLstClip, &QAction::triggered, this, [this] { ShowClipList(); });
  connect(m.MnuLstMars, &QAction::triggered, this, [this] { ShowMarsList(); });
  connect(m.MnuLstBoth, &QAction::triggered, this, [this] { ShowBothLists(); });
  connect(m.MnuHelp, &QAction::triggered, this, [this] { app_.OpenHelp(); });
  connect(m.MnuEsci, &QAction::triggered, this, [this] { app_.QuitApp(); });
  connect(m.MnuOpzioni, &QAction::triggered, this, [this] { app_.ShowOptions(); });
}

void Tessaloro::AddItemCommands(const QList<QAction*>& pasting, const QList<QAction*>& deleting,
                                std::function<void(int col)> opening) {
  menu_->AddItemCommands(pasting, deleting);
  menuOpening_ = std::move(opening);
}

// ---------------------------------------------------------------- units

double Tessaloro::Dpi() const { return LogicalDpi(*this); }
int32_t Tessaloro::Tw(int px) const { return layout::PixelsToTwips(px, Dpi()); }
int Tessaloro::Px(double twips) const { return layout::TwipsToPixels(twips, Dpi()); }

void Tessaloro::PlaceControl(QWidget* w, const Rect& r) {
  // Edges are converted, not sizes, so neighbours stay flush.
  const int x = Px(r.left), y = Px(r.top);
  w->setGeometry(x, y, Px(double(r.left) + r.width) - x, Px(double(r.top) + r.height) - y);
}

int32_t Tessaloro::InnerWidthTwips() const { return Tw(width()); }
int32_t Tessaloro::InnerHeightTwips() const { return Tw(height()); }

// ---------------------------------------------------------------- layout and list modes

void Tessaloro::PlaceStatusBar() {
  // Docked at the bottom, full width; panel 1 lies under the button strip.
  const int h = Px(statusHeight_);
  statusBar_->setGeometry(0, height() - h, width(), h);
  const int p1 = Px(1815);
  panel1_->setGeometry(0, 0, p1, h);
  panel2_->setGeometry(p1, 0, std::max(0, width() - p1), h);
}

void Tessaloro::LayoutMainWindow() {
  const MainState& m = app_.Main();
  const layout::MainLayout next = layout::LayoutMainWindow(
      InnerWidthTwips(), InnerHeightTwips(), grid_->ColWidth(0), m.Rapp, m.ListMode, layout_);
  PlaceControl(text1_, next.text1);
  PlaceControl(grid_, next.grid);
  grid_->SetColWidth(1, next.col1Width);
  grid_->SetColWidth(2, next.col2Width);
  PlaceControl(strip_, next.framBttn);
  PlaceControl(frame2_, next.frame2);
  PlaceControl(label1_, next.label1);
  layout_ = next;
  PlaceStatusBar();
}

void Tessaloro::SetListModeChecks(int mode) {
  menu_->CheckListMode(mode);
}

void Tessaloro::ShowListMode(int mode) {
  if (mode < 1 || mode > 3) return;
  app_.SetListMode(mode);
  LayoutMainWindow();
  SetListModeChecks(mode);
  if (mode == 2) {
    grid_->SetCurrentCell(app_.History().MarsRow, 2);
  } else {
    grid_->SetCurrentCell(app_.History().ClipRow, 1);
  }
  ResetButtonStrip();
}

void Tessaloro::ShowClipList() { ShowListMode(1); }
void Tessaloro::ShowMarsList() { ShowListMode(2); }
void Tessaloro::ShowBothLists() { ShowListMode(3); }
int Tessaloro::CurrentListMode() const { return app_.Main().ListMode; }

// ---------------------------------------------------------------- splitter

void Tessaloro::ShowSplitterBar(int32_t y) {
  PlaceControl(frame1_, Rect{0, y, InnerWidthTwips(), layout::kSplitterBarHeight});
  frame1_->show();
}

void Tessaloro::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Moves that a control passed on are not the window's: it hears only its surface,
  // or everything while a press on the surface holds the mouse.
  if (!surfacePressed_ && childAt(pos)) return;
  const MainState& m = app_.Main();
  const int32_t y = Tw(pos.y());
  const bool leftAlone = event->buttons() == Qt::LeftButton;
  if (layout::InSplitterZone(y, layout_.grid.top)) {
    if (leftAlone) {
      windowPointerHot_ = true;
      setCursor(SvgCursor(QStringLiteral(":/cursors/splitter_hot.svg"), Qt::SizeVerCursor));
    } else {
      setCursor(Qt::SizeVerCursor);
      app_.SetSplitterArmed(true);
    }
  } else if (!leftAlone) {
    unsetCursor();
    app_.SetSplitterArmed(false);
  }
  if (leftAlone && m.SplitterDrag) {
    ShowSplitterBar(y);
  } else {
    frame1_->hide();
  }
  SetStatusBold(false);
  ShowHint(0);
  ResetButtonStrip();
}

void Tessaloro::mousePressEvent(QMouseEvent* event) {
  surfacePressed_ = true;
  if (!app_.Main().SplitterArmed) return;
  setCursor(windowPointerHot_ ? SvgCursor(QStringLiteral(":/cursors/splitter_hot.svg"), Qt::SizeVerCursor)
                              : SvgCursor(QStringLiteral(":/cursors/splitter.svg"), Qt::SizeVerCursor));
  ShowSplitterBar(Tw(event->position().toPoint().y()));
  app_.StartSplitterDrag();
}

void Tessaloro::mouseReleaseEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) surfacePressed_ = false;
  const MainState& m = app_.Main();
  if (!m.SplitterDrag) return;
  const layout::SplitterResult r =
      layout::ReleaseSplitter(Tw(event->position().toPoint().y()), InnerWidthTwips(), InnerHeightTwips(),
                              layout_.text1.height, layout_.grid, m.Rapp);
  layout_.text1.height = r.text1Height;
  layout_.grid = r.grid;
  PlaceControl(text1_, layout_.text1);
  PlaceControl(grid_, layout_.grid);
  frame1_->hide();
  app_.EndSplitterDrag(r.rapp);
  unsetCursor();
}

// ---------------------------------------------------------------- button strip and status bar

bool Tessaloro::OnTopChecked() const { return menu_->MnuOnTop->isChecked(); }

void Tessaloro::ResetButtonStrip() { strip_->ResetButtonStrip(); }

void Tessaloro::ShowMinBttnPicture(int index) { strip_->SetPictureVisible(StripButton::Min, index, true); }

void Tessaloro::AnimateMinBttn(int frame) {
  for (int i = 0; i < 4; ++i) strip_->SetPictureVisible(StripButton::Min, i, i == frame);
}

void Tessaloro::ShowCaptureFlash() {
  strip_->SetPictureVisible(StripButton::Min, 4, true);
  strip_->SetPictureVisible(StripButton::Min, 6, true);
}

void Tessaloro::MinimiseToTray() { app_.HideMainWindow(); }

void Tessaloro::ToggleOnTop() {
  menu_->MnuOnTop->setChecked(!menu_->MnuOnTop->isChecked());
  ApplyOnTop();
}

void Tessaloro::ApplyOnTop() {
  const bool on = menu_->MnuOnTop->isChecked();
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
  if (flags != windowFlags()) {
    if (QWindow* native = testAttribute(Qt::WA_WState_Created) ? windowHandle() : nullptr) {
      // A change of the widget's flags would re-create the native window, and Qt
      // would then take the new, not yet framed window's place one title bar off:
      // every place saved afterwards crept upward. The window as it stands changes
      // state instead (on X11 the window manager's _NET_WM_STATE_ABOVE).
      overrideWindowFlags(flags);
      native->setFlags(flags);
    } else {
      setWindowFlags(flags);  // taken when the native window is made
    }
  }
  strip_->ShowOnTopState();
  ShowHint(on ? 1 : 2);
}

void Tessaloro::ShowHint(int index) { SetStatusText(app_.Hint(index)); }

void Tessaloro::SetStatusText(const QString& text) { panel2_->setText(text); }
QString Tessaloro::StatusText() const { return panel2_->text(); }

void Tessaloro::SetStatusBold(bool bold) {
  QFont f = statusBar_->font();
  if (f.bold() == bold) return;
  f.setBold(bold);
  statusBar_->setFont(f);
}

bool Tessaloro::StatusBold() const { return statusBar_->font().bold(); }

void Tessaloro::StatusMouseMove() {
  SetStatusBold(false);
  ShowHint(0);
  ResetButtonStrip();
}

// ---------------------------------------------------------------- Text1

void Tessaloro::SetText1Colours(int32_t fore, int32_t back) {
  QPalette p = text1_->palette();
  p.setColor(QPalette::Base, ColourToQColor(back));
  p.setColor(QPalette::Text, ColourToQColor(fore));
  text1_->setPalette(p);
}

void Tessaloro::ShowEditModeLabel(bool shown) { frame2_->setVisible(shown); }

void Tessaloro::ShowDropBar(int top, int height) {
  frame3_->setGeometry(0, top, width(), height);
  frame3_->show();
  frame3_->raise();
}

void Tessaloro::HideDropBar() { frame3_->hide(); }

void Tessaloro::SetText1(const QString& text) {
  if (isVisible()) {
    pendingText1_.reset();
    text1_->setPlainText(text);
    return;
  }
  pendingText1_ = text;
  OnText1Change();
}

void Tessaloro::ShowPendingText1() {
  if (!pendingText1_) return;
  const QString text = std::move(*pendingText1_);
  pendingText1_.reset();
  showingPendingText1_ = true;
  text1_->setPlainText(text);
  showingPendingText1_ = false;
}

void Tessaloro::OnText1Change() {
  // A text that waited for the window to be shown had its change handled when it was set.
  if (showingPendingText1_) return;
  app_.Text1Changed();
}

// ---------------------------------------------------------------- grid

// A slot that cannot be read keeps what its cell showed; the read failure is logged.
void Tessaloro::FillClipColumn(const ClipCache* known) {
  static_cast<void>(tess::FillClipColumn(app_.History(), app_.Main().RowChars, *columns_, clipMemo_, known));
}
void Tessaloro::FillMarsColumn() {
  static_cast<void>(tess::FillMarsColumn(app_.History(), app_.Main().RowChars, *columns_, marsMemo_));
}

void Tessaloro::FocusGrid() { MoveFocus(grid_); }
void Tessaloro::FocusText1() { MoveFocus(Text1()); }

void Tessaloro::MoveFocus(QWidget* target) {
  // Qt moves the focus of a window that is not the active one without a word to
  // either widget; the focus rules of Text1 and the grid (an edit committed) must
  // run all the same, as they do when the user moves the focus.
  QWidget* before = focusWidget();
  target->setFocus(Qt::OtherFocusReason);
  if (isActiveWindow() || before == target) return;
  if (before) {
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(before, &out);
  }
  QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(target, &in);
}

void Tessaloro::SetRowHeightMin(int twips) { grid_->SetRowHeightMin(twips); }
void Tessaloro::RepaintGrid() { grid_->Repaint(); }
QFont Tessaloro::Text1Font() const { return text1_->font(); }
QFont Tessaloro::GridFont() const { return grid_->Font(); }
QFont Tessaloro::ColumnFont(int col) const { return grid_->CellFont(1, col); }

void Tessaloro::ScrollToCurrentRow() {
  const int col = grid_->Col();
  int r = 0;
  if (col == 1) {
    r = app_.History().ClipRow;
  } else if (col == 2) {
    r = app_.History().MarsRow;
  } else {
    return;
  }
  const auto top = layout::CentredTopRow(grid_->HeightTwips(), grid_->RowHeight(r), r);
  if (top) grid_->SetTopRow(*top);
}

void Tessaloro::PaintEntryCell(int row, int col, bool current) {
  // Only entry cells of the two lists carry the current-entry highlight.
  if (row == 0 || (col != 1 && col != 2)) return;
  const MainState& m = app_.Main();
  const bool clip = col == 1;
  const int32_t back = current ? (clip ? m.Col1BackColorSel : m.Col2BackColorSel) : (clip ? m.Col1BackColor : m.Col2BackColor);
  const int32_t fore = current ? (clip ? m.Col1ForeColorSel : m.Col2ForeColorSel) : (clip ? m.Col1ForeColor : m.Col2ForeColor);
  grid_->SetCellBackColor(row, col, back);
  grid_->SetCellForeColor(row, col, fore);
}

void Tessaloro::OnLeaveCell(int row, int col) { PaintEntryCell(row, col, false); }

void Tessaloro::OnEnterCell(int row, int col) { PaintEntryCell(row, col, true); }

void Tessaloro::OnGridMouseDown(int button, int, int, int) {
  if (grid_->MouseRow() == 0) grid_->SetRow(0);
  switch (grid_->MouseCol()) {
    case 0:
      grid_->SetCol(0);
      break;
    case 1:
    case 2: {
      const int col = grid_->MouseCol();
      if (button == 2) PopupMenuForColumn(col);
      if (grid_->Row() != 0) ShowHint(6);
      drag_.Press(col);
      break;
    }
    default:
      break;
  }
}

void Tessaloro::PopupMenuForColumn(int col) {
  UpdateSaveDefaultItem();
  if (menuOpening_) menuOpening_(col);
  if (menuPopper_) {
    menuPopper_(menu_->MnuTessaloro);
  } else {
    menu_->MnuTessaloro->exec(QCursor::pos());
  }
}

// ---------------------------------------------------------------- keys and child surfaces

void Tessaloro::RunKeyAction(layout::KeyAction action) {
  using layout::KeyAction;
  switch (action) {
    case KeyAction::None: break;
    case KeyAction::OpenHelp: app_.OpenHelp(); break;
    case KeyAction::HideMainWindow: app_.HideMainWindow(); break;
    case KeyAction::ToggleOnTop: ToggleOnTop(); break;
    case KeyAction::SaveDefaultPos: SaveDefaultPos(); break;
    case KeyAction::GoToDefaultPos: GoToDefaultPos(); break;
    case KeyAction::ShowClipList: ShowClipList(); break;
    case KeyAction::ShowMarsList: ShowMarsList(); break;
    case KeyAction::ShowBothLists: ShowBothLists(); break;
  }
}

bool Tessaloro::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the window sees each key first; the control still gets it.
  if (event->type() == QEvent::KeyPress && (watched == text1_ || watched == grid_)) {
    auto* ke = static_cast<QKeyEvent*>(event);
    RunKeyAction(layout::MainKeyAction(ke->key(), layout::ShiftState(ke->modifiers())));
    return false;
  }
  if (event->type() == QEvent::MouseMove && watched == statusBar_) {
    StatusMouseMove();
    return false;
  }
  if (event->type() == QEvent::Enter && (watched == grid_ || watched == text1_ || watched == statusBar_) &&
      !app_.Main().SplitterDrag) {
    // The pointer left the window surface for a control: that leaves the splitter zone.
    app_.SetSplitterArmed(false);
    return false;
  }
  if (event->type() == QEvent::MouseMove && watched == text1_->viewport()) {
    // Moving onto the text box disarms the splitter.
    app_.SetSplitterArmed(false);
    if (!drag_.Pending() && !app_.Main().SplitterDrag) unsetCursor();
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tess
