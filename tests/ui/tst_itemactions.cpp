// The item actions through the main window: the key, double click and click
// tables, the popup menu, recall, the pouch's copy, paste and drop, delete,
// clear and join, and the editor hand-off against a recording fake desktop.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "actions/ItemActions.h"
#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/Layout.h"
#include "ui/main/MainMenu.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

Q_DECLARE_METATYPE(tess::GridCommand)

namespace {

// Rows 1..6 of the history hold "c1".."c6" (c1 on the clipboard), rows 1..6 of the
// pouch "m1".."m6"; rows 7..10 of both are empty.
struct Fixture : fake::TestApp {
  QPointer<Tessaloro> w;

  enum class Warnings { Recorded, Shown };

  explicit Fixture(Warnings warningMode = Warnings::Recorded) {
    fake::AppSetup{.clip = fake::Numbered(QStringLiteral("c"), 6),
                   .mars = fake::Numbered(QStringLiteral("m"), 6),
                   .current = QStringLiteral("c1"),
                   .editorPath = QStringLiteral("featherpad"),
                   .recordWarnings = warningMode == Warnings::Recorded,
                   .recordWaits = true}
        .Into(*this);
    w = app->MainWindow();
    w->show();
    app->main.MainShown = true;
    Must(QTest::qWaitForWindowExposed(w), "window exposed");
    // Room for every row of the list.
    w->resize(w->width(), 500);
    Must(QTest::qWaitFor([this] { return w->MSFlexGrid1()->height() > 300; }), "grid laid out");
  }
  // A drag sent by DragAndDrop and not dropped ends here, as a drag that leaves
  // the window does: Qt keeps the widget that took its enter as the target of
  // the moves that follow, and would hand the next test's moves to this
  // window once it is gone.
  ~Fixture() {
    if (!w) return;
    QDragLeaveEvent leave;
    QApplication::sendEvent(w, &leave);
  }

  Grid* grid() const { return w->MSFlexGrid1(); }
  QWindow* win() const { return w->windowHandle(); }
  ItemActions* actions() const { return w->findChild<ItemActions*>(); }
  // An entry of the popup menu, by its name.
  QAction* item(const char* name) const { return w->findChild<QAction*>(QString::fromLatin1(name)); }
  QString clip(int n) const { return ReadSlot(app->history.ClipFiles[n]).value_or(QStringLiteral("x")); }
  QString mars(int n) const { return ReadSlot(app->history.MarsFiles[n]).value_or(QStringLiteral("x")); }
  QString rows(const QStringList& files) const {
    QStringList words;
    for (int n = 1; n <= 10; ++n) {
      const QString t = ReadSlot(files[n]).value_or(QStringLiteral("x"));
      words << (t.isEmpty() ? QStringLiteral("-") : t);
    }
    return words.join(QLatin1Char(' '));
  }
  QString clipRows() const { return rows(app->history.ClipFiles); }
  QString marsRows() const { return rows(app->history.MarsFiles); }

  // Centre of a grid cell in window coordinates, from the grid's own measures.
  QPoint cell(int row, int col) const {
    const Grid& g = *grid();
    const auto px = [&](int tw) { return layout::TwipsToPixels(tw, g.Dpi()); };
    int x = 0;
    for (int c = 0; c < col; ++c) x += g.ColWidth(c);
    const int y = row == 0 ? 0 : g.RowHeight(0) + (row - g.TopRow()) * g.RowHeight(1);
    return g.pos() + QPoint(px(x + g.ColWidth(col) / 2), px(y + g.RowHeight(row) / 2));
  }
  void press(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(win(), button, Qt::NoModifier, cell(row, col));
    QTest::mouseRelease(win(), button, Qt::NoModifier, cell(row, col));
    QApplication::processEvents();
  }
  void doubleClick(int row, int col) {
    press(row, col);
    QTest::mouseDClick(win(), Qt::LeftButton, Qt::NoModifier, cell(row, col));
    QApplication::processEvents();
  }
  void key(int row, int col, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    grid()->SetCurrentCell(row, col);
    grid()->setFocus();
    QTest::keyClick(grid(), k, mods);
    QApplication::processEvents();
  }
  // Another program copies a text and the watcher ticks.
  void externalCopy(const QString& text) {
    clipboard->SetExternal(text);
    app->Tick();
  }
};

}  // namespace

class TestItemActions : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void keyTable_data();
  void keyTable();
  void dblClickTable_data();
  void dblClickTable();
  void cellUnderThePointer();
  void keysOnTheGrid_data();
  void keysOnTheGrid();
  void doubleClicks();
  void clickOnARowNumber();
  void recallRetriesWhileTheClipboardIsBusy();
  void recalledMarsEntryIsStoredByTheWatcher();
  void slotZeroFollowsTheProgramsOwnTexts();
  void recallOfAHugeEntryIsRefusedWithAMessage();
  void marsFullMessage();
  void marsFullMessageWithANestedTick();
  void messagesBelongToTheMainWindow_data();
  void messagesBelongToTheMainWindow();
  void popupMenuPerColumn();
  void popupMenuWithANestedTick();
  void rightClickMakesTheCellCurrent();
  void deleteClearAndJoinFromTheMenu();
  void dropFromAnotherProgram();
  void dropRefused_data();
  void dropRefused();
  void editorHandoff();
  void editorHandoffFailsCleanly_data();
  void editorHandoffFailsCleanly();
  void editorHandedOverToARunningInstance();
  void editorWaitWithANestedTick();
};

void TestItemActions::initTestCase() {
  QLocale::setDefault(QLocale::c());
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

void TestItemActions::keyTable_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("shift");
  QTest::addColumn<int>("col");
  QTest::addColumn<GridCommand>("command");
  using C = GridCommand;
  QTest::newRow("Delete col 0") << int(Qt::Key_Delete) << 0 << 0 << C::None;
  QTest::newRow("Delete col 1") << int(Qt::Key_Delete) << 0 << 1 << C::DeleteClip;
  QTest::newRow("Backspace+Ctrl col 2") << int(Qt::Key_Backspace) << 2 << 2 << C::DeleteMars;
  QTest::newRow("Enter col 0") << int(Qt::Key_Return) << 0 << 0 << C::None;
  QTest::newRow("Enter+Shift col 1") << int(Qt::Key_Return) << 1 << 1 << C::RecallClip;
  QTest::newRow("keypad Enter col 2") << int(Qt::Key_Enter) << 0 << 2 << C::RecallMars;
  QTest::newRow("Shift+F10") << int(Qt::Key_F10) << 1 << 0 << C::PopupMenu;
  QTest::newRow("Ctrl+Shift+F10") << int(Qt::Key_F10) << 3 << 1 << C::None;
  QTest::newRow("menu key, any modifiers") << int(Qt::Key_Menu) << 4 << 2 << C::PopupMenu;
  QTest::newRow("Ctrl+E col 0") << int(Qt::Key_E) << 2 << 0 << C::PasteIntoEditor;
  QTest::newRow("Ctrl+Alt+E") << int(Qt::Key_E) << 6 << 1 << C::None;
  QTest::newRow("Ctrl+M col 1") << int(Qt::Key_M) << 2 << 1 << C::CopyToMars;
  QTest::newRow("Ctrl+M col 0") << int(Qt::Key_M) << 2 << 0 << C::None;
  QTest::newRow("Ctrl+M col 2") << int(Qt::Key_M) << 2 << 2 << C::None;
  QTest::newRow("Ctrl+V col 2") << int(Qt::Key_V) << 2 << 2 << C::PasteIntoMars;
  QTest::newRow("Ctrl+V col 1") << int(Qt::Key_V) << 2 << 1 << C::None;
  QTest::newRow("V alone col 2") << int(Qt::Key_V) << 0 << 2 << C::None;
}

void TestItemActions::keyTable() {
  QFETCH(int, key);
  QFETCH(int, shift);
  QFETCH(int, col);
  QFETCH(GridCommand, command);
  QCOMPARE(GridKeyCommand(key, shift, col), command);
}

void TestItemActions::dblClickTable_data() {
  QTest::addColumn<int>("col");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("listMode");
  QTest::addColumn<GridCommand>("command");
  using C = GridCommand;
  for (int mode = 1; mode <= 3; ++mode) {
    const QByteArray m = " mode " + QByteArray::number(mode);
    QTest::newRow("header 0" + m) << 0 << 0 << mode << C::ShowBothLists;
    QTest::newRow("header 1" + m) << 1 << 0 << mode << C::ShowClipList;
    QTest::newRow("header 2" + m) << 2 << 0 << mode << C::ShowMarsList;
    QTest::newRow("entry 1" + m) << 1 << 4 << mode << C::RecallClip;
    QTest::newRow("entry 2" + m) << 2 << 4 << mode << C::RecallMars;
  }
  QTest::newRow("number, mode 1") << 0 << 4 << 1 << C::CopyToMarsStayInClip;
  QTest::newRow("number, mode 2") << 0 << 4 << 2 << C::RecallMarsInMarsColumn;
  QTest::newRow("number, mode 3") << 0 << 4 << 3 << C::CopyToMars;
}

void TestItemActions::dblClickTable() {
  QFETCH(int, col);
  QFETCH(int, row);
  QFETCH(int, listMode);
  QFETCH(GridCommand, command);
  QCOMPARE(GridDblClickCommand(col, row, listMode), command);
}

void TestItemActions::cellUnderThePointer() {
  // The drop finds its cell by the grid's measures; the grid's own mouse routing must agree.
  Fixture f;
  for (const QPoint rc : {QPoint(0, 0), QPoint(3, 1), QPoint(6, 2), QPoint(1, 0), QPoint(0, 2)}) {
    const QPoint at = f.cell(rc.x(), rc.y());
    QTest::mouseMove(f.win(), at);
    QTest::mousePress(f.win(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(f.win(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(QPoint(f.grid()->MouseRow(), f.grid()->MouseCol()), rc);
    QCOMPARE(f.actions()->CellAt(at), QPoint(rc.y(), rc.x()));
  }
  QCOMPARE(f.actions()->CellAt(QPoint(2, 2)), QPoint(-1, -1));  // over Text1
  // With the history alone, the scroll bar beside it is no pouch cell.
  f.w->ShowClipList();
  const Grid& g = *f.grid();
  const QPoint beyond = g.pos() + QPoint(g.width() - 3, f.cell(3, 1).y() - g.y());
  QCOMPARE(f.actions()->CellAt(beyond).x(), -1);
}

void TestItemActions::keysOnTheGrid_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("col");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("mods");
  QTest::addColumn<QString>("clipRows");
  QTest::addColumn<QString>("marsRows");
  QTest::addColumn<QString>("clipboard");

  const QString clip = QStringLiteral("c1 c2 c3 c4 c5 c6 - - - -");
  const QString mars = QStringLiteral("m1 m2 m3 m4 m5 m6 - - - -");
  const int ctrl = int(Qt::ControlModifier);
  QTest::newRow("Delete row 3 of the history") << 3 << 1 << int(Qt::Key_Delete) << 0
                                               << QStringLiteral("c1 c2 c4 c5 c6 - - - - -") << mars << "c1";
  QTest::newRow("Backspace on a pouch entry") << 3 << 2 << int(Qt::Key_Backspace) << 0 << clip
                                              << QStringLiteral("m1 m2 - m4 m5 m6 - - - -") << "c1";
  QTest::newRow("Delete on a row number") << 3 << 0 << int(Qt::Key_Delete) << 0 << clip << mars << "c1";
  QTest::newRow("Delete on the header") << 0 << 1 << int(Qt::Key_Delete) << 0 << clip << mars << "c1";
  QTest::newRow("Enter recalls") << 4 << 1 << int(Qt::Key_Return) << 0 << clip << mars << "c4";
  QTest::newRow("Enter on a row number") << 4 << 0 << int(Qt::Key_Return) << 0 << clip << mars << "c1";
  QTest::newRow("Enter on the header") << 0 << 2 << int(Qt::Key_Return) << 0 << clip << mars << "c1";
  QTest::newRow("Ctrl+M copies into the first hole") << 2 << 1 << int(Qt::Key_M) << ctrl << clip
                                                     << QStringLiteral("m1 m2 m3 m4 m5 m6 c2 - - -") << "c1";
  QTest::newRow("Ctrl+M in the pouch") << 2 << 2 << int(Qt::Key_M) << ctrl << clip << mars << "c1";
  QTest::newRow("Ctrl+V pastes before the row") << 3 << 2 << int(Qt::Key_V) << ctrl << clip
                                                << QStringLiteral("m1 m2 c1 m3 m4 m5 m6 - - -") << "c1";
  QTest::newRow("Ctrl+V on the header inserts at row 1") << 0 << 2 << int(Qt::Key_V) << ctrl << clip
                                                         << QStringLiteral("c1 m1 m2 m3 m4 m5 m6 - - -") << "c1";
  QTest::newRow("Ctrl+V in the history") << 3 << 1 << int(Qt::Key_V) << ctrl << clip << mars << "c1";
}

void TestItemActions::keysOnTheGrid() {
  QFETCH(int, row);
  QFETCH(int, col);
  QFETCH(int, key);
  QFETCH(int, mods);
  QFETCH(QString, clipRows);
  QFETCH(QString, marsRows);
  QFETCH(QString, clipboard);
  Fixture f;
  f.key(row, col, Qt::Key(key), Qt::KeyboardModifiers(mods));
  QCOMPARE(f.clipRows(), clipRows);
  QCOMPARE(f.marsRows(), marsRows);
  QCOMPARE(f.clipboard->text, clipboard);
  QVERIFY(f.warnings.isEmpty());
  // The cells show what the files hold.
  QCOMPARE(f.grid()->TextMatrix(3, 1), QStringLiteral(" ") + f.clip(3));
  QCOMPARE(f.grid()->TextMatrix(3, 2), f.mars(3).isEmpty() ? QString() : QStringLiteral(" ") + f.mars(3));
}

void TestItemActions::doubleClicks() {
  Fixture f;
  HistoryState& h = f.app->history;
  f.doubleClick(0, 1);
  QCOMPARE(f.app->main.ListMode, 1);
  f.doubleClick(0, 0);
  QCOMPARE(f.app->main.ListMode, 3);
  QCOMPARE(f.clipboard->puts, 0);

  // An entry of the history: on the clipboard, handled, shown.
  f.doubleClick(3, 1);
  QCOMPARE(f.clipboard->text, QStringLiteral("c3"));
  QCOMPARE(h.ClipRow, 3);
  QCOMPARE(h.LastClipText, QStringLiteral("c3"));
  QCOMPARE(f.w->Text1()->toPlainText(), QStringLiteral("c3"));
  f.app->Tick();
  QCOMPARE(f.clipRows(), QStringLiteral("c1 c2 c3 c4 c5 c6 - - - -"));

  // An empty entry empties the clipboard and Text1.
  f.doubleClick(8, 1);
  QCOMPARE(f.clipboard->text, QString());
  QCOMPARE(f.w->Text1()->toPlainText(), QString());

  // A row number in mode 1 copies that row into the pouch and stays in the history.
  f.w->ShowClipList();
  f.doubleClick(5, 0);
  QCOMPARE(f.mars(7), QStringLiteral("c5"));
  QCOMPARE(f.grid()->Row(), 5);
  QCOMPARE(f.grid()->Col(), 1);
  // In mode 2 it recalls the pouch entry and moves to the pouch.
  f.w->ShowMarsList();
  f.doubleClick(2, 0);
  QCOMPARE(f.clipboard->text, QStringLiteral("m2"));
  QCOMPARE(h.MarsRow, 2);
  QCOMPARE(f.grid()->Col(), 2);
}

void TestItemActions::clickOnARowNumber() {
  Fixture f;
  for (const int mode : {1, 2, 3}) {
    f.w->ShowListMode(mode);
    f.press(4, 0);
    QCOMPARE(f.grid()->Row(), 4);
    QCOMPARE(f.grid()->Col(), mode == 2 ? 2 : 1);
  }
}

void TestItemActions::recallRetriesWhileTheClipboardIsBusy() {
  Fixture f;
  f.clipboard->nextStatuses = {Clipboard::Status::Busy, Clipboard::Status::Busy};
  f.key(4, 1, Qt::Key_Return);
  QCOMPARE(f.clipboard->puts, 3);
  QCOMPARE(f.clipboard->putTexts, QStringList{QStringLiteral("c4")});
  QCOMPARE(f.app->history.LastClipText, QStringLiteral("c4"));
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestItemActions::recalledMarsEntryIsStoredByTheWatcher() {
  Fixture f;
  f.key(3, 2, Qt::Key_Return);
  QCOMPARE(f.clipboard->text, QStringLiteral("m3"));
  QCOMPARE(f.app->history.MarsRow, 3);
  QCOMPARE(f.app->history.LastClipText, QStringLiteral("c1"));
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("m3"));
  QCOMPARE(f.clip(2), QStringLiteral("c1"));
}

void TestItemActions::slotZeroFollowsTheProgramsOwnTexts() {
  Fixture f;
  HistoryState& h = f.app->history;
  const auto slot0 = [&f] { return f.clip(0); };

  // A recalled history entry: slot 0 holds it, and Ctrl+V in the pouch inserts it.
  f.key(3, 1, Qt::Key_Return);
  QCOMPARE(f.clipboard->text, QStringLiteral("c3"));
  QCOMPARE(slot0(), QStringLiteral("c3"));
  f.app->Tick();
  QCOMPARE(slot0(), QStringLiteral("c3"));
  f.key(1, 2, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(f.marsRows(), QStringLiteral("c3 m1 m2 m3 m4 m5 m6 - - -"));

  // A recalled pouch entry, and the paste before the watcher has stored it: the
  // paste finds it in the pouch, and the watcher still stores it.
  f.key(4, 2, Qt::Key_Return);
  QCOMPARE(slot0(), QStringLiteral("m3"));
  f.key(7, 2, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(QPoint(f.grid()->Row(), f.grid()->Col()), QPoint(4, 2));
  QCOMPARE(f.marsRows(), QStringLiteral("c3 m1 m2 m3 m4 m5 m6 - - -"));
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("m3"));

  // The join, at once; then "Cancella Clipboard": the empty entry.
  f.item("MnuUnisci")->trigger();
  QCOMPARE(slot0(), f.clipboard->text);
  QCOMPARE(slot0(), QStringLiteral("m3\nc1\nc2\nc3\nc4\nc5\nc6"));
  f.item("MnuCancClip")->trigger();
  QCOMPARE(f.clipboard->text, QString());
  QCOMPARE(SlotIsEmpty(h.ClipFiles[0]), true);
}

void TestItemActions::recallOfAHugeEntryIsRefusedWithAMessage() {
  Fixture f;
  HistoryState& h = f.app->history;
  {
    QFile huge(h.ClipFiles[4]);  // sparse: costs nothing on disk
    QVERIFY(huge.open(QIODevice::ReadWrite) && huge.resize(int64_t{3} << 30));
  }
  const int clipRow = h.ClipRow;
  const QString text1 = f.w->Text1()->toPlainText();

  f.key(4, 1, Qt::Key_Return);
  QCOMPARE(f.warnings.size(), 1);
  QVERIFY2(f.warnings[0].startsWith(kTooLargeTitle + QLatin1Char('|')), qPrintable(f.warnings[0]));
  QVERIFY2(f.warnings[0].contains(QStringLiteral("(3,0 GiB)")), qPrintable(f.warnings[0]));
  // Binary units by their own names, the limit's as well: 140,000,000 bytes are 133.5 MiB.
  const QString told = TooLargeText(140000000, QStringLiteral("/d/Testo 4.tox"));
  QVERIFY2(told.contains(QStringLiteral("(133,5 MiB)")), qPrintable(told));
  QVERIFY2(told.contains(QStringLiteral("il limite \u00E8 128,0 MiB.")), qPrintable(told));
  QVERIFY2(f.warnings[0].contains(QDir::toNativeSeparators(h.ClipFiles[4])), qPrintable(f.warnings[0]));
  QCOMPARE(f.clipboard->puts, 0);
  QCOMPARE(f.clipboard->text, QStringLiteral("c1"));
  QCOMPARE(h.ClipRow, clipRow);
  QCOMPARE(f.w->Text1()->toPlainText(), text1);
  QCOMPARE(QApplication::overrideCursor(), nullptr);

  // The hand-off to the editor is told the same and types nothing: the clipboard
  // still holds an older text.
  f.key(4, 1, Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(f.warnings.size(), 2);
  QCOMPARE(f.editor->pastes, 0);
  QCOMPARE(f.clipboard->text, QStringLiteral("c1"));

  // The watcher runs on, and the entry stays where it was.
  f.externalCopy(QStringLiteral("nuovo"));
  QCOMPARE(f.clip(1), QStringLiteral("nuovo"));
  QCOMPARE(SlotFileSize(h.ClipFiles[5]), std::optional<int64_t>(int64_t{3} << 30));
}

void TestItemActions::marsFullMessage() {
  Fixture f;
  HistoryState& h = f.app->history;
  for (int n = 7; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles[n], QStringLiteral("m%1").arg(n)));
  const QString before = f.marsRows();
  f.key(2, 1, Qt::Key_M, Qt::ControlModifier);
  const QString expected = QStringLiteral("Avviso di marsupio pieno|Il marsupio \u00E8 pieno.\rNon \u00E8 possibile "
                                          "inserire altre righe.\rE' tempo di pulizie.");
  QCOMPARE(f.warnings, QStringList{expected});
  QCOMPARE(f.marsRows(), before);
  QCOMPARE(f.grid()->Col(), 1);  // the copy leaves the history current

  f.key(2, 2, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(f.warnings.size(), 2);
  QCOMPARE(f.marsRows(), before);
  // An equal text already there is selected without a word.
  QVERIFY(WriteSlot(h.MarsFiles[9], QStringLiteral("c2")));
  f.key(2, 1, Qt::Key_M, Qt::ControlModifier);
  QCOMPARE(f.warnings.size(), 2);
  QCOMPARE(QPoint(f.grid()->Row(), f.grid()->Col()), QPoint(9, 2));
}

void TestItemActions::marsFullMessageWithANestedTick() {
  Fixture f;
  HistoryState& h = f.app->history;
  for (int n = 7; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles[n], QStringLiteral("m%1").arg(n)));
  const QString pouch = f.marsRows();
  // While the message is open, another program copies a text and the watcher ticks.
  f.onWarning = [&] { f.externalCopy(QStringLiteral("nuovo")); };
  f.key(3, 2, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(f.warnings.size(), 1);
  QCOMPARE(f.marsRows(), pouch);
  QCOMPARE(f.clipRows(), QStringLiteral("nuovo c1 c2 c3 c4 c5 c6 - - -"));
  // The paste ends with the clipboard's text as handled: the next tick stores nothing more.
  QCOMPARE(h.LastClipText, QStringLiteral("nuovo"));
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("nuovo"));
  QCOMPARE(f.clip(2), QStringLiteral("c1"));
}

void TestItemActions::messagesBelongToTheMainWindow_data() {
  QTest::addColumn<QString>("message");
  QTest::newRow("pouch full") << kMarsFullTitle;
  QTest::newRow("entry too large") << kTooLargeTitle;
}

// The program's own message boxes open over the main window, which may stay on
// top of every other window: they belong to it.
void TestItemActions::messagesBelongToTheMainWindow() {
  QFETCH(QString, message);
  Fixture f(Fixture::Warnings::Shown);
  HistoryState& h = f.app->history;
  QString title;
  QWidget* parent = nullptr;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      parent = box->parentWidget();
      box->done(QMessageBox::Ok);
    }
  });
  answer.start(10);
  if (message == kMarsFullTitle) {
    for (int n = 7; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles[n], QStringLiteral("m%1").arg(n)));
    f.key(2, 1, Qt::Key_M, Qt::ControlModifier);
  } else {
    QFile huge(h.ClipFiles[4]);  // sparse: costs nothing on disk
    QVERIFY(huge.open(QIODevice::ReadWrite) && huge.resize(int64_t{3} << 30));
    huge.close();
    f.key(4, 1, Qt::Key_Return);
  }
  answer.stop();
  QCOMPARE(title, message);
  QCOMPARE(parent, static_cast<QWidget*>(f.w.data()));
}

void TestItemActions::popupMenuPerColumn() {
  Fixture f;
  QStringList shown;
  f.w->SetMenuPopper([&](QMenu*) {
    for (QAction* a : {f.item("MnuIncolla"), f.item("MnuMarsupio"), f.item("MnuUnisci")}) {
      if (a->isVisible()) shown << a->objectName();
    }
    shown << QStringLiteral("|");
  });
  f.press(2, 2, Qt::RightButton);
  f.press(2, 1, Qt::RightButton);
  f.key(2, 0, Qt::Key_Menu);
  f.key(2, 2, Qt::Key_F10, Qt::ShiftModifier);
  QCOMPARE(shown.join(QLatin1Char(' ')),
           QStringLiteral("MnuIncolla | MnuMarsupio MnuUnisci | MnuMarsupio MnuUnisci | MnuIncolla |"));
  // The default-position item reflects the window against the stored default.
  f.app->main.DefaultLeft = f.w->OuterGeometryTwips().left + 15;
  f.press(2, 1, Qt::RightButton);
  QVERIFY(f.w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled());
}

void TestItemActions::popupMenuWithANestedTick() {
  Fixture f;
  // While the menu is open a tick stores a new text, moving every entry down a
  // row; the chosen delete then acts on the row current when it runs.
  f.w->SetMenuPopper([&](QMenu*) {
    f.externalCopy(QStringLiteral("nuovo"));
    f.item("MnuCancVoce1")->trigger();
  });
  f.press(3, 1, Qt::RightButton);
  QCOMPARE(f.clipRows(), QStringLiteral("c1 c2 c3 c4 c5 c6 - - - -"));
  QCOMPARE(f.app->history.ClipRow, 1);
  QCOMPARE(f.clipboard->text, QString());
}

// The menu of a right click acts on the entry under the pointer, in either list;
// on a row number or the header the current cell moves as before.
void TestItemActions::rightClickMakesTheCellCurrent() {
  Fixture f;
  QPoint atMenu;
  f.w->SetMenuPopper([&](QMenu*) {
    atMenu = QPoint(f.grid()->Row(), f.grid()->Col());
    f.item("MnuCancVoce1")->trigger();
  });
  f.grid()->SetCurrentCell(2, 1);
  f.press(4, 2, Qt::RightButton);
  QCOMPARE(atMenu, QPoint(4, 2));
  QCOMPARE(f.marsRows(), QStringLiteral("m1 m2 m3 - m5 m6 - - - -"));
  QCOMPARE(f.clipRows(), QStringLiteral("c1 c2 c3 c4 c5 c6 - - - -"));

  f.press(5, 1, Qt::RightButton);
  QCOMPARE(atMenu, QPoint(5, 1));
  QCOMPARE(f.clipRows(), QStringLiteral("c1 c2 c3 c4 c6 - - - - -"));

  f.w->SetMenuPopper([&](QMenu*) { atMenu = QPoint(f.grid()->Row(), f.grid()->Col()); });
  f.grid()->SetCurrentCell(2, 1);
  f.press(6, 0, Qt::RightButton);
  QCOMPARE(QPoint(f.grid()->Row(), f.grid()->Col()), QPoint(2, 0));
}

void TestItemActions::deleteClearAndJoinFromTheMenu() {
  Fixture f;
  HistoryState& h = f.app->history;
  Grid& g = *f.grid();

  // Clear the clipboard: Text1 empties, the history and LastClipText stay.
  f.item("MnuCancClip")->trigger();
  QCOMPARE(f.clipboard->text, QString());
  QCOMPARE(f.w->Text1()->toPlainText(), QString());
  QCOMPARE(h.LastClipText, QStringLiteral("c1"));
  QCOMPARE(f.clip(1), QStringLiteral("c1"));

  // Join: the entries down to the first empty one, stored by the next tick.
  f.item("MnuUnisci")->trigger();
  QCOMPARE(f.clipboard->text, QStringLiteral("c1\nc2\nc3\nc4\nc5\nc6"));
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("c1\nc2\nc3\nc4\nc5\nc6"));
  QCOMPARE(f.clip(2), QStringLiteral("c1"));

  // "Cancella tutto" on a row number does nothing; on the pouch it empties the pouch.
  g.SetCurrentCell(2, 0);
  f.item("MnuCancTutto")->trigger();
  QCOMPARE(f.marsRows(), QStringLiteral("m1 m2 m3 m4 m5 m6 - - - -"));
  g.SetCurrentCell(2, 2);
  f.item("MnuCancTutto")->trigger();
  QCOMPARE(f.marsRows(), QStringLiteral("- - - - - - - - - -"));
  QCOMPARE(g.TextMatrix(2, 2), QString());

  // Deleting the clipboard's own entry empties the clipboard; ClipRow keeps its number.
  g.SetCurrentCell(1, 1);
  f.item("MnuCancVoce1")->trigger();
  QCOMPARE(f.clipboard->text, QString());
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(f.clip(1), QStringLiteral("c1"));
  QCOMPARE(g.TextMatrix(1, 1), QStringLiteral(" c1"));

  // On the history it empties every slot; the clipboard's text comes back at the next tick.
  f.clipboard->SetExternal(QStringLiteral("ancora"));
  g.SetCurrentCell(2, 1);
  f.item("MnuCancTutto")->trigger();
  QCOMPARE(f.clipRows(), QStringLiteral("- - - - - - - - - -"));
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("ancora"));
  QCOMPARE(f.clip(2), QString());
}

namespace {

// Sends another program's drag over the window as Qt's window hands it on: at
// each point of the path the widget under the pointer that takes drops gets
// the move, after a leave to the one before and an enter of its own; then the
// drop goes to the last of them, when its answer allowed one.
Qt::DropAction DragAndDrop(Fixture& f, const QMimeData& data, const QList<QPoint>& path, bool drop = true) {
  QPointer<QWidget> target;
  QPoint local;
  bool allowed = false;
  for (const QPoint& at : path) {
    QWidget* under = f.w->childAt(at);
    while (under && !under->acceptDrops()) under = under->parentWidget();
    if (!under) under = f.w;
    local = under->mapFrom(f.w.data(), at);
    if (under != target) {
      if (target) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
      }
      target = under;
      QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
    }
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    allowed = move.isAccepted();
  }
  if (!allowed || !drop || !target) return Qt::IgnoreAction;
  QDropEvent dropEvent(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &dropEvent);
  return dropEvent.isAccepted() ? dropEvent.dropAction() : Qt::IgnoreAction;
}

Qt::DropAction DragAndDrop(Fixture& f, const QMimeData& data, QPoint at, bool drop = true) {
  return DragAndDrop(f, data, QList<QPoint>{at}, drop);
}

}  // namespace

void TestItemActions::dropFromAnotherProgram() {
  Fixture f;
  HistoryState& h = f.app->history;
  h.MarsRow = 5;
  // The grid's own parts take no drops: a drag over it reaches the window's handler.
  QWidget* under = f.w->childAt(f.cell(3, 2));
  while (under && !under->acceptDrops()) under = under->parentWidget();
  QCOMPARE(under, static_cast<QWidget*>(f.w.data()));

  QMimeData data;
  data.setText(QStringLiteral("da fuori"));
  QCOMPARE(DragAndDrop(f, data, f.cell(3, 2), false), Qt::IgnoreAction);
  QVERIFY(f.w->PartsForTest().Frame3->isVisible());
  const int barTop = f.w->PartsForTest().Frame3->y();
  QVERIFY(barTop <= f.cell(3, 2).y() && barTop >= f.cell(2, 2).y());

  QCOMPARE(DragAndDrop(f, data, f.cell(3, 2)), Qt::CopyAction);
  QCOMPARE(f.marsRows(), QStringLiteral("m1 m2 da fuori m3 m4 m5 m6 - - -"));
  QCOMPARE(h.MarsRow, 6);  // m5 moved down a row
  QCOMPARE(QPoint(f.grid()->Row(), f.grid()->Col()), QPoint(3, 2));
  QCOMPARE(f.clipboard->puts, 0);

  // The same text again is only selected; a header drop inserts at row 1.
  f.grid()->SetCurrentCell(1, 1);
  QCOMPARE(DragAndDrop(f, data, f.cell(6, 2)), Qt::CopyAction);
  QCOMPARE(QPoint(f.grid()->Row(), f.grid()->Col()), QPoint(3, 2));
  data.setText(QStringLiteral("in cima"));
  QCOMPARE(DragAndDrop(f, data, f.cell(0, 2)), Qt::CopyAction);
  QCOMPARE(f.mars(1), QStringLiteral("in cima"));
  QCOMPARE(f.mars(2), QStringLiteral("m1"));

  // The pointer moves on onto the bar that marks row 3's upper border, where it
  // rests when it comes down onto the row: the bar stays, and a release there
  // inserts where it shows.
  data.setText(QStringLiteral("sul bordo"));
  const Grid& g = *f.grid();
  const int barMiddle = g.RowHeight(0) + (3 - g.TopRow()) * g.RowHeight(1) + 40;
  const QPoint onBar(f.cell(3, 2).x(), g.y() + layout::TwipsToPixels(barMiddle, g.Dpi()));
  const QList<QPoint> path{f.cell(3, 2), onBar};
  DragAndDrop(f, data, path, false);
  QVERIFY(f.w->PartsForTest().Frame3->isVisible());
  QVERIFY(f.w->PartsForTest().Frame3->geometry().contains(onBar));
  QCOMPARE(DragAndDrop(f, data, path), Qt::CopyAction);
  QCOMPARE(f.mars(3), QStringLiteral("sul bordo"));
}

void TestItemActions::dropRefused_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("col");
  QTest::addColumn<bool>("withText");
  QTest::addColumn<bool>("full");
  QTest::addColumn<int>("warnings");
  QTest::newRow("over the history") << 3 << 1 << true << false << 0;
  QTest::newRow("over a row number") << 3 << 0 << true << false << 0;
  QTest::newRow("no text offered") << 3 << 2 << false << false << 0;
  QTest::newRow("pouch full") << 3 << 2 << true << true << 1;
}

void TestItemActions::dropRefused() {
  QFETCH(int, row);
  QFETCH(int, col);
  QFETCH(bool, withText);
  QFETCH(bool, full);
  QFETCH(int, warnings);
  Fixture f;
  if (full) {
    for (int n = 7; n <= 10; ++n) QVERIFY(WriteSlot(f.app->history.MarsFiles[n], QStringLiteral("m%1").arg(n)));
  }
  const QString pouch = f.marsRows();
  QMimeData data;
  if (withText) {
    data.setText(QStringLiteral("rifiutato"));
  } else {
    data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
  }
  DragAndDrop(f, data, f.cell(row, col));
  if (!full) QVERIFY(f.w->PartsForTest().Frame3->isHidden());
  QCOMPARE(f.marsRows(), pouch);
  QCOMPARE(f.warnings.size(), warnings);
}

void TestItemActions::editorHandoff() {
  Fixture f;
  fake::FakeEditorHandoff& ed = *f.editor;
  ed.windowAfterPolls = 3;
  ed.heldModifierPolls = 2;
  const auto mainId = QString::number(f.w->winId());

  // The first hand-off starts the editor, waits for its window and pastes there.
  f.key(4, 1, Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(ed.steps, QStringList({"start featherpad", "activate 7", "paste 7", "activate " + mainId}));
  QCOMPARE(f.clipboard->text, QStringLiteral("c4"));
  QCOMPARE(f.app->history.ClipRow, 4);
  QCOMPARE(f.app->shell.EditorTask, EditorHandoff::Pid(100));
  QVERIFY(f.waitPasses >= 5);
  QCOMPARE(QApplication::overrideCursor(), nullptr);

  // The second reuses it; a pouch entry is left for the watcher to store.
  ed.steps.clear();
  f.grid()->SetCurrentCell(2, 2);
  f.item("MnuEditor")->trigger();
  QCOMPARE(ed.steps, QStringList({"activate 7", "paste 7", "activate " + mainId}));
  QCOMPARE(f.clipboard->text, QStringLiteral("m2"));
  QCOMPARE(ed.starts, 1);

  // With a row number current the clipboard keeps its text.
  f.grid()->SetCurrentCell(5, 0);
  const int puts = f.clipboard->puts;
  f.item("MnuEditor")->trigger();
  QCOMPARE(f.clipboard->puts, puts);
  QCOMPARE(ed.pastes, 3);

  // Once the user has closed it, the next hand-off starts a new one.
  ed.CloseEditor();
  f.item("MnuEditor")->trigger();
  QCOMPARE(ed.starts, 2);
  QCOMPARE(f.app->shell.EditorTask, EditorHandoff::Pid(101));
  QCOMPARE(ed.pastes, 4);
}

void TestItemActions::editorHandoffFailsCleanly_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<int>("maxPasses");  // every wait is bounded
  QTest::newRow("editor cannot be started") << "start" << 2500;
  QTest::newRow("editor never shows a window") << "window" << 2500;
  // Nothing left to wait for once the process has gone and its program shows no window.
  QTest::newRow("editor ends at once without a window") << "ends" << 150;
  QTest::newRow("window manager refuses to activate") << "activate" << 2500;
  QTest::newRow("user keeps holding a modifier") << "modifier" << 2500;
}

void TestItemActions::editorHandoffFailsCleanly() {
  QFETCH(QString, failure);
  QFETCH(int, maxPasses);
  Fixture f;
  fake::FakeEditorHandoff& ed = *f.editor;
  ed.startWorks = failure != QLatin1String("start");
  ed.quitsAtOnce = failure == QLatin1String("ends");
  ed.windowAfterPolls = failure == QLatin1String("window") ? 1 << 20 : 0;
  ed.activateWorks = failure != QLatin1String("activate");
  ed.heldModifierPolls = failure == QLatin1String("modifier") ? 1 << 20 : 0;
  f.grid()->SetCurrentCell(3, 1);
  f.item("MnuEditor")->trigger();
  // No keystroke anywhere; the entry is on the clipboard to paste by hand.
  QCOMPARE(ed.pastes, 0);
  QVERIFY(!ed.steps.join(QLatin1Char(' ')).contains(QLatin1String("paste")));
  QCOMPARE(f.clipboard->text, QStringLiteral("c3"));
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QVERIFY2(f.waitPasses <= maxPasses, qPrintable(QString::number(f.waitPasses)));
}

void TestItemActions::editorHandedOverToARunningInstance() {
  Fixture f;
  fake::FakeEditorHandoff& ed = *f.editor;
  ed.quitsAtOnce = true;
  ed.programWindow = fake::FakeEditorHandoff::kEditorWindow;
  f.grid()->SetCurrentCell(2, 1);
  f.item("MnuEditor")->trigger();
  QCOMPARE(ed.pastes, 1);
  QCOMPARE(f.app->shell.EditorTask, EditorHandoff::Pid(0));
  // Its window is used again while it shows, without another start.
  f.item("MnuEditor")->trigger();
  QCOMPARE(ed.starts, 1);
  QCOMPARE(ed.pastes, 2);
  // Gone: a new start.
  ed.programWindow = 0;
  f.item("MnuEditor")->trigger();
  QCOMPARE(ed.starts, 2);
  QCOMPARE(ed.pastes, 2);
}

void TestItemActions::editorWaitWithANestedTick() {
  Fixture f;
  f.editor->windowAfterPolls = 2;
  f.grid()->SetCurrentCell(3, 1);
  // While the hand-off waits for the editor, another program copies a text: the
  // tick stores it and every entry moves down a row.
  f.onWaitPass = [&] { f.externalCopy(QStringLiteral("nuovo")); };
  f.item("MnuEditor")->trigger();
  QCOMPARE(f.clip(1), QStringLiteral("nuovo"));
  // The recall reads the current row when it runs: the entry there now is pasted, and stays put.
  QCOMPARE(f.clipboard->text, f.clip(f.grid()->Row()));
  QCOMPARE(f.app->history.LastClipText, f.clipboard->text);
  f.app->Tick();
  QCOMPARE(f.clipRows(), QStringLiteral("nuovo c1 c2 c3 c4 c5 c6 - - -"));
  QCOMPARE(f.editor->pastes, 1);
}

QTEST_MAIN(TestItemActions)
#include "tst_itemactions.moc"
