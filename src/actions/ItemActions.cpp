#include "actions/ItemActions.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <algorithm>
#include <optional>

#include "actions/ActionsHost.h"
#include "actions/GridDrag.h"
#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/ItemOps.h"
#include "history/SlotFile.h"
#include "platform/EditorHandoff.h"
#include "ui/main/Grid.h"
#include "ui/main/Layout.h"
#include "ui/main/EntryDrag.h"
#include "ui/main/ItemView.h"

namespace tess {
namespace {

constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kDropBarTwips = 80;

bool OfferText(const QMimeData* data) { return data && data->hasText(); }

}  // namespace

// ---------------------------------------------------------------- tables

GridCommand GridKeyCommand(int key, int shift, int currentCol) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return currentCol == 1 ? GridCommand::DeleteClip : currentCol == 2 ? GridCommand::DeleteMars : GridCommand::None;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return currentCol == 1 ? GridCommand::RecallClip : currentCol == 2 ? GridCommand::RecallMars : GridCommand::None;
    case Qt::Key_Menu:
      return GridCommand::PopupMenu;
    case Qt::Key_F10:
      return shift == kShift ? GridCommand::PopupMenu : GridCommand::None;
    case Qt::Key_E:
      return shift == kCtrl ? GridCommand::PasteIntoEditor : GridCommand::None;
    case Qt::Key_M:
      return shift == kCtrl && currentCol == 1 ? GridCommand::CopyToMars : GridCommand::None;
    case Qt::Key_V:
      return shift == kCtrl && currentCol == 2 ? GridCommand::PasteIntoMars : GridCommand::None;
    default:
      return GridCommand::None;
  }
}

GridCommand GridDblClickCommand(int col, int row, int listMode) {
  if (row == 0) {
    switch (col) {
      case 0: return GridCommand::ShowBothLists;
      case 1: return GridCommand::ShowClipList;
      case 2: return GridCommand::ShowMarsList;
      default: return GridCommand::None;
    }
  }
  switch (col) {
    case 1: return GridCommand::RecallClip;
    case 2: return GridCommand::RecallMars;
    case 0:
      switch (listMode) {
        case 1: return GridCommand::CopyToMarsStayInClip;
        case 2: return GridCommand::RecallMarsInMarsColumn;
        case 3: return GridCommand::CopyToMars;
        default: return GridCommand::None;
      }
    default: return GridCommand::None;
  }
}

// ---------------------------------------------------------------- wiring

ItemActions::ItemActions(ActionsHost& app, ItemView& window, GridDrag& drag) : QObject(window.Widget()), app_(app), w_(window), window_(window.Widget()) {
  Grid* grid = w_.MSFlexGrid1();
  connect(grid, &Grid::KeyDown, this, &ItemActions::OnKeyDown);
  connect(grid, &Grid::DblClick, this, &ItemActions::OnDblClick);
  connect(grid, &Grid::Click, this, &ItemActions::OnClick);

  // The item commands' entries of the window's popup menu. As there, the
  // shortcut texts follow a tab and the keys go through OnKeyDown.
  const auto entry = [this](const char* name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QAction* incolla = entry("MnuIncolla", QStringLiteral("Inco&lla\tCtrl+V"));
  QAction* marsupio = entry("MnuMarsupio", QStringLiteral("Copia nel &Marsupio\tCtrl+M"));
  QAction* editor = entry("MnuEditor", QStringLiteral("Incolla nell'&editor\tCtrl+E"));
  QAction* unisci = entry("MnuUnisci", QStringLiteral("&Unisci tutto"));
  QAction* cancVoce = entry("MnuCancVoce1", QStringLiteral("Cancella &voce\tDel"));
  QAction* cancClip = entry("MnuCancClip", QStringLiteral("&Cancella Clipboard"));
  QAction* cancTutto = entry("MnuCancTutto", QStringLiteral("Cancella &tutto"));
  connect(incolla, &QAction::triggered, this, &ItemActions::PasteIntoMars);
  connect(marsupio, &QAction::triggered, this, &ItemActions::CopyToMars);
  connect(editor, &QAction::triggered, this, [this] { PasteIntoEditor(app_); });
  connect(unisci, &QAction::triggered, this, &ItemActions::JoinAll);
  connect(cancVoce, &QAction::triggered, this, &ItemActions::DeleteEntry);
  connect(cancClip, &QAction::triggered, this, &ItemActions::ClearClipboard);
  connect(cancTutto, &QAction::triggered, this, &ItemActions::ClearList);
  // Over the pouch's column the menu pastes into it; elsewhere it copies into it and joins.
  w_.AddItemCommands({incolla, marsupio, editor, unisci}, {cancVoce, cancClip, cancTutto},
                     [incolla, marsupio, unisci](int col) {
                       const bool mars = col == 2;
                       incolla->setVisible(mars);
                       marsupio->setVisible(!mars);
                       unisci->setVisible(!mars);
                     });

  drag.copyIntoMars = [this](int source, int target) {
    const QStringList& files = app_.History().ClipFiles;
    if (source < 1 || source >= files.size()) return;
    if (const std::optional<QString> text = ReadSlot(files.at(source))) InsertIntoMarsAndShow(*text, target);
  };

  // Text dropped from other programs (or dragged out of Text1) lands in the pouch.
  // The grid's own parts take no drops, so drags over it reach the window. So
  // do drags over the drop bar: it lies on the row's upper border, where the
  // pointer rests when it comes down onto a row. Were the bar a drop target of
  // its own, the window would lose the drag there: the bar would be hidden as
  // the drag left the window, and a release on it would drop nothing.
  w_.Widget()->setAcceptDrops(true);
  w_.Widget()->installEventFilter(this);
}

void ItemActions::OnKeyDown(int key, int shift) { Run(GridKeyCommand(key, shift, w_.MSFlexGrid1()->Col())); }

void ItemActions::OnDblClick() {
  const Grid& grid = *w_.MSFlexGrid1();
  Run(GridDblClickCommand(grid.MouseCol(), grid.MouseRow(), app_.ListMode()));
}

void ItemActions::OnClick() {
  Grid& grid = *w_.MSFlexGrid1();
  if (grid.Col() == 0) grid.SetCol(app_.ListMode() == 2 ? 2 : 1);
}

void ItemActions::Run(GridCommand command) {
  Grid& grid = *w_.MSFlexGrid1();
  switch (command) {
    case GridCommand::None: break;
    case GridCommand::ShowClipList: w_.ShowListMode(1); break;
    case GridCommand::ShowMarsList: w_.ShowListMode(2); break;
    case GridCommand::ShowBothLists: w_.ShowListMode(3); break;
    case GridCommand::RecallClip: RecallClipEntry(); break;
    case GridCommand::RecallMars: RecallMarsEntry(); break;
    case GridCommand::RecallMarsInMarsColumn:
      RecallMarsEntry();
      grid.SetCol(2);
      break;
    case GridCommand::CopyToMars: CopyToMars(); break;
    case GridCommand::CopyToMarsStayInClip: {
      const int row = grid.Row();
      CopyToMars();
      grid.SetCurrentCell(row, 1);
      break;
    }
    case GridCommand::PasteIntoMars: PasteIntoMars(); break;
    case GridCommand::DeleteClip: DeleteClipEntry(); break;
    case GridCommand::DeleteMars: DeleteMarsEntry(); break;
    case GridCommand::PopupMenu: w_.PopupMenuForColumn(grid.Col()); break;
    case GridCommand::PasteIntoEditor: PasteIntoEditor(app_); break;
  }
}

// ---------------------------------------------------------------- recall

QString TooLargeText(int64_t bytes, const QString& path) {
  const QLocale italian(QLocale::Italian);
  // Binary units with their own names (MiB = 2^20 bytes): the limit is a power of two.
  const auto size = [&](int64_t b) { return italian.formattedDataSize(b, 1, QLocale::DataSizeIecFormat); };
  return QStringLiteral("Questo testo \u00E8 troppo grande (%1) per rimetterlo negli appunti: il limite \u00E8 %2.\r"
                        "Resta nella cronologia, nel file\r%3")
      .arg(size(bytes), size(kRecallLimit), QDir::toNativeSeparators(path));
}

RecallResult ItemActions::Recall(SlotList list) {
  const HistoryState& h = app_.History();
  QPointer<QWidget> alive(w_.Widget());
  ItemView* window = &w_;
  RecallResult result = RecallResult::NoEntry;
  int row = 0;
  {
    WatcherPause pause(app_);
    // The row is read on every attempt: the pump passes before each may move it.
    const auto current = [alive, window, &row] { return row = alive ? window->MSFlexGrid1()->Row() : 0; };
    const auto put = [this](const QString& text, OwnText kind) {
      return app_.PutOwnTextOnce(text, kind) == Clipboard::Status::Busy;
    };
    result = app_.RecallEntry(list, current, put);
    if (result == RecallResult::Put && alive) window->SetText1(Text1Part(h.ClipText));
  }
  if (result == RecallResult::TooLarge) {
    // Told after the pause has ended: the message box runs the event loop.
    const QString path = (list == SlotList::Clip ? h.ClipFiles : h.MarsFiles).at(row);
    app_.Warn(kTooLargeTitle, TooLargeText(SlotTextSize(path), path));
  }
  return result;
}

RecallResult ItemActions::RecallClipEntry() { return Recall(SlotList::Clip); }
RecallResult ItemActions::RecallMarsEntry() { return Recall(SlotList::Mars); }

// ---------------------------------------------------------------- pouch

void ItemActions::ShowMarsResult(const MarsResult& result) {
  Grid& grid = *w_.MSFlexGrid1();
  switch (result.outcome) {
    case MarsOutcome::Present:
      grid.SetCurrentCell(result.row, 2);
      break;
    case MarsOutcome::Full:
      // Modal: a tick may capture meanwhile; nothing read before is used after it.
      app_.Warn(kMarsFullTitle, kMarsFullText);
      break;
    case MarsOutcome::Inserted:
      if (app_.SoundOn()) app_.PlayCaptureSound();
      w_.FillMarsColumn();
      grid.SetCurrentCell(result.row, 2);
      break;
    case MarsOutcome::Nothing:
      break;
    case MarsOutcome::Failed:
      app_.ListOperationEnds(false);
      return;
  }
  app_.ListOperationEnds(true);
}

void ItemActions::CopyToMars() {
  Grid& grid = *w_.MSFlexGrid1();
  if (grid.Col() != 0 && grid.Col() != 1) return;
  const int source = grid.Row();
  // The header is no entry: nothing to copy, and the current cell stays put.
  if (source < 1) return;
  grid.SetCol(2);
  WatcherPause pause(app_);
  const MarsResult result = app_.CopyToMars(source);
  if (result.outcome == MarsOutcome::Full) grid.SetCol(1);
  ShowMarsResult(result);
}

void ItemActions::PasteIntoMars() {
  w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
  const int target = std::max(w_.MSFlexGrid1()->Row(), 1);
  WatcherPause pause(app_);
  const MarsResult result = app_.PasteIntoMars(target);
  // The clipboard's text went into the pouch: an entry waiting to be pasted into Text1 no longer waits.
  w_.Drag().DropPendingPaste();
  ShowMarsResult(result);
}

void ItemActions::InsertIntoMarsAndShow(const QString& text, int target) {
  ShowMarsResult(app_.InsertIntoMars(text, std::max(target, 1), InsertedIs::OtherText));
}

// ---------------------------------------------------------------- delete, clear, join

void ItemActions::DeleteClipEntry() {
  WatcherPause pause(app_);
  const int row = w_.MSFlexGrid1()->Row();
  if (row < 1) return;
  const auto clear = [this] { return app_.ClearClipboardText() == Clipboard::Status::Ok; };
  // The row is an entry's: false is a file step that failed. The column shows
  // what is on disk.
  const bool ok = app_.DeleteClipEntry(row, clear);
  w_.FillClipColumn();
  app_.ListOperationEnds(ok);
}

void ItemActions::DeleteMarsEntry() {
  Grid& grid = *w_.MSFlexGrid1();
  if (grid.Row() < 1) return;
  const bool ok = app_.DeleteMarsEntry(grid.Row());
  if (ok) grid.SetCurrentCellText(QString());
  app_.ListOperationEnds(ok);
}

void ItemActions::DeleteEntry() {
  switch (w_.MSFlexGrid1()->Col()) {
    case 1: DeleteClipEntry(); break;
    case 2: DeleteMarsEntry(); break;
    default: break;
  }
}

void ItemActions::ClearClipboard() {
  static_cast<void>(app_.ClearClipboardText());
  w_.SetText1(QString());
}

void ItemActions::ClearList() {
  switch (w_.MSFlexGrid1()->Col()) {
    case 1:
      app_.ListOperationEnds(app_.ClearList(SlotList::Clip));
      w_.FillClipColumn();
      break;
    case 2:
      app_.ListOperationEnds(app_.ClearList(SlotList::Mars));
      w_.FillMarsColumn();
      break;
    default:
      break;
  }
}

void ItemActions::JoinAll() {
  WatcherPause pause(app_);
  // LastClipText is empty now, so the watcher stores the joined text as the newest entry.
  static_cast<void>(app_.PutOwnText(app_.JoinClipEntries(), OwnText::ToCapture));
}

// ---------------------------------------------------------------- drop from other programs

QPoint ItemActions::CellAt(const QPoint& windowPos) const {
  const Grid& grid = *w_.MSFlexGrid1();
  const QPoint p = windowPos - grid.pos();
  if (!grid.rect().contains(p)) return {-1, -1};
  const double dpi = grid.Dpi();
  const int x = layout::PixelsToTwips(p.x(), dpi);
  const int y = layout::PixelsToTwips(p.y(), dpi);
  // Past the last column (the scroll bar) is no cell.
  int col = -1;
  for (int c = 0, right = 0; c <= 2 && col < 0; ++c) {
    right += grid.ColWidth(c);
    if (x < right) col = c;
  }
  // In the history's own mode the pouch lies beyond the grid's right edge.
  if (col < 0 || (col == 2 && app_.ListMode() == 1)) return {-1, -1};
  int row = 0;
  const int header = grid.RowHeight(0);
  const int rowHeight = std::max(grid.RowHeight(1), 1);
  if (y >= header) row = std::min(grid.TopRow() + (y - header) / rowHeight, grid.Rows() - 1);
  return {col, row};
}

bool ItemActions::DragOver(const QMimeData* data, const QPoint& windowPos) {
  const QPoint cell = CellAt(windowPos);
  if (!OfferText(data) || cell.x() != 2) {
    w_.HideDropBar();
    return false;
  }
  // On the upper border of the row under the pointer: where the text would go.
  const Grid& grid = *w_.MSFlexGrid1();
  const double dpi = grid.Dpi();
  const int row = std::max(cell.y(), 1);
  const int top = grid.RowHeight(0) + (row - grid.TopRow()) * grid.RowHeight(1);
  w_.ShowDropBar(grid.y() + layout::TwipsToPixels(top, dpi), layout::TwipsToPixels(kDropBarTwips, dpi));
  return true;
}

void ItemActions::Drop(QDropEvent& event) {
  const QPoint cell = CellAt(event.position().toPoint());
  if (!OfferText(event.mimeData()) || cell.x() != 2) {
    event.ignore();
    return;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
  const QString text = event.mimeData()->text();
  WatcherPause pause(app_);
  InsertIntoMarsAndShow(text, cell.y());
}

bool ItemActions::eventFilter(QObject* watched, QEvent* event) {
  // Compared by address only: events come while the window is being destroyed too.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragLeave:
      w_.HideDropBar();
      return false;
    case QEvent::Drop:
      Drop(*static_cast<QDropEvent*>(event));
      return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
      break;
    default:
      return false;
  }
  auto* drag = static_cast<QDragMoveEvent*>(event);
  const bool allowed = DragOver(drag->mimeData(), drag->position().toPoint());
  if (event->type() == QEvent::DragEnter && OfferText(drag->mimeData())) {
    // Entered with text: the moves that follow decide where a drop may fall.
    drag->setDropAction(allowed ? Qt::CopyAction : Qt::IgnoreAction);
    drag->accept();
  } else if (allowed) {
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
  } else {
    drag->ignore();
  }
  return true;
}

// ---------------------------------------------------------------- editor hand-off

namespace {

// Bounds of the hand-off's waits.
constexpr int kWindowMs = 30000;    // the editor opens its window: 30 s on a busy machine
constexpr int kHandOverMs = 2000;   // an instance the started editor handed over to shows its window
constexpr int kActiveMs = 3000;     // the window manager activates it
constexpr int kModifierMs = 10000;  // the user lets go of Ctrl (and E)
constexpr int kPassMs = 20;         // one ActionsHost::WaitOnePass

// A bound kept both in time and in pump passes: a loaded machine stretches the
// passes, and tests that count passes instead of waiting stretch the time.
class Bound {
 public:
  explicit Bound(int ms) : ms_(ms), passesLeft_(ms / kPassMs) { clock_.start(); }
  // Asked once a pass.
  [[nodiscard]] bool Over() { return passesLeft_-- <= 0 || clock_.hasExpired(ms_); }

 private:
  int ms_;
  int passesLeft_;
  QElapsedTimer clock_;
};

// A quit asked during a wait ends it: the program is to end, not to hand off.
bool WaitFor(ActionsHost& app, int ms, const std::function<bool()>& done) {
  Bound bound(ms);
  while (!done()) {
    if (bound.Over() || app.QuitPending()) return false;
    app.WaitOnePass();
  }
  return true;
}

using WindowId = EditorHandoff::WindowId;

// The editor's window: the one the program started and that still runs, or the
// instance it handed over to; otherwise a new editor is started. 0 when none shows.
WindowId EditorWindow(ActionsHost& app, EditorHandoff& editor) {
  if (app.EditorTask() != 0 && !editor.Running(app.EditorTask())) app.EditorEnded();
  if (app.EditorTask() != 0) {
    if (const WindowId w = editor.FindWindow(app.EditorTask())) return w;
  } else if (app.EditorHandedOver()) {
    if (const WindowId w = editor.FindProgramWindow(app.EditorProgram())) return w;
    app.EditorHandOverSeen(false);
  }
  const EditorHandoff::Pid pid = editor.Start(app.EditorProgram());
  app.EditorStarted(pid);
  if (pid == 0) return 0;
  WindowId found = 0;
  std::optional<Bound> handOver;
  WaitFor(app, kWindowMs, [&] {
    if (editor.Running(pid)) return (found = editor.FindWindow(pid)) != 0;
    // Many editors pass the request to an instance already running and quit; once
    // that instance has had a moment to show a window and none is there, give up.
    found = editor.FindProgramWindow(app.EditorProgram());
    app.EditorHandOverSeen(found != 0);
    if (!handOver) handOver.emplace(kHandOverMs);
    return found != 0 || handOver->Over();
  });
  if (!editor.Running(pid)) app.EditorEnded();
  return found;
}

}  // namespace

void PasteIntoEditor(ActionsHost& app) {
  // Its waits run the event loop: a second Ctrl+E meanwhile must not start a second hand-off.
  static bool running = false;
  if (running) return;
  struct Running {
    Running() { running = true; }
    ~Running() { running = false; }
  } guard;
  // A quit asked while it waits is put off until it has returned: the waits run the event loop.
  const ActionsHost::BusyScope busy(app);
  app.SetBusyPointer(true);
  EditorHandoff* editor = app.Editor();
  const WindowId window = editor ? EditorWindow(app, *editor) : 0;
  const bool active = window != 0 && editor->Activate(window) &&
                      WaitFor(app, kActiveMs, [&] { return editor->IsActive(window); });
  if (app.QuitPending()) {
    app.SetBusyPointer(false);
    return;
  }

  // Every wait above ran the event loop: the window and its current cell are read only now.
  ItemView* w = app.ItemWindow();
  RecallResult recalled = RecallResult::NoEntry;
  if (auto* actions = w->Widget()->findChild<ItemActions*>()) {
    switch (w->MSFlexGrid1()->Col()) {
      case 1: recalled = actions->RecallClipEntry(); break;
      case 2: recalled = actions->RecallMarsEntry(); break;
      default: break;
    }
  }
  // A refused entry is not on the clipboard: Ctrl+V would paste an older text.
  if (active && recalled != RecallResult::TooLarge && WaitFor(app, kModifierMs, [&] { return editor->ModifiersReleased(); }) &&
      editor->IsActive(window)) {
    static_cast<void>(editor->SendPaste());
  }
  app.PumpEvents();
  app.PumpEvents();
  if (ItemView* loaded = app.LoadedItemWindow(); loaded && app.MainShown()) {
    QWidget* back = loaded->Widget();
    back->raise();
    back->activateWindow();
    if (editor) static_cast<void>(editor->Activate(back->winId()));
  }
  app.SetBusyPointer(false);
}

}  // namespace tess
