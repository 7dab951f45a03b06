/*
 * Builds the main window's popup menu in its fixed order and keeps its list-mode check marks. The
 * constructor makes each entry through a helper that adds and names it, and leaves two empty
 * separators as anchors. AddItemCommands later inserts the item commands before those anchors, so
 * it needs the constructor's separators in place.
 */
#include "ui/main/MainMenu.h"

#include <QAction>
#include <QMenu>

namespace tess {

MainMenu::MainMenu(QWidget* parent) : MnuTessaloro(new QMenu(parent)) {
  MnuTessaloro->setObjectName(QStringLiteral("MnuTessaloro"));
  // The shortcut texts are shown after a tab; the keys themselves are served by
  // the key handlers, so no QAction shortcut may take them first.
  const auto item = [this](const char* name, const QString& caption) {
    QAction* a = MnuTessaloro->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  MnuMinimizza = item("MnuMinimizza", QStringLiteral("Mi&nimizza\tCtrl+N"));
  MnuOnTop = item("MnuOnTop", QStringLiteral("In &Primo Piano\tCtrl+P"));
  MnuOnTop->setCheckable(true);
  MnuOnTop->setChecked(true);  // on at design
  MnuSalvaDefaultPos = item("MnuSalvaDefaultPos", QStringLiteral("&Salva come posizione predefinita\tCtrl+S"));
  MnuVaiDefaultPos = item("MnuVaiDefaultPos", QStringLiteral("Vai a posizione pre&definita\tCtrl+D"));
  MnuTessaloro->addSeparator();
  MnuLstClip = item("MnuLstClip", QStringLiteral("Lista Clipboard\tCtrl+F1"));
  MnuLstMars = item("MnuLstMars", QStringLiteral("Lista Marsupio\tCtrl+F2"));
  MnuLstBoth = item("MnuLstBoth", QStringLiteral("Lista Entrambi\tCtrl+F3"));
  // A click flips a checkable entry's own mark, so the window's list-mode change calls
  // CheckListMode to set all three again.
  for (QAction* a : {MnuLstClip, MnuLstMars, MnuLstBoth}) a->setCheckable(true);
  MnuTessaloro->addSeparator();
  // The item commands' two groups come here (AddItemCommands).
  pastingEnd_ = MnuTessaloro->addSeparator();
  deletingEnd_ = MnuTessaloro->addSeparator();
  MnuOpzioni = item("MnuOpzioni", QStringLiteral("&Opzioni"));
  MnuTessaloro->addSeparator();
  MnuHelp = item("MnuHelp", QStringLiteral("&Help\tF1"));
  MnuTessaloro->addSeparator();
  MnuEsci = item("MnuEsci", QStringLiteral("Esc&i"));
}

void MainMenu::AddItemCommands(const QList<QAction*>& pasting, const QList<QAction*>& deleting) {
  // Each group lands just before its anchor: pasting commands follow the separator after the list
  // modes, deleting commands follow pastingEnd_. A second call adds more entries rather than
  // replacing the first ones.
  MnuTessaloro->insertActions(pastingEnd_, pasting);
  MnuTessaloro->insertActions(deletingEnd_, deleting);
}

void MainMenu::CheckListMode(int mode) {
  // A mode outside 1..3 clears all three marks.
  MnuLstClip->setChecked(mode == 1);
  MnuLstMars->setChecked(mode == 2);
  MnuLstBoth->setChecked(mode == 3);
}

}  // namespace tess
