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
#include "history/Pouch.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/Layout.h"
#include "ui/main/Tessaloro.h"

namespace tess {
namespace {

// Indices into the hint table.
enum Hint {
  kHintCopyEntry = 4,
  kHintMove = 6,
  kHintReleaseAndClick = 7,
  kHintCopyToPouch = 8,
  kHintPaste = 12,
  kHintBothLists = 13,
  kHintClipList = 14,
  kHintMarsList = 15,
  kHintCopy = 16,
};

// The bottom of the grid where the button strip's raised pictures are reset, twips.
constexpr int kBottomZone = 200;

int HintForCell(int col, int row, int listMode) {
  switch (col) {
    case 0: return row == 0 ? kHintBothLists : (listMode == 2 ? kHintCopy : kHintCopyToPouch);
    case 1: return row == 0 ? kHintClipList : kHintCopyEntry;
    case 2: return row == 0 ? kHintMarsList : kHintCopyEntry;
    default: return -1;
  }
}

}  // namespace

GridDrag::GridDrag(ActionsHost& app, Tessaloro& window) : QObject(&window), app_(app), w_(window) {
  Grid* grid = w_.MSFlexGrid1();
  connect(grid, &Grid::MouseMove, this, &GridDrag::GridMouseMove);
  connect(grid, &Grid::MouseUp, this, &GridDrag::GridMouseUp);
}

void GridDrag::SetWindowPointer(const QCursor* cursor) {
  if (cursor) {
    w_.setCursor(*cursor);
  } else {
    w_.unsetCursor();
  }
}

// The row a drop falls on. Below the last row (where the grid reports -1) is the
// last row; the header is row 1.
int GridDrag::DropRow() const {
  const Grid& grid = *w_.MSFlexGrid1();
  const int row = grid.MouseRow();
  return row < 0 ? grid.Rows() - 1 : std::max(row, 1);
}

void GridDrag::GridMouseMove(int button, int, int x, int y) {
  Grid& grid = *w_.MSFlexGrid1();
  HistoryState& h = app_.History();
  const bool left = (button & 1) != 0;
  const bool fromClip = w_.DragFromClip && left;
  const bool fromMars = w_.DragFromMars && left;
  const bool dragging = fromClip || fromMars;
  if (dragging) {
    h.DragRow = grid.Row();
    ++dragMoves_;
  } else {
    dragMoves_ = 0;
  }
  MoveFeedback(dragging, grid.MouseCol(), grid.MouseRow(), x, y);

  if (dragging && PastThreshold() && h.DragRow > 0) {
    PlaceDropBar(DropRow());
  } else {
    w_.Frame3()->hide();
  }
}

void GridDrag::MoveFeedback(bool dragging, int col, int row, int x, int y) {
  const Grid& grid = *w_.MSFlexGrid1();
  const HistoryState& h = app_.History();
  const double dpi = grid.Dpi();
  const int textWidth = layout::PixelsToTwips(w_.Text1()->width(), dpi);
  const int textHeight = layout::PixelsToTwips(w_.Text1()->height(), dpi);
  const QCursor noDrop(Qt::ForbiddenCursor);
  const bool fromClip = dragging && w_.DragFromClip;
  const bool fromMars = dragging && w_.DragFromMars;

  if (y > grid.HeightTwips() - kBottomZone) {
    using layout::StripButton;
    const ButtonStrip& strip = *w_.FramBttn();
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
    if (fromClip && h.DragRow > 0) {
      if (!PastThreshold()) {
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
    } else if (fromMars && h.DragRow > 0) {
      if (!PastThreshold()) {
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
    } else if (w_.DragFromClip || w_.DragFromMars) {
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
  const int top = grid.mapTo(&w_, grid.CellRect(std::min(row, grid.Rows() - 1), 1).topLeft()).y();
  w_.Frame3()->setGeometry(0, top, w_.width(), layout::TwipsToPixels(80, grid.Dpi()));
  w_.Frame3()->show();
  w_.Frame3()->raise();
}

void GridDrag::GridMouseUp(int, int, int, int y) {
  Grid& grid = *w_.MSFlexGrid1();
  HistoryState& h = app_.History();
  app_.PauseWatcher();
  const int col = grid.MouseCol();
  const int row = grid.MouseRow() < 0 ? grid.Rows() - 1 : grid.MouseRow();
  const int target = DropRow();
  const bool ready = h.DragRow > 0 && PastThreshold();
  const auto waitForPaste = [this] { w_.Text1()->viewport()->setCursor(DragCursor(DragPointer::PendingPaste)); };

  if (col == 1) {
    if (grid.Row() == 0) {
      grid.SetRow(h.ClipRow);
      w_.ScrollToCurrentRow();
    }
    if (ready && w_.DragFromClip && y > 0 && h.DragRow != row) {
      MoveWithin(true, target);
    } else if (ready && y < 0) {
      waitForPaste();
    }
  } else if (col == 2) {
    if (grid.Row() == 0) {
      grid.SetRow(h.MarsRow);
      w_.ScrollToCurrentRow();
    }
    if (ready && w_.DragFromClip && y > 0) {
      w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
      if (copyIntoPouch) copyIntoPouch(h.DragRow, target);
      ReloadClipText(h);
    } else if (ready && w_.DragFromMars && y > 0 && h.DragRow != row) {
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
  HistoryState& h = app_.History();
  const SlotList list = clip ? SlotList::Clip : SlotList::Mars;
  const int landing = MoveEntry(h, list, h.DragRow, target);
  if (landing == 0) {
    // Nothing moved: an entry dropped on its own place, or a file step failed.
    if (MoveLanding(h.DragRow, target) != h.DragRow) app_.ListOperationEnds(false);
    return;
  }
  app_.ListOperationEnds(true);
  if (clip) {
    w_.FillClipColumn();
  } else {
    w_.FillMarsColumn();
  }
  w_.MSFlexGrid1()->SetRow(landing);
}

void GridDrag::EndDrag() {
  w_.MSFlexGrid1()->ResetCellPointer();
  app_.History().DragRow = 0;
  dragMoves_ = 0;
  w_.Frame3()->hide();
  w_.DragFromClip = false;
  w_.DragFromMars = false;
  SetWindowPointer(nullptr);
}

void GridDrag::Text1Click() {
  if (app_.History().DragRow > 0) PastePending();
  app_.SetTextChanged(false);
  w_.Text1()->viewport()->setCursor(Qt::IBeamCursor);
  EndDrag();
}

void GridDrag::PastePending() {
  HistoryState& h = app_.History();
  QPlainTextEdit& text1 = *w_.Text1();
  app_.PauseWatcher();
  const QStringList& files = w_.DragFromClip ? h.ClipFiles : h.MarsFiles;
  // The entry is read only now: a capture since the release may have moved the rows.
  const QString entry = h.DragRow < files.size() ? ReadSlot(files.at(h.DragRow)).value_or(QString()) : QString();
  const QTextCursor sel = text1.textCursor();
  const int start = sel.selectionStart();
  // Stored by the capture below (or by the watcher, should the capture fail).
  static_cast<void>(app_.PutOwnText(tess::PastePending(h, start, sel.selectionEnd() - start, entry), OwnText::ToCapture));
  app_.PumpEvents();

  w_.SetText1(Text1Part(h.ClipText));
  app_.SetEditMode(false);
  static_cast<void>(app_.CaptureClipText());
  // The pasted part stays selected, cut where Text1's text ends.
  QTextCursor pasted(text1.document());
  const int end = text1.document()->characterCount() - 1;
  pasted.setPosition(std::min(start, end));
  pasted.setPosition(std::min<qsizetype>(start + Text1PosFromTextPos(entry, entry.size()), end),
                     QTextCursor::KeepAnchor);
  text1.setTextCursor(pasted);
  text1.setFocus(Qt::OtherFocusReason);
  app_.ResumeWatcher();
}

}  // namespace tess
