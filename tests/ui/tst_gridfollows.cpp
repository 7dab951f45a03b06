// The grid keeps what it showed of the entries whose files did not change and
// moves its cells with the rotation. Whatever sequence of operations runs, it
// must show exactly what a fill from the files shows: checked after every
// operation of a random sequence on the real main window.

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "actions/ItemActions.h"
#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/ColumnFill.h"
#include "history/Move.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/MainState.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

namespace {

// Fixture builds a fake application with the given history length and takes its main window; its
// helpers drive captures and length changes, and mismatch() compares the grid with the slot files.
struct Fixture : fake::TestApp {
  // QPointer turns null if the window is destroyed, so later use does not point at a dead object.
  QPointer<Tessaloro> w;

  explicit Fixture(int memoCount) {
    fake::AppSetup{.memoCount = memoCount}.Into(*this);
    // Created hidden, as the first capture creates it.
    w = app->MainWindow();
    Must(w != nullptr, "main window");
  }

  // The grid is reached through the window, so it is always the grid the window itself fills.
  Grid& grid() const { return *w->MSFlexGrid1(); }
  ItemActions& actions() const { return *w->findChild<ItemActions*>(); }

  // Another program's copy: the external clipboard text is set, then one Tick lets the watcher
  // store it.
  void capture(const QString& text) {
    clipboard->SetExternal(text);
    app->Tick();
  }

  // The order matters: slots are prepared for the new length before the rows are clamped. The
  // relayout then gives the grid its MemoCount + 1 rows before both columns are refilled. For
  // example, going from 12 to 10 with ClipRow 11 resets ClipRow to 0.
  void setLength(int memo) {
    // What saving the options does after the history length changed.
    HistoryState& h = app->history;
    h.MemoCount = memo;
    QVERIFY(PrepareClipSlots(h));
    QVERIFY(PrepareMarsSlots(h));
    if (h.ClipRow > memo) h.ClipRow = 0;
    if (h.MarsRow > memo) h.MarsRow = 0;
    w->RelayoutGrid();
    w->FillMarsColumn();
    w->FillClipColumn();
  }

  // Every entry cell against the files, and the current-entry look on the current
  // cell alone. Empty when they agree, else the first difference.
  QString mismatch() const {
    const HistoryState& h = app->history;
    const MainState& m = app->main;
    const Grid& g = grid();
    // Row 0 is the header, so 10 entries need 11 rows.
    if (g.Rows() != h.MemoCount + 1) return QStringLiteral("rows %1 for %2 entries").arg(g.Rows()).arg(h.MemoCount);
    for (int col = 1; col <= 2; ++col) {
      const QStringList& files = col == 1 ? h.ClipFiles : h.MarsFiles;
      for (int r = 1; r <= h.MemoCount; ++r) {
        // Slots 1..MemoCount are compared. A slot whose text cannot be read is expected to show
        // "?", so an unreadable file shows up as a mismatch only if the grid disagrees.
        const QString want = SlotCellText(files.at(r), m.RowChars).value_or(QStringLiteral("?"));
        if (g.TextMatrix(r, col) != want) {
          return QStringLiteral("cell %1,%2 shows '%3', file holds '%4'").arg(r).arg(col).arg(g.TextMatrix(r, col), want);
        }
        // Only the cell that is both the grid's current row and column gets the Sel colours; every
        // other entry cell has its column's plain colours.
        const bool current = g.Row() == r && g.Col() == col;
        const int32_t back = col == 1 ? (current ? m.Col1BackColorSel : m.Col1BackColor)
                                      : (current ? m.Col2BackColorSel : m.Col2BackColor);
        const int32_t fore = col == 1 ? (current ? m.Col1ForeColorSel : m.Col1ForeColor)
                                      : (current ? m.Col2ForeColorSel : m.Col2ForeColor);
        if (g.CellBackColor(r, col) != back || g.CellForeColor(r, col) != fore) {
          return QStringLiteral("cell %1,%2 has the wrong look (current %3,%4)").arg(r).arg(col).arg(g.Row()).arg(g.Col());
        }
      }
    }
    return QString();
  }
};

}  // namespace

class TestGridFollows : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // A fixed C locale and a substitute family for the named font, so that text formatting does
    // not vary with the machine's settings.
    QLocale::setDefault(QLocale::c());
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
  }
  void captureMovesTheCellsAndEndsOnRowOne();
  void randomSequenceMatchesTheFiles();
};

void TestGridFollows::captureMovesTheCellsAndEndsOnRowOne() {
  Fixture f(10);
  // Twelve captures into ten entries: the newest is on row 1, and the two oldest fall off. Row 10
  // holds testo 12 - 10 + 1 = 3. Cells show the text after a leading space.
  for (int n = 1; n <= 12; ++n) f.capture(QStringLiteral("testo %1").arg(n));
  QCOMPARE(f.mismatch(), QString());
  QCOMPARE(f.grid().TextMatrix(1, 1), QStringLiteral(" testo 12"));
  QCOMPARE(f.grid().TextMatrix(10, 1), QStringLiteral(" testo 3"));
  QCOMPARE(f.grid().Row(), 1);
  QCOMPARE(f.grid().Col(), 1);
  // A duplicate only makes its row current; the grid is not touched.
  f.capture(QStringLiteral("testo 7"));
  // Row r holds testo 13 - r, so testo 7 is already on row 6, and ClipRow points there.
  QCOMPARE(f.app->history.ClipRow, 6);
  QCOMPARE(f.grid().TextMatrix(6, 1), QStringLiteral(" testo 7"));
  QCOMPARE(f.grid().TextMatrix(1, 1), QStringLiteral(" testo 12"));
}

void TestGridFollows::randomSequenceMatchesTheFiles() {
  Fixture f(10);
  // The seed comes from TESSALORO_SEED when it is set, otherwise it is random. It is logged so
  // that a failing sequence can be run again.
  const quint32 seed = qEnvironmentVariableIsSet("TESSALORO_SEED")
                           ? qEnvironmentVariableIntValue("TESSALORO_SEED")
                           : QRandomGenerator::global()->generate();
  qInfo("seed %u (TESSALORO_SEED repeats it)", seed);
  QRandomGenerator rng(seed);
  // bounded's upper end is exclusive, so hi + 1 makes pick inclusive at both ends.
  const auto pick = [&](int lo, int hi) { return int(rng.bounded(lo, hi + 1)); };
  // Few distinct texts, so that captures often meet a duplicate; some longer
  // than a cell, some of equal size, one multi-line, the empty one.
  QStringList texts;
  // Zero-padded to two digits: "voce 00" to "voce 11".
  for (int n = 0; n < 12; ++n) texts << QStringLiteral("voce %1").arg(n, 2, 10, QLatin1Char('0'));
  // The two long texts differ only by a trailing "!", so they have the same length up to the last
  // character.
  texts << QStringLiteral("riga uno\r\nriga due") << QString() << QStringLiteral("lungo ").repeated(12)
        << QStringLiteral("lungo ").repeated(12) + QStringLiteral("!") << QString::fromUtf8("città è più ☃");
  // A counter that only grows, so a "capture new" never meets a duplicate.
  int fresh = 0;

  QString log;
  for (int step = 0; step < 400; ++step) {
    HistoryState& h = f.app->history;
    // The length is read before the step, so picked rows stay within 1..memo even when this step
    // is a length change.
    const int memo = h.MemoCount;
    QString op;
    // Cases 0-2 capture a known text 3 times in 10. The default case turns into the same capture 3
    // times in 4, so a list is cleared about once in 40 steps.
    switch (pick(0, 9)) {
      case 0: case 1: case 2:
        op = QStringLiteral("capture known");
        f.capture(texts.at(pick(0, texts.size() - 1)));
        break;
      case 3:
        op = QStringLiteral("capture new");
        f.capture(QStringLiteral("nuovo %1").arg(++fresh));
        break;
      case 4: {
        const int r = pick(1, memo);
        op = QStringLiteral("delete clip %1").arg(r);
        f.grid().SetCurrentCell(r, 1);
        f.actions().DeleteClipEntry();
        break;
      }
      case 5: {
        const int r = pick(1, memo);
        op = QStringLiteral("copy %1 to pouch").arg(r);
        f.grid().SetCurrentCell(r, 1);
        f.actions().CopyToMars();
        break;
      }
      case 6: {
        const int r = pick(1, memo);
        op = rng.bounded(2) ? QStringLiteral("paste into pouch %1").arg(r) : QStringLiteral("delete pouch %1").arg(r);
        f.grid().SetCurrentCell(r, 2);
        if (op.startsWith(QLatin1String("paste"))) {
          f.actions().PasteIntoMars();
        } else {
          f.actions().DeleteMarsEntry();
        }
        break;
      }
      case 7: {
        const bool clip = rng.bounded(2) == 0;
        const int source = pick(1, memo);
        // A target of 0 is allowed, unlike the source.
        const int target = pick(0, memo);
        op = QStringLiteral("move %1 %2 to %3").arg(clip ? "clip" : "pouch").arg(source).arg(target);
        // What a drop inside a list does.
        const int landing = MoveEntry(h, clip ? SlotList::Clip : SlotList::Mars, source, target);
        if (landing != 0) {
          if (clip) {
            f.w->FillClipColumn();
          } else {
            f.w->FillMarsColumn();
          }
          f.grid().SetRow(landing);
        }
        break;
      }
      case 8: {
        // The length alternates between 10 and 12.
        const int next = memo == 10 ? 12 : 10;
        op = QStringLiteral("length %1").arg(next);
        f.setLength(next);
        break;
      }
      default: {
        const int col = pick(1, 2);
        op = QStringLiteral("clear list %1").arg(col);
        if (rng.bounded(4) != 0) {
          op = QStringLiteral("capture known");
          f.capture(texts.at(pick(0, texts.size() - 1)));
          break;
        }
        f.grid().SetCurrentCell(1, col);
        f.actions().ClearList();
        break;
      }
    }
    // Pending events are handled before the check, so queued grid updates have landed when
    // mismatch() runs.
    QApplication::processEvents();
    log += op + QLatin1Char('\n');
    const QString diff = f.mismatch();
    if (!diff.isEmpty()) {
      // The full operation log is printed before failing, to pair with the logged seed.
      qWarning().noquote() << "operations:\n" + log;
      QFAIL(qPrintable(QStringLiteral("after step %1 (%2): %3").arg(step).arg(op, diff)));
    }
  }
}

QTEST_MAIN(TestGridFollows)
#include "tst_gridfollows.moc"
