#pragma once
// Moving entries with the mouse inside the grid: the feedback while the left
// button is held (pointer, hint, drop bar), what a release does (move within a
// list, copy into the pouch, or a paste left pending above the grid), and the
// click in Text1 that performs a pending paste.
//
// The drag's state is the window's EntryDrag: its press in the grid starts it.

#include <QObject>
#include <functional>

namespace tess {

class ActionsHost;
class ItemView;

class GridDrag : public QObject {
  Q_OBJECT
 public:
  GridDrag(ActionsHost& app, ItemView& window);

  // The grid's mouse handlers; positions in twips relative to the grid.
  void GridMouseMove(int button, int shift, int x, int y);
  void GridMouseUp(int button, int shift, int x, int y);
  // Every click in Text1: a pending paste first, then the drag state is cleared.
  void Text1Click();

  // Inserts Lista Clipboard entry source before pouch row target, keeping MarsRow.
  // The pouch insertion owns the rules (equal entry, full pouch).
  std::function<void(int source, int target)> copyIntoMars;

 private:
  void SetWindowPointer(const QCursor* cursor);
  void PlaceDropBar(int row);
  int DropRow() const;
  void EndDrag();
  void MoveWithin(bool clip, int target);
  void MoveFeedback(bool dragging, int col, int row, int x, int y);
  void PastePending();

  ActionsHost& app_;
  ItemView& w_;
};

}  // namespace tess
