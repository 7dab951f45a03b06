#pragma once
// What the item actions ask of the main window: the two controls they work on
// (the grid and Text1), the drag of an entry, the drop bar and the edit-mode
// label, the status bar's hint and text, the columns filled again, the list
// modes, the popup menu and its item commands, and the window as a widget (drops
// arrive there, the pointer takes its shape there, it is raised). The window
// implements it, as it does MainView for the options dialog, so the actions
// reach none of its other controls and include nothing of its class.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class QPlainTextEdit;
class QWidget;

namespace tess {

class ButtonStrip;
class EntryDrag;
class Grid;

class ItemView {
 public:
  virtual ~ItemView() = default;

  // The window itself.
  virtual QWidget* Widget() = 0;
  virtual Grid* MSFlexGrid1() const = 0;
  // Text1 with the text last set into it (one set while the window was hidden included).
  virtual QPlainTextEdit* Text1() = 0;
  virtual EntryDrag& Drag() = 0;

  // ---- Text1
  virtual void SetText1(const QString& text) = 0;  // runs Text1's change handler
  virtual void SetText1Colours(int32_t fore, int32_t back) = 0;
  // The "MODO EDIT" label above Text1, shown while Text1 is being edited.
  virtual void ShowEditModeLabel(bool shown) = 0;

  // ---- the drop bar: across the window, top pixels below its top, height pixels high
  virtual void ShowDropBar(int top, int height) = 0;
  virtual void HideDropBar() = 0;

  // ---- the grid's columns and the list modes
  virtual void FillClipColumn() = 0;
  virtual void FillMarsColumn() = 0;
  virtual void ScrollToCurrentRow() = 0;
  virtual void ShowListMode(int mode) = 0;  // 1 Lista Clipboard, 2 Lista Marsupio, 3 both

  // ---- the status bar and its button strip
  virtual void ShowHint(int index) = 0;
  virtual void SetStatusText(const QString& text) = 0;
  virtual void SetStatusBold(bool bold) = 0;
  virtual const ButtonStrip& Strip() const = 0;
  virtual void ResetButtonStrip() = 0;

  // ---- the popup menu for a grid column (0, 1 or 2), at the pointer
  virtual void PopupMenuForColumn(int col) = 0;
  // The entries of the item commands, made and owned by the item actions: the
  // pasting group and the deleting group, each after its separator between the
  // list modes and "Opzioni". opening runs as the menu is about to open over a
  // column, to show the entries that apply there.
  virtual void AddItemCommands(const QList<QAction*>& pasting, const QList<QAction*>& deleting,
                               std::function<void(int col)> opening) = 0;
};

}  // namespace tess
