// Cell texts of the list columns and the column fills.

#include <QMap>
#include <functional>
#include <utility>
#include <QTemporaryDir>

#include <QtTest>

#include "history/ColumnFill.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"

using namespace tess;
using namespace tess::test;

namespace {

class FakeView : public ColumnView {
 public:
  QStringList log;
  void SetCurrentCell(int row, int col) override { log << QStringLiteral("cell %1,%2").arg(row).arg(col); }
  void SetCurrentCellText(const QString& text) override { log << "=" + text; }
};

// The cells of column 1 as a memo fill leaves them.
class CellsView : public ColumnView {
 public:
  QMap<int, QString> cells;
  int current = -1;
  QStringList looks;
  void SetCurrentCell(int row, int) override { current = row; }
  void SetCurrentCellText(const QString&) override { QFAIL("a memo fill does not walk the current cell"); }
  void SetCellText(int row, int, const QString& text) override { cells[row] = text; }
  void ShowCellLook(int row, int, bool isCurrent) override {
    if (isCurrent) looks << QString::number(row);
  }
};


QString Repeat(const QString& s, int times) { return s.repeated(times); }

// A capture whose fill is the real memo fill, and whose event pump runs a hook:
// what a user command or a watcher tick may do while the capture pumps events.
class FillingHost : public QuietHost {
 public:
  HistoryState* h = nullptr;
  ColumnMemo memo;
  CellsView view;
  std::function<void()> onPump;
  void PumpEvents() override {
    if (auto hook = std::exchange(onPump, nullptr)) hook();
  }
  void FillClipColumn(const ClipCache& known) override {
    static_cast<void>(tess::FillClipColumn(*h, 30, view, memo, &known));
  }
};

}  // namespace

class TestColumnFill : public QObject {
  Q_OBJECT

 private slots:
  void cellText_data();
  void cellText();
  void fillClipColumn_data();
  void fillClipColumn();
  void fillMarsColumn_data();
  void fillMarsColumn();
  void memoReadsOnlyChangedRows();
  void captureFillFollowsChangesDuringItsPump_data();
  void captureFillFollowsChangesDuringItsPump();
};

void TestColumnFill::cellText_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("rowChars");
  QTest::addColumn<QString>("cell");

  const QString e = QString::fromUtf8("è");
  const QString euro = QString::fromUtf8("€");
  const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
  auto utf8 = [](const QString& text) { return text.toUtf8() + "\r\n"; };

  QTest::newRow("30 of 30") << utf8(Repeat("a", 30)) << 30 << " " + Repeat("a", 30);
  QTest::newRow("31 of 30") << utf8(Repeat("a", 31)) << 30 << " " + Repeat("a", 30) + kCutMarker;
  QTest::newRow("empty") << utf8("") << 30 << "";
  QTest::newRow("one space") << utf8(" ") << 30 << "  ";
  QTest::newRow("line breaks kept") << utf8("uno\r\ndue") << 30 << " uno\r\ndue";
  QTest::newRow("line break beyond the cut") << utf8(Repeat("a", 12) + "\r\nb") << 10
                                             << " " + Repeat("a", 10) + kCutMarker;
  // Characters, not bytes: 30 two-byte characters still fit.
  QTest::newRow("30 accented") << utf8(Repeat(e, 30)) << 30 << " " + Repeat(e, 30);
  QTest::newRow("31 accented") << utf8(Repeat(e, 31)) << 30 << " " + Repeat(e, 30) + kCutMarker;
  QTest::newRow("emoji, head only") << utf8(Repeat(smile, 40)) << 30 << " " + Repeat(smile, 30) + kCutMarker;
  // The bytes read stop inside a character: it is dropped, never half-shown.
  QTest::newRow("3-byte characters cut by the read") << utf8("a" + Repeat(euro, 20)) << 10
                                                     << " a" + Repeat(euro, 9) + kCutMarker;
  QTest::newRow("4-byte characters cut by the read") << utf8("a" + Repeat(smile, 20)) << 10
                                                     << " a" + Repeat(smile, 9) + kCutMarker;
  QTest::newRow("old single-byte file") << QByteArray("caff\xe8\r\n") << 30 << QString(" caff" + e);
  QTest::newRow("old single-byte file, long") << QByteArray(60, '\xe8') + "\r\n" << 10
                                              << " " + Repeat(e, 10) + kCutMarker;
}

void TestColumnFill::cellText() {
  QFETCH(QByteArray, file);
  QFETCH(int, rowChars);
  QFETCH(QString, cell);
  QTemporaryDir dir;
  const QString path = dir.path() + "/Testo 1.tox";
  PutBytes(path, file);
  QCOMPARE(SlotCellText(path, rowChars), std::optional<QString>(cell));
}

void TestColumnFill::fillClipColumn_data() {
  QTest::addColumn<int>("clipRow");
  QTest::addColumn<QString>("end");
  QTest::newRow("ends on ClipRow") << 3 << ",cell 3,1";
  QTest::newRow("row 0: ends on the header, no entry") << 0 << ",cell 0,1";
  QTest::newRow("beyond the list: stays on the last row") << 6 << "";
}

void TestColumnFill::fillClipColumn() {
  QFETCH(int, clipRow);
  QFETCH(QString, end);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 5);
  QVERIFY(WriteSlot(h.ClipFiles.at(1), "uno"));
  PutBytes(h.ClipFiles.at(3), "x");
  QVERIFY(QFile::remove(h.ClipFiles.at(4)));
  QVERIFY(WriteSlot(h.ClipFiles.at(5), Repeat("b", 40)));
  h.ClipRow = clipRow;
  FakeView view;

  // Rows that cannot be read keep their cells; the rows after them are still filled.
  QVERIFY(!FillClipColumn(h, 30, view));
  QCOMPARE(view.log.join(','), "cell 1,1,= uno,cell 2,1,=,cell 3,1,cell 4,1,cell 5,1,= " + Repeat("b", 30) +
                                   kCutMarker + end);
}

void TestColumnFill::fillMarsColumn_data() {
  QTest::addColumn<int>("marsRow");
  QTest::addColumn<QString>("end");
  QTest::addColumn<bool>("ok");
  QTest::newRow("ends on MarsRow") << 2 << ",cell 2,2" << true;
  QTest::newRow("no pouch row: ends on the header") << 0 << ",cell 0,2" << true;
  QTest::newRow("beyond the list: fails on the last row") << 4 << "" << false;
}

void TestColumnFill::fillMarsColumn() {
  QFETCH(int, marsRow);
  QFETCH(QString, end);
  QFETCH(bool, ok);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 3);
  QVERIFY(WriteSlot(h.MarsFiles.at(2), "tenuto"));
  QVERIFY(WriteSlot(h.ClipFiles.at(2), "non questo"));
  h.MarsRow = marsRow;
  h.ClipRow = 1;
  FakeView view;

  QCOMPARE(FillMarsColumn(h, 30, view), ok);
  QCOMPARE(view.log.join(','), "cell 1,2,=,cell 2,2,= tenuto,cell 3,2,=" + end);
}

void TestColumnFill::memoReadsOnlyChangedRows() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 4);
  for (int n = 1; n <= 4; ++n) QVERIFY(WriteSlot(h.ClipFiles.at(n), QStringLiteral("voce %1").arg(n)));
  ColumnMemo memo;
  CellsView view;
  h.ClipRow = 2;
  QVERIFY(FillClipColumn(h, 30, view, memo));
  QCOMPARE(view.cells.values(), QStringList({" voce 1", " voce 2", " voce 3", " voce 4"}));
  QCOMPARE(view.current, 2);
  QCOMPARE(view.looks, QStringList{"2"});

  // A rotation: the cells move down with their entries and only row 1 is read.
  // Row 2's file (voce 1 before) is changed where the fill cannot see it: a fill
  // that read it again would show "VOCE 1".
  QVERIFY(WriteSlot(h.ClipFiles.at(0), "nuova"));
  ClipCache cache;
  QVERIFY(RotateClipSlots(h, cache));
  RewriteUnseen(h.ClipFiles.at(2), "VOCE 1\r\n");
  QVERIFY(FillClipColumn(h, 30, view, memo));
  QCOMPARE(view.cells.values(), QStringList({" nuova", " voce 1", " voce 2", " voce 3"}));
  QCOMPARE(view.current, 1);

  // A file replaced without a rotation (as every write replaces it) is read again.
  QVERIFY(WriteSlot(h.ClipFiles.at(3), "altra"));
  QVERIFY(FillClipColumn(h, 30, view, memo));
  QCOMPARE(view.cells.value(3), QStringLiteral(" altra"));
  QCOMPARE(view.cells.value(2), QStringLiteral(" voce 1"));

  // Another cell width reads every row; a row that cannot be read keeps its cell.
  QVERIFY(QFile::remove(h.ClipFiles.at(4)));
  QVERIFY(!FillClipColumn(h, 3, view, memo));
  QCOMPARE(view.cells.values(), QStringList({" nuo" + kCutMarker, " VOC" + kCutMarker, " alt" + kCutMarker, " voce 3"}));
}

void TestColumnFill::captureFillFollowsChangesDuringItsPump_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("nothing changes") << "";
  QTest::newRow("a slot rewritten") << "write";
  QTest::newRow("a slot emptied by a move") << "rename";
}

// The capture's own fill may take the stamps its duplicate search saw (moved
// down by the rotation) instead of looking at each file again, but only while
// the program has changed no file since: a change made during the capture's
// event pump must still reach the grid.
void TestColumnFill::captureFillFollowsChangesDuringItsPump() {
  QFETCH(QString, change);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 4);
  SetClipRows(h, {"voce 1", "voce 2", "voce 3", "voce 4"});
  FillingHost host;
  host.h = &h;
  host.FillClipColumn(host.cache);
  QCOMPARE(host.view.cells.values(), QStringList({" voce 1", " voce 2", " voce 3", " voce 4"}));

  if (change == "write") {
    host.onPump = [&] { QVERIFY(WriteSlot(h.ClipFiles.at(3), "cambiata")); };
  } else if (change == "rename") {
    host.onPump = [&] {
      QVERIFY(RenameSlotFile(h.ClipFiles.at(2), h.ClipFiles.at(4)));
      QVERIFY(WriteSlot(h.ClipFiles.at(2), QString()));
    };
  }
  h.ClipText = "nuova";
  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(h.ClipRow, 1);
  QStringList cells;
  for (const QString& row : ClipRows(h)) cells << (row.isEmpty() ? QString() : " " + row);
  QCOMPARE(host.view.cells.values(), cells);
  if (change.isEmpty()) QCOMPARE(cells, QStringList({" nuova", " voce 1", " voce 2", " voce 3"}));
}

QTEST_GUILESS_MAIN(TestColumnFill)
#include "test_columnfill.moc"
