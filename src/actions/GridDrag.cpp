/*
 * Drives the grid's drag and drop through its mouse-move and mouse-up signals, working on the
 * window's shared EntryDrag state. While the left button is held over a drag from either list,
 * moves set the pointer and hint and place or hide the drop bar. A release inside the grid moves
 * an entry within its own list, or copies a clip entry into the pouch through copyIntoMars. A
 * release above the grid keeps the drag pending, and a later click in Text1 pastes that entry
 * there through Text1Click and PastePending. Release and paste run with the watcher paused.
 */
#include "actions/GridDrag.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

#include "actions/ActionsHost.h"
#include "actions/DragCursors.h"
#include "history/Capture.h"
#include "history/EditText.h"
#include "history/Move.h"
#include "history/Mars.h"
#include "history/SlotFile.h"
#include "ui/main/ButtonStrip.h"
#include "ui/main/Grid.h"
#include "ui/main/Layout.h"
#include "ui/main/EntryDrag.h"
#include "ui/main/ItemView.h"

namespace tess {
namespace {

// Indices into the hint table.
enum Hint {
  // Positions in the host's hint table, passed to ShowHint.
  kHintCopyEntry = 4,
  kHintMove = 6,
  kHintReleaseAndClick = 7,
  kHintCopyToMars = 8,
  kHintPaste = 12,
  kHintBothLists = 13,
  kHintClipList = 14,
  kHintMarsList = 15,
  kHintCopy = 16,
};

// The bottom of the grid where the button strip's raised pictures are reset, twips.
constexpr int kBottomZone = 200;

// Row 0 is the header, which names the lists. Column 0 shows the copy hint in list mode 2 and
// copy-to-pouch otherwise. Example: column 1, row 5 gives kHintCopyEntry (4); column 3 gives -1,
// meaning no hint.
int HintForCell(int col, int row, int listMode) {
  switch (col) {
    case 0: return row == 0 ? kHintBothLists : (listMode == 2 ? kHintCopy : kHintCopyToMars);
    case 1: return row == 0 ? kHintClipList : kHintCopyEntry;
    case 2: return row == 0 ? kHintMarsList : kHintCopyEntry;
    default: return -1;
  }
}

}  // namespace

// Parented to the window's widget, so it is deleted along with the window.
GridDrag::GridDrag(ActionsHost& app, ItemView& window) : QObject(window.Widget()), app_(app), w_(window) {
  Grid* grid = w_.MSFlexGrid1();
  connect(grid, &Grid::MouseMove, this, &GridDrag::GridMouseMove);
  connect(grid, &Grid::MouseUp, this, &GridDrag::GridMouseUp);
}

// A null cursor unsets the widget's own cursor, so it falls back to the inherited one.
void GridDrag::SetWindowPointer(const QCursor* cursor) {
  if (cursor) {
    w_.Widget()->setCursor(*cursor);
  } else {
    w_.Widget()->unsetCursor();
  }
}

// The row a drop falls on. Below the last row (where the grid reports -1) is the
// last row; the header is row 1.
int GridDrag::DropRow() const {
  const Grid& grid = *w_.MSFlexGrid1();
  const int row = grid.MouseRow();
  // Example with 101 rows: MouseRow -1 gives 100, and MouseRow 0 gives 1.
  return row < 0 ? grid.Rows() - 1 : std::max(row, 1);
}

void GridDrag::GridMouseMove(int button, int, int x, int y) {
  Grid& grid = *w_.MSFlexGrid1();
  EntryDrag& drag = w_.Drag();
  // Bit 1 of button is the left button; without it, or without a drag from either list, the drag
  // only holds still.
  const bool dragging = drag.FromEither() && (button & 1) != 0;
  if (dragging) {
    drag.Move(grid.Row());
  } else {
    drag.Still();
  }
  MoveFeedback(dragging, grid.MouseCol(), grid.MouseRow(), x, y);

  // The bar shows only for a pending drag past its threshold; every other move hides it.
  if (dragging && drag.PastThreshold() && drag.Pending()) {
    PlaceDropBar(DropRow());
  } else {
    w_.HideDropBar();
  }
}

// x and y are twips relative to the grid; a negative y lies above it, over Text1.
void GridDrag::MoveFeedback(bool dragging, int col, int row, int x, int y) {
  const Grid& grid = *w_.MSFlexGrid1();
  const EntryDrag& drag = w_.Drag();
  const double dpi = grid.Dpi();
  const int textWidth = layout::PixelsToTwips(w_.Text1()->width(), dpi);
  const int textHeight = layout::PixelsToTwips(w_.Text1()->height(), dpi);
  const QCursor noDrop(Qt::ForbiddenCursor);
  const bool fromClip = dragging && drag.FromClip();
  const bool fromMars = dragging && drag.FromMars();

  // The strip is reset only when one of its raised pictures shows, so most moves here do nothing
  // to it.
  if (y > grid.HeightTwips() - kBottomZone) {
    using layout::StripButton;
    const ButtonStrip& strip = w_.Strip();
    if (strip.PictureVisible(StripButton::Min, 6) || strip.PictureVisible(StripButton::OnTop, 3) ||
        strip.PictureVisible(StripButton::ClipBoth, 3) || strip.PictureVisible(StripButton::MarsBoth, 3)) {
      w_.ResetButtonStrip();
    }
    if (dragging) SetWindowPointer(&noDrop);
    return;
  }

  if (y >= 0) {
    w_.SetStatusBold(false);
    if (x < 0 || x > textWidth) {
      if (dragging) SetWindowPointer(&noDrop);
      return;
    }
    // Before the threshold the pointer stays plain. Past it, column 1 moves the clip entry and
    // column 2 copies it into the pouch.
    if (fromClip && drag.Pending()) {
      if (!drag.PastThreshold()) {
        w_.ShowHint(kHintMove);
        SetWindowPointer(nullptr);
      } else if (col == 1) {
        const QCursor c = DragCursor(DragPointer::Move);
        SetWindowPointer(&c);
        w_.ShowHint(kHintMove);
      } else if (col == 2) {
        const QCursor c = DragCursor(DragPointer::Copy);
        SetWindowPointer(&c);
        w_.ShowHint(kHintPaste);
      }
    } else if (fromMars && drag.Pending()) {
      if (!drag.PastThreshold()) {
        w_.ShowHint(kHintMove);
      } else if (col == 2) {
        const QCursor c = DragCursor(DragPointer::Move);
        SetWindowPointer(&c);
        w_.ShowHint(kHintMove);
      } else if (col == 1) {
        SetWindowPointer(&noDrop);
      }
    } else {
      SetWindowPointer(nullptr);
      const int hint = HintForCell(col, row, app_.ListMode());
      if (hint >= 0) w_.ShowHint(hint);
    }
    return;
  }

  // Above the grid: over Text1, or beyond it.
  if (y >= -textHeight && y <= -kBottomZone) {
    if (x <= 0 || x >= textWidth) {
      SetWindowPointer(&noDrop);
    } else if (drag.FromEither()) {
      const QCursor c = DragCursor(DragPointer::TextDrop);
      SetWindowPointer(&c);
      w_.ShowHint(kHintReleaseAndClick);
    }
  } else if (y < -textHeight) {
    SetWindowPointer(&noDrop);
  }
}

void GridDrag::PlaceDropBar(int row) {
  // On the upper border of the row under the pointer: where the entry would land.
  Grid& grid = *w_.MSFlexGrid1();
  // The row is clamped to the last one. Its cell's top is mapped into the window's coordinates,
  // and the bar is 80 twips high.
  const int top = grid.mapTo(w_.Widget(), grid.CellRect(std::min(row, grid.Rows() - 1), 1).topLeft()).y();
  w_.ShowDropBar(top, layout::TwipsToPixels(80, grid.Dpi()));
}

void GridDrag::GridMouseUp(int, int, int, int y) {
  Grid& grid = *w_.MSFlexGrid1();
  const HistoryState& h = app_.History();
  const EntryDrag& drag = w_.Drag();
  // Paused for the whole release, so no capture shifts rows while they are read and moved.
  app_.PauseWatcher();
  const int col = grid.MouseCol();
  const int row = grid.MouseRow() < 0 ? grid.Rows() - 1 : grid.MouseRow();
  const int target = DropRow();
  const bool ready = drag.Pending() && drag.PastThreshold();
  const auto waitForPaste = [this] { w_.Text1()->viewport()->setCursor(DragCursor(DragPointer::PendingPaste)); };

  if (col == 1) {
    // A click on the header selects the list's current row instead.
    if (grid.Row() == 0) {
      grid.SetRow(h.ClipRow);
      w_.ScrollToCurrentRow();
    }
    // A move needs a release inside the grid on a row other than the dragged one.
    if (ready && drag.FromClip() && y > 0 && drag.Row() != row) {
      MoveWithin(true, target);
    } else if (ready && y < 0) {
      waitForPaste();
    }
  } else if (col == 2) {
    if (grid.Row() == 0) {
      grid.SetRow(h.MarsRow);
      w_.ScrollToCurrentRow();
    }
    if (ready && drag.FromClip() && y > 0) {
      w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
      // copyIntoMars may be unset; ClipText is reloaded from slot 0 either way.
      if (copyIntoMars) copyIntoMars(drag.Row(), target);
      app_.ReloadClipText();
    } else if (ready && drag.FromMars() && y > 0 && drag.Row() != row) {
      MoveWithin(false, target);
    } else if (ready && y < 0) {
      waitForPaste();
    }
  }
  // Released above the grid, the drag stays: the entry waits to be pasted.
  if (y > 0) EndDrag();
  app_.ResumeWatcher();
}

void GridDrag::MoveWithin(bool clip, int target) {
  w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
  const int source = w_.Drag().Row();
  const SlotList list = clip ? SlotList::Clip : SlotList::Mars;
  const int landing = app_.MoveEntry(list, source, target);
  // MoveEntry's 0 covers both a no-op and a failure. MoveLanding tells them apart: landing on the
  // source itself is no failure and is not reported.
  if (landing == 0) {
    // Nothing moved: an entry dropped on its own place, or a file step failed.
    if (MoveLanding(source, target) != source) app_.ListOperationEnds(false);
    return;
  }
  app_.ListOperationEnds(true);
  // Only the changed column is refilled before the landed row is selected.
  if (clip) {
    w_.FillClipColumn();
  } else {
    w_.FillMarsColumn();
  }
  w_.MSFlexGrid1()->SetRow(landing);
}

void GridDrag::EndDrag() {
  w_.MSFlexGrid1()->ResetCellPointer();
  w_.Drag().End();
  w_.HideDropBar();
  SetWindowPointer(nullptr);
}

void GridDrag::Text1Click() {
  // Text1 counts as unchanged afterwards even when nothing was pending.
  if (w_.Drag().Pending()) PastePending();
  app_.Text1Unchanged();
  w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
  EndDrag();
}

void GridDrag::PastePending() {
  const HistoryState& h = app_.History();
  const EntryDrag& drag = w_.Drag();
  QPlainTextEdit& text1 = *w_.Text1();
  app_.PauseWatcher();
  const QStringList& files = drag.FromClip() ? h.ClipFiles : h.MarsFiles;
  // The entry is read only now: a capture since the release may have moved the rows.
  const QString entry = drag.Row() < files.size() ? ReadSlot(files.at(drag.Row())).value_or(QString()) : QString();
  const QTextCursor sel = text1.textCursor();
  const int start = sel.selectionStart();
  // Stored by the capture below (or by the watcher, should the capture fail).
  static_cast<void>(app_.PutOwnText(app_.PastePending(start, sel.selectionEnd() - start, entry), OwnText::ToCapture));
  app_.PumpEvents();

  // Text1 is refreshed from the ClipText the paste made, and edit mode ends before the capture
  // stores that text.
  w_.SetText1(Text1Part(h.ClipText));
  app_.EditModeEnds();
  static_cast<void>(app_.CaptureClipText());
  // The pasted part stays selected, cut where Text1's text ends.
  QTextCursor pasted(text1.document());
  // characterCount includes the document's closing paragraph separator, hence the minus one.
  const int end = text1.document()->characterCount() - 1;
  pasted.setPosition(std::min(start, end));
  // The selection spans the entry's length in Text1 positions, clamped to the document's end.
  pasted.setPosition(std::min<qsizetype>(start + Text1PosFromTextPos(entry, entry.size()), end),
                     QTextCursor::KeepAnchor);
  text1.setTextCursor(pasted);
  text1.setFocus(Qt::OtherFocusReason);
  app_.ResumeWatcher();
}

}  // namespace tess
