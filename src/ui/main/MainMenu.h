#pragma once
// The main window's popup menu MnuTessaloro: its entries in their order, the
// list modes' check marks, and the place of the item commands' two groups. The
// window connects the entries to what they do and opens the menu.

#include <QList>

class QAction;
class QMenu;
class QWidget;

namespace tess {

class MainMenu {
 public:
  explicit MainMenu(QWidget* parent);

  // The entries of the item commands, made and owned by the item actions: the
  // pasting group and the deleting group, each after its separator between the
  // list modes and "Opzioni".
  void AddItemCommands(const QList<QAction*>& pasting, const QList<QAction*>& deleting);
  // The check mark on the list mode shown: 1 Lista Clipboard, 2 Lista Marsupio, 3 both.
  void CheckListMode(int mode);

  QMenu* const MnuTessaloro;
  QAction* MnuMinimizza = nullptr;
  QAction* MnuOnTop = nullptr;
  QAction* MnuSalvaDefaultPos = nullptr;
  QAction* MnuVaiDefaultPos = nullptr;
  QAction* MnuLstClip = nullptr;
  QAction* MnuLstMars = nullptr;
  QAction* MnuLstBoth = nullptr;
  QAction* MnuOpzioni = nullptr;
  QAction* MnuHelp = nullptr;
  QAction* MnuEsci = nullptr;

 private:
  QAction* pastingEnd_ = nullptr;  // the separators the item commands' groups go before
  QAction* deletingEnd_ = nullptr;
};

}  // namespace tess
