#pragma once
// What the user does with entries from the grid: the double click, key and click
// tables, the commands of the popup menu, recall, the pouch's copy, paste and
// drop, delete, clear and join, and the hand-off to the external editor. The
// lists change only through the core routines of history/; this file turns the
// grid's current cell into their arguments and shows their outcome.

#include <QObject>
#include <QPoint>

#include <cstdint>

#include "history/ItemOps.h"
#include "history/Move.h"
#include "history/Mars.h"

class QDropEvent;
class QMimeData;

namespace tess {

class ActionsHost;
class GridDrag;
class ItemView;

// A command of the grid's key and double click tables.
enum class GridCommand {
  None,
  ShowClipList,
  ShowMarsList,
  ShowBothLists,
  RecallClip,
  RecallMars,
  RecallMarsInMarsColumn,  // recall the pouch entry, then column 2 becomes current
  CopyToMars,
  CopyToMarsStayInClip,    // copy, then the current cell goes back to column 1 on the same row
  PasteIntoMars,
  DeleteClip,
  DeleteMars,
  PopupMenu,
  PasteIntoEditor,
};

// The grid's key table; key is a Qt::Key value, shift the 1 Shift / 2 Ctrl / 4 Alt set.
GridCommand GridKeyCommand(int key, int shift, int currentCol);
// The grid's double click table, by the cell under the pointer.
GridCommand GridDblClickCommand(int col, int row, int listMode);

// The pouch-full warning.
inline const QString kMarsFullTitle = QStringLiteral("Avviso di marsupio pieno");
inline const QString kMarsFullText = QStringLiteral(
    "Il marsupio \u00E8 pieno.\rNon \u00E8 possibile inserire altre righe.\rE' tempo di pulizie.");

// The answer to a recall of an entry too large for the clipboard: its size, and
// the file where it stays for the user to open.
inline const QString kTooLargeTitle = QStringLiteral("Testo troppo grande");
QString TooLargeText(int64_t bytes, const QString& path);

class ItemActions : public QObject {
  Q_OBJECT
 public:
  ItemActions(ActionsHost& app, ItemView& window, GridDrag& drag);

  void Run(GridCommand command);
  RecallResult RecallClipEntry();
  RecallResult RecallMarsEntry();
  void CopyToMars();
  void PasteIntoMars();
  void DeleteClipEntry();
  void DeleteMarsEntry();
  void DeleteEntry();        // "Cancella &voce": by the current column
  void ClearClipboard();     // "&Cancella Clipboard"
  void ClearList();          // "Cancella &tutto": the current column's list
  void JoinAll();            // "&Unisci tutto"
  // Inserts text before pouch row target and shows the outcome (the drop and the drag copy).
  void InsertIntoMarsAndShow(const QString& text, int target);

  // The grid cell under a point of the window, from the grid's rows and columns.
  QPoint CellAt(const QPoint& windowPos) const;  // x: column, y: row; -1 outside the grid

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnKeyDown(int key, int shift);
  void OnDblClick();
  void OnClick();
  RecallResult Recall(SlotList list);
  void ShowMarsResult(const MarsResult& result);
  bool DragOver(const QMimeData* data, const QPoint& windowPos);
  void Drop(QDropEvent& event);

  ActionsHost& app_;
  ItemView& w_;
  QObject* const window_;  // the window as its events name it
};

// Hands the entry of the grid's current cell to the external editor: activates
// the editor the program started (starting it when there is none), recalls the
// entry, types Ctrl+V there once the user's modifier keys are up, and brings the
// main window back. A step that fails skips the keystroke; the entry then stays on
// the clipboard for the user to paste.
void PasteIntoEditor(ActionsHost& app);

}  // namespace tess
