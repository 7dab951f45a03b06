#include "actions/Text1Edit.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "actions/ActionsHost.h"
#include "actions/DragCursors.h"
#include "actions/GridDrag.h"
#include "actions/ItemActions.h"
#include "history/Capture.h"
#include "history/EditText.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/Layout.h"
#include "ui/main/EntryDrag.h"
#include "ui/main/ItemView.h"

namespace tess {
namespace {

constexpr int kHintCharCount = 5;

// Text1's text as the user sees it. The document's own plain-text export turns
// no-break spaces into spaces; the raw text keeps them.
QString Text1Text(const QPlainTextEdit& text1) {
  QString text = text1.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

}  // namespace

Text1Edit::Text1Edit(ActionsHost& app, ItemView& window, GridDrag& drag)
    : QObject(window.Widget()), app_(app), w_(window), drag_(drag) {
  text1_ = w_.Text1();
  viewport_ = text1_->viewport();
  text1_->installEventFilter(this);
  viewport_->installEventFilter(this);
  connect(w_.MSFlexGrid1(), &Grid::GotFocus, this, [this] { app_.Text1Unchanged(); });
}

void Text1Edit::GotFocus() {
  app_.EditModeBegins();
  w_.ShowEditModeLabel(true);
  const ActionsHost::Colours edit = app_.EditColours();
  w_.SetText1Colours(edit.fore, edit.back);
}

void Text1Edit::LostFocus() {
  if (app_.TextChanged()) CommitEditedText();
  app_.EditModeEnds();
  w_.ShowEditModeLabel(false);
  const ActionsHost::Colours normal = app_.NormalColours();
  w_.SetText1Colours(normal.fore, normal.back);
  // A committed edit shows as stored; an edit never committed gives way to the clipboard text.
  w_.SetText1(Text1Part(app_.History().ClipText));
}

void Text1Edit::CommitEditedText() {
  app_.PauseWatcher();
  static_cast<void>(app_.PutOwnText(app_.CommitEdit(Text1Text(*w_.Text1())), OwnText::ToCapture));
  // A failed capture leaves the text on the clipboard; the watcher stores it later.
  static_cast<void>(app_.CaptureClipText());
  app_.Text1Unchanged();
  app_.ResumeWatcher();
}

bool Text1Edit::KeyDown(const QKeyEvent& key) {
  const int shift = layout::ShiftState(key.modifiers());
  QPlainTextEdit* text1 = w_.Text1();
  if (shift == 4 && key.key() == Qt::Key_C) {
    CommitEditedText();
    text1->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (shift == 2 && key.key() == Qt::Key_A) {
    text1->selectAll();
    return true;
  }
  if (shift == 2 && key.key() == Qt::Key_E) {
    CommitEditedText();
    if (pasteIntoEditor) pasteIntoEditor();
    text1->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void Text1Edit::MouseMove() {
  const HistoryState& h = app_.History();
  QWidget* viewport = w_.Text1()->viewport();
  const bool pastePending = w_.Drag().Pending();
  if (pastePending) {
    viewport->setCursor(DragCursor(DragPointer::PendingPaste));
  } else if (!app_.SplitterDrag()) {
    viewport->setCursor(Qt::IBeamCursor);
  }
  w_.SetStatusBold(true);
  w_.SetStatusText(app_.Hint(kHintCharCount) + QString::number(CharCount(h.ClipText)));

  // Bring the grid back to the current entry; a waiting paste keeps the list where it is.
  Grid& grid = *w_.MSFlexGrid1();
  if (grid.Col() == 1 && h.ClipRow > 0 && grid.Row() != h.ClipRow && !pastePending) {
    grid.SetRow(h.ClipRow);
    w_.ScrollToCurrentRow();
  } else if (grid.Col() == 2 && h.MarsRow > 0 && grid.Row() != h.MarsRow) {
    grid.SetRow(h.MarsRow);
    w_.ScrollToCurrentRow();
  }
}

bool Text1Edit::DragSourceMove(const QMouseEvent& move) {
  if (!pressOnSelection_ || !(move.buttons() & Qt::LeftButton)) return false;
  if ((move.position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return false;
  pressOnSelection_ = false;
  pressed_ = false;
  QPlainTextEdit* text1 = w_.Text1();
  QString selected = text1->textCursor().selectedText();
  selected.replace(QChar::ParagraphSeparator, u'\n');
  auto* mime = new QMimeData;
  mime->setText(selected);
  // Copy only: the text is never moved out of Text1.
  auto* drag = new QDrag(text1);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  drag->deleteLater();
  return true;
}

bool Text1Edit::eventFilter(QObject* watched, QEvent* event) {
  // Events also come while the window is being destroyed (ChildRemoved, and a
  // focus-out when it stops being the active window), when it is no window any
  // more: nothing of the window is touched before an event is known to be one
  // handled here, and the widgets are compared by the pointers kept at the start.
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      break;
    default:
      return false;
  }
  QPlainTextEdit* text1 = text1_;
  if (watched == text1) {
    switch (event->type()) {
      case QEvent::FocusIn:
        GotFocus();
        break;
      case QEvent::FocusOut: {
        // Switching to another program or opening a menu keeps the edit going.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) LostFocus();
        break;
      }
      case QEvent::KeyPress:
        return KeyDown(*static_cast<QKeyEvent*>(event));
      default:
        break;
    }
    return false;
  }
  if (watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto& me = *static_cast<QMouseEvent*>(event);
      MouseMove();
      return DragSourceMove(me);
    }
    case QEvent::MouseButtonPress: {
      const auto& me = *static_cast<QMouseEvent*>(event);
      if (me.button() != Qt::LeftButton) break;
      pressed_ = true;
      pressPos_ = me.position().toPoint();
      const QTextCursor sel = text1->textCursor();
      const int at = text1->cursorForPosition(pressPos_).position();
      pressOnSelection_ = sel.hasSelection() && at >= sel.selectionStart() && at < sel.selectionEnd();
      break;
    }
    case QEvent::MouseButtonRelease: {
      const auto& me = *static_cast<QMouseEvent*>(event);
      if (me.button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      pressOnSelection_ = false;
      // A click acts once the text box has placed its caret or selection.
      QMetaObject::invokeMethod(&drag_, &GridDrag::Text1Click, Qt::QueuedConnection);
      break;
    }
    default:
      break;
  }
  return false;
}

void InstallEditAndDrag(ActionsHost& app, ItemView& window) {
  auto* drag = new GridDrag(app, window);
  auto* edit = new Text1Edit(app, window, *drag);
  new ItemActions(app, window, *drag);
  edit->pasteIntoEditor = [&app] { PasteIntoEditor(app); };
}

}  // namespace tess
