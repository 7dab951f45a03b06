// Text1's edit mode and the grid's drag and drop, driven through the main
// window's own input with fake desktop facilities on a temporary folder.

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include "actions/GridDrag.h"
#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/Colours.h"
#include "ui/main/Grid.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

namespace {

// Row n of either list holds "cN" / "mN"; row 1 of the history is the clipboard text.
struct Fixture : fake::TestApp {
  // Held as a QPointer, so it turns null if the window is destroyed instead of dangling; the
  // helpers below all dereference it without a check.
  QPointer<Tessaloro> w;

  explicit Fixture(const QString& current = QStringLiteral("c1")) {
    QStringList clip = fake::Numbered(QStringLiteral("c"), 6);
    clip[0] = current;
    // `current` replaces entry 1 of the six numbered history texts and is also passed as the
    // current text, so the history reads current, c2 … c6 and the pouch m1 … m6.
    fake::AppSetup{.clip = clip, .mars = fake::Numbered(QStringLiteral("m"), 6), .current = current}.Into(*this);
    w = app->MainWindow();
    w->show();
    // Every test sends its mouse and key events to the window handle, so the window must be
    // exposed and active before the first one.
    Must(QTest::qWaitForWindowExposed(w), "window exposed");
    w->activateWindow();
    Must(QTest::qWaitForWindowActive(w), "window active");
  }

  Grid* grid() const { return w->MSFlexGrid1(); }
  QWindow* win() const { return w->windowHandle(); }
  // Reads history slot n from disk, not from the grid. An unreadable slot gives "-", which keeps
  // it apart from an empty slot.
  QString clip(int n) const { return ReadSlot(app->history.ClipFiles[n]).value_or(QStringLiteral("-")); }
  QString mars(int n) const { return ReadSlot(app->history.MarsFiles[n]).value_or(QStringLiteral("-")); }

  // Centre of a grid cell, in window coordinates.
  QPoint cell(int row, int col) const {
    // QTest mouse events on a QWindow take window coordinates, so the cell's centre is mapped up
    // from the grid.
    return grid()->mapTo(w.data(), grid()->CellRect(row, col).center());
  }
  QPoint text1At(int x, int y) const { return w->Text1()->mapTo(w.data(), QPoint(x, y)); }

  void click(QPoint p) {
    QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, p);
    QApplication::processEvents();
  }
  // Press, `moves` moves towards `to`, release there.
  void drag(QPoint from, QPoint to, int moves) {
    QTest::mousePress(win(), Qt::LeftButton, Qt::NoModifier, from);
    // Move i goes to from + (to − from)·i/moves, so the last move lands exactly on `to`. For
    // example, six moves from y 0 to y 60 pass 10, 20 … 60. In dragMoves five moves leave the rows
    // as they were while six move them, so the number of moves matters, not only the end point.
    for (int i = 1; i <= moves; ++i) QTest::mouseMove(win(), from + (to - from) * i / moves);
    QTest::mouseRelease(win(), Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
  }
};

// Text1's Base colour shows which mode it is in: EdBackColor while editing, NormBackColor
// otherwise.
QColor Base(const QPlainTextEdit* t) { return t->palette().color(QPalette::Base); }

}  // namespace

class TestEditDrag : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void editCommit_data();
  void editCommit();
  void altCKeepsEditModeAndCaptureLeavesText1Alone();
  void longTextKeepsItsTail();
  void ctrlASelectsAll();
  void hoverShowsTheLengthInBold();
  void dragMoves_data();
  void dragMoves();
  void dragFeedback();
  void dragCopiesIntoMars();
  void dropBelowTheLastRow_data();
  void dropBelowTheLastRow();
  void pendingPaste_data();
  void pendingPaste();
};

void TestEditDrag::initTestCase() {
  // Sets the C locale so any number the window formats reads the same on every machine.
  QLocale::setDefault(QLocale::c());
  // Any widget asking for "Comic Sans MS" gets "Comic Neue", where it is installed.
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

void TestEditDrag::editCommit_data() {
  QTest::addColumn<bool>("clickAgain");
  QTest::newRow("typing then leaving stores the text") << false;
  QTest::newRow("a click inside after typing stores nothing") << true;
}

// One click in Text1 enters edit mode and shows Frame2, and leaving Text1 ends it. Leaving after
// typing stores the edit. A second click inside Text1 after typing makes the same exit store
// nothing and puts "c1" back.
void TestEditDrag::editCommit() {
  QFETCH(bool, clickAgain);
  Fixture f;
  QPlainTextEdit* t1 = f.w->Text1();
  const MainState& m = f.app->main;
  f.click(f.text1At(2, 5));
  QVERIFY(m.EditMode);
  QVERIFY(f.w->PartsForTest().Frame2->isVisible());
  QCOMPARE(Base(t1), ColourToQColor(m.EdBackColor));

  t1->moveCursor(QTextCursor::Start);
  // The keys go to whatever widget took focus on the click, not to the window, so they reach the
  // editor itself.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Nuovo "));
  QVERIFY(m.TextChanged);
  if (clickAgain) f.click(f.text1At(2, 5));
  f.click(f.cell(3, 1));  // the grid takes the focus: Text1 is left

  QVERIFY(!m.EditMode);
  QVERIFY(f.w->PartsForTest().Frame2->isHidden());
  QCOMPARE(Base(t1), ColourToQColor(m.NormBackColor));
  if (clickAgain) {
    QCOMPARE(f.clipboard->putTexts, QStringList());
    QCOMPARE(f.clip(1), QStringLiteral("c1"));
    QCOMPARE(t1->toPlainText(), QStringLiteral("c1"));
  } else {
    QCOMPARE(f.clipboard->putTexts, QStringList{QStringLiteral("Nuovo c1")});
    QCOMPARE(f.clip(1), QStringLiteral("Nuovo c1"));
    QCOMPARE(f.clip(2), QStringLiteral("c1"));
    // The stored edit goes on top: "Nuovo c1" in row 1 and the old "c1" pushed to row 2.
    QCOMPARE(f.app->history.ClipRow, 1);
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("Nuovo c1"));
    QCOMPARE(t1->toPlainText(), QStringLiteral("Nuovo c1"));
  }
  QVERIFY(!m.TextChanged);
  // Storing must leave no ".tmp" scratch file behind in the data folder.
  QCOMPARE(QDir(f.app->history.DataDir).entryList({QStringLiteral("*.tmp")}), QStringList());
}

void TestEditDrag::altCKeepsEditModeAndCaptureLeavesText1Alone() {
  Fixture f;
  QPlainTextEdit* t1 = f.w->Text1();
  f.click(f.text1At(2, 5));
  t1->moveCursor(QTextCursor::End);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("+x"));
  // Alt+C puts the edited text on the clipboard and into history row 1, while edit mode and
  // Text1's focus stay.
  QTest::keyClick(f.win(), Qt::Key_C, Qt::AltModifier);
  QCOMPARE(f.clipboard->text, QStringLiteral("c1+x"));
  QCOMPARE(f.clip(1), QStringLiteral("c1+x"));
  QVERIFY(f.app->main.EditMode);
  QVERIFY(t1->hasFocus());

  // A text another program copies now is stored, but Text1 keeps the edit.
  f.clipboard->SetExternal(QStringLiteral("altro"));
  // The watcher's tick stores the external text in row 1, yet Text1 keeps the unfinished "c1+x".
  f.app->Tick();
  QCOMPARE(f.clip(1), QStringLiteral("altro"));
  QCOMPARE(t1->toPlainText(), QStringLiteral("c1+x"));
}

void TestEditDrag::longTextKeepsItsTail() {
  QString text;
  // Builds 4000 runs of ten equal digits ("0000000000", "1111111111" …), 40000 characters in all.
  for (int i = 0; i < 4000; ++i) text += QStringLiteral("%1").arg(i % 10).repeated(10);
  QCOMPARE(text.size(), 40000);
  Fixture f(text);
  QPlainTextEdit* t1 = f.w->Text1();
  // Text1 shows only the first 32000 of the 40000 characters.
  QCOMPARE(t1->toPlainText().size(), 32000);
  f.click(f.text1At(2, 5));
  t1->moveCursor(QTextCursor::Start);
  QTest::keyClick(f.win(), Qt::Key_Delete);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("XY"));
  f.click(f.cell(2, 1));
  const QString expected = QStringLiteral("XY") + text.mid(1);
  QCOMPARE(f.clip(1).size(), expected.size());
  // The edit is applied to the whole text, not only the shown part. Deleting the first character
  // and typing "XY" gives 40001 characters, and the last 8000, which Text1 never showed, come
  // through unchanged.
  QCOMPARE(f.clip(1), expected);
  QCOMPARE(f.clip(1).right(8000), text.right(8000));
  QCOMPARE(t1->toPlainText(), expected.left(32000));
}

void TestEditDrag::ctrlASelectsAll() {
  Fixture f(QStringLiteral("tutto il testo"));
  f.click(f.text1At(2, 5));
  QTest::keyClick(f.win(), Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(f.w->Text1()->textCursor().selectedText(), QStringLiteral("tutto il testo"));
}

void TestEditDrag::hoverShowsTheLengthInBold() {
  Fixture f(QStringLiteral("quarantadue caratteri, o quasi: 42 giusti"));
  Grid* g = f.grid();
  g->SetCurrentCell(4, 1);
  QTest::mouseMove(f.win(), f.text1At(20, 10));
  // The text in fact has 41 characters, and the status bar shows that count.
  QCOMPARE(f.w->StatusText(), QStringLiteral("Caratteri nella clipboard:  41"));
  QVERIFY(f.w->StatusBold());
  // Hovering over Text1 moves the grid's current row from 4 back to the clipboard's row.
  QCOMPARE(g->Row(), 1);  // back to ClipRow

  // Over the grid without a button: the hint of the cell, in regular type.
  QTest::mouseMove(f.win(), f.cell(3, 0));
  QCOMPARE(f.w->StatusText(), QStringLiteral("Doppio click per copiare nel Marsupio"));
  QVERIFY(!f.w->StatusBold());
  QTest::mouseMove(f.win(), f.cell(3, 2));
  QCOMPARE(f.w->StatusText(), QStringLiteral("Doppio click o Invio per copiare"));
}

void TestEditDrag::dragMoves_data() {
  QTest::addColumn<int>("col");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("onto");
  QTest::addColumn<int>("moves");
  QTest::addColumn<QString>("rows");
  QTest::addColumn<int>("currentRow");

  // col 1 is the history and col 2 the pouch. `rows` lists the entries' numbers after the move,
  // top to bottom, and `currentRow` is the grid row afterwards. Entry 5 dropped on row 2 goes
  // above it, so 2, 3 and 4 move down one.
  QTest::newRow("clip 5 onto 2") << 1 << 5 << 2 << 6 << QStringLiteral("1 5 2 3 4 6") << 2;
  // The bar marks the upper border of the target row, and taking entry 2 out first shifts
  // everything below it up one. So a drop on row 6 puts the entry in row 5.
  QTest::newRow("clip 2 onto 6 lands at 5") << 1 << 2 << 6 << 8 << QStringLiteral("1 3 4 5 2 6") << 5;
  // With five moves no drag begins. The press alone makes row 5 current, and no row moves.
  QTest::newRow("five moves move nothing") << 1 << 5 << 2 << 5 << QStringLiteral("1 2 3 4 5 6") << 5;
  QTest::newRow("pouch 4 onto 1") << 2 << 4 << 1 << 6 << QStringLiteral("4 1 2 3 5 6") << 1;
  QTest::newRow("pouch onto its own row") << 2 << 3 << 3 << 9 << QStringLiteral("1 2 3 4 5 6") << 3;
}

void TestEditDrag::dragMoves() {
  QFETCH(int, col);
  QFETCH(int, from);
  QFETCH(int, onto);
  QFETCH(int, moves);
  QFETCH(QString, rows);
  QFETCH(int, currentRow);
  Fixture f;
  f.drag(f.cell(from, col), f.cell(onto, col), moves);

  QStringList got;
  // `mid(1)` drops the "c" or "m" prefix, leaving only the entry's number to compare with `rows`.
  for (int n = 1; n <= 6; ++n) got << (col == 1 ? f.clip(n) : f.mars(n)).mid(1);
  QCOMPARE(got.join(QLatin1Char(' ')), rows);
  QCOMPARE(f.grid()->Row(), currentRow);
  QCOMPARE(f.grid()->TextMatrix(currentRow, col).trimmed(), (col == 1 ? f.clip(currentRow) : f.mars(currentRow)));
  // A drag row of 0 means no drag or drop is pending. Frame3 is the drop bar, hidden again once
  // the drop is done.
  QCOMPARE(f.w->Drag().Row(), 0);
  QVERIFY(f.w->PartsForTest().Frame3->isHidden());
  QCOMPARE(QDir(f.app->history.DataDir).entryList({QStringLiteral("*.tmp")}), QStringList());
}

void TestEditDrag::dragFeedback() {
  Fixture f;
  QWindow* win = f.win();
  QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, f.cell(3, 1));
  // Five one-pixel moves stay below the drag threshold: only the hint shows, and no drop bar
  // appears.
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(win, f.cell(3, 1) + QPoint(i, 0));
  QCOMPARE(f.w->StatusText(), QStringLiteral("Trascina e rilascia per spostare"));
  QVERIFY(f.w->PartsForTest().Frame3->isHidden());
  // Past the threshold: the copy pointer over the pouch and the bar on the row's upper border.
  QTest::mouseMove(win, f.cell(5, 2));
  QCOMPARE(f.w->StatusText(), QStringLiteral("Trascina e rilascia per incollare"));
  QVERIFY(f.w->cursor().shape() == Qt::BitmapCursor);
  QVERIFY(f.w->PartsForTest().Frame3->isVisible());
  QCOMPARE(f.w->PartsForTest().Frame3->y(), f.grid()->mapTo(f.w.data(), f.grid()->CellRect(5, 2).topLeft()).y());
  // Over Text1: the text-drop pointer and its hint.
  QTest::mouseMove(win, f.text1At(30, 10));
  QCOMPARE(f.w->StatusText(), QStringLiteral("Rilascia e click per incollare"));
  // Beyond the window's top: no drop.
  QTest::mouseMove(win, QPoint(30, -40));
  QCOMPARE(f.w->cursor().shape(), Qt::ForbiddenCursor);
  // The release comes back on the source cell after leaving the window. No drop is pending
  // afterwards, and the next move clears the bar and puts back the arrow pointer.
  QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, f.cell(3, 1));
  QCOMPARE(f.w->Drag().Row(), 0);
  QTest::mouseMove(win, f.cell(4, 1));
  QVERIFY(f.w->PartsForTest().Frame3->isHidden());
  QCOMPARE(f.w->cursor().shape(), Qt::ArrowCursor);
}

void TestEditDrag::dragCopiesIntoMars() {
  Fixture f;
  QList<std::pair<int, int>> calls;
  GridDrag* drag = f.w->findChild<GridDrag*>();
  QVERIFY(drag);
  // Replaces the pouch copy with a recorder of (source row, target row), so only the call is
  // checked.
  drag->copyIntoMars = [&](int s, int t) { calls.append({s, t}); };
  // The clipboard text is taken again from slot 0 after the copy.
  f.app->history.ClipText = f.app->history.LastClipText = QStringLiteral("altro");
  f.drag(f.cell(4, 1), f.cell(2, 2), 7);
  QCOMPARE(calls, (QList<std::pair<int, int>>{{4, 2}}));
  QCOMPARE(f.clip(4), QStringLiteral("c4"));  // the history keeps the entry
  QCOMPARE(f.app->history.ClipText, QStringLiteral("c1"));
  QCOMPARE(f.app->history.LastClipText, QStringLiteral("c1"));

  // A pouch entry dropped on the history does nothing.
  calls.clear();
  // A pouch entry dropped on the history calls no copy and leaves both lists as they were.
  f.drag(f.cell(2, 2), f.cell(2, 1), 7);
  QVERIFY(calls.isEmpty());
  QCOMPARE(f.clip(2), QStringLiteral("c2"));
  QCOMPARE(f.mars(2), QStringLiteral("m2"));
}

void TestEditDrag::dropBelowTheLastRow_data() {
  QTest::addColumn<int>("fromCol");
  QTest::addColumn<int>("toCol");
  QTest::addColumn<QString>("rows");
  // Moved down as far as it goes: just above the last row.
  QTest::newRow("history entry") << 1 << 1 << QStringLiteral("c1 c2 c4 c5 c6 - - - c3 -");
  QTest::newRow("pouch entry") << 2 << 2 << QStringLiteral("m1 m2 m4 m5 m6 - - - m3 -");
  // Copied into the pouch at the last row.
  QTest::newRow("history entry into the pouch") << 1 << 2 << QString();
}

// Released in the empty part of the grid under the last of ten rows: that counts
// as the last row, never as the header.
void TestEditDrag::dropBelowTheLastRow() {
  QFETCH(int, fromCol);
  QFETCH(int, toCol);
  QFETCH(QString, rows);
  Fixture f;
  // Height 640 must leave at least 40 px of empty grid under row 10. QTRY waits for the layout to
  // catch up with the resize.
  f.w->resize(f.w->width(), 640);
  const auto lastRowBottom = [&] { return f.grid()->CellRect(10, toCol).bottom(); };
  QTRY_VERIFY(f.grid()->CellRect(10, toCol).isValid() && lastRowBottom() + 40 < f.grid()->height());
  QList<std::pair<int, int>> calls;
  f.w->findChild<GridDrag*>()->copyIntoMars = [&](int s, int t) { calls.append({s, t}); };

  const QPoint from = f.cell(3, fromCol);
  // Aims 20 px below row 10's bottom edge, in the target column.
  const QPoint below = f.grid()->mapTo(f.w.data(), QPoint(f.grid()->CellRect(10, toCol).center().x(), lastRowBottom() + 20));
  QWindow* win = f.win();
  QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 8; ++i) QTest::mouseMove(win, from + (below - from) * i / 8);
  // The drop bar shows on the last row's upper border.
  QVERIFY(f.w->PartsForTest().Frame3->isVisible());
  QCOMPARE(f.w->PartsForTest().Frame3->y(), f.grid()->mapTo(f.w.data(), f.grid()->CellRect(10, toCol).topLeft()).y());
  QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, below);
  QApplication::processEvents();

  if (fromCol != toCol) {
    // Across columns the drop counts as row 10: entry 3 is copied into pouch row 10.
    QCOMPARE(calls, (QList<std::pair<int, int>>{{3, 10}}));
    return;
  }
  QStringList got;
  // Within one column, entry 3 ends up in row 9, just above the last row. Rows 6 to 8 and row 10
  // are empty and show as "-".
  for (int n = 1; n <= 10; ++n) {
    const QString t = fromCol == 1 ? f.clip(n) : f.mars(n);
    got << (t.isEmpty() ? QStringLiteral("-") : t);
  }
  QCOMPARE(got.join(QLatin1Char(' ')), rows);
  QCOMPARE(f.grid()->Row(), 9);
}

void TestEditDrag::pendingPaste_data() {
  QTest::addColumn<bool>("overSelection");
  QTest::newRow("at a caret") << false;
  QTest::newRow("over a selection") << true;
}

void TestEditDrag::pendingPaste() {
  QFETCH(bool, overSelection);
  Fixture f(QStringLiteral("aaaa bbbb cccc"));
  QPlainTextEdit* t1 = f.w->Text1();
  // Released over Text1: the entry waits.
  f.drag(f.cell(3, 1), f.text1At(40, 10), 8);
  QCOMPARE(f.w->Drag().Row(), 3);
  QVERIFY(f.clipboard->putTexts.isEmpty());
  QCOMPARE(t1->viewport()->cursor().shape(), Qt::BitmapCursor);

  // The click places a caret after "aaaa " or selects "bbbb" by dragging over it.
  const QRect at5 = t1->cursorRect([&] { QTextCursor c(t1->document()); c.setPosition(5); return c; }());
  const QRect at9 = t1->cursorRect([&] { QTextCursor c(t1->document()); c.setPosition(9); return c; }());
  const QPoint p5 = t1->viewport()->mapTo(f.w.data(), at5.center());
  const QPoint p9 = t1->viewport()->mapTo(f.w.data(), at9.center());
  if (overSelection) {
    QTest::mousePress(f.win(), Qt::LeftButton, Qt::NoModifier, p5);
    QTest::mouseMove(f.win(), p9);
    QTest::mouseRelease(f.win(), Qt::LeftButton, Qt::NoModifier, p9);
  } else {
    f.click(p5);
  }
  // Waits for the pending entry to be pasted, which clears the drag row.
  QTRY_COMPARE(f.w->Drag().Row(), 0);

  // At the caret, "c3" goes in before "bbbb". Over the selection 5–9 it replaces "bbbb". Either
  // way the result goes to the clipboard, to Text1 and to history row 1, and the pasted "c3" is
  // left selected.
  const QString expected = overSelection ? QStringLiteral("aaaa c3 cccc") : QStringLiteral("aaaa c3bbbb cccc");
  QCOMPARE(f.clipboard->text, expected);
  QCOMPARE(t1->toPlainText(), expected);
  QCOMPARE(f.clip(1), expected);
  QCOMPARE(t1->textCursor().selectedText(), QStringLiteral("c3"));
  QVERIFY(!f.app->main.TextChanged);
  QVERIFY(f.w->PartsForTest().Frame3->isHidden());
}

QTEST_MAIN(TestEditDrag)
#include "tst_editdrag.moc"
