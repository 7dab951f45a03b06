#pragma once
// Text1's edit mode: the focus rules with the "MODO EDIT" banner and the two
// colour pairs, the commit of an edited text, its keys, the character count
// shown while the pointer rests on it, and Text1 as a copy-only drag source.

#include <QObject>
#include <QPoint>
#include <functional>

class QKeyEvent;
class QMouseEvent;
class QPlainTextEdit;
class QWidget;

namespace tess {

class ActionsHost;
class GridDrag;
class ItemView;

class Text1Edit : public QObject {
  Q_OBJECT
 public:
  Text1Edit(ActionsHost& app, ItemView& window, GridDrag& drag);

  // Text1's text (with the tail it does not show) becomes the clipboard text and
  // the newest history entry, or selects the equal entry already there.
  void CommitEditedText();

  // Hands the entry of the grid's current cell to the external editor.
  std::function<void()> pasteIntoEditor;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void GotFocus();
  void LostFocus();
  bool KeyDown(const QKeyEvent& key);
  void MouseMove();
  bool DragSourceMove(const QMouseEvent& move);

  ActionsHost& app_;
  ItemView& w_;
  GridDrag& drag_;
  QPlainTextEdit* text1_ = nullptr;  // the window's Text1 and its viewport, as the filter sees them
  QWidget* viewport_ = nullptr;
  QPoint pressPos_;
  bool pressOnSelection_ = false;
  bool pressed_ = false;
};

// Creates the edit-mode and drag-and-drop handlers of a main window; they live
// as long as the window.
void InstallEditAndDrag(ActionsHost& app, ItemView& window);

}  // namespace tess
