// The main window's arithmetic: layout, splitter, scroll position, strip tests, keys.
#include <QTest>

#include "ui/main/Layout.h"

using namespace tess::layout;

// Registering Rect and KeyAction as metatypes lets them serve as data-table columns and QFETCH
// targets. Without it, addColumn<Rect> and addColumn<KeyAction> would not compile.
Q_DECLARE_METATYPE(tess::layout::Rect)
Q_DECLARE_METATYPE(tess::layout::KeyAction)

namespace {
// Text1, grid, FramBttn, Frame2 of a 6990 x 3400 window at Rapp 0.17.
const Rect kText1{0, 15, 6990, 578};
// The grid's top, 638, is the text box's top (15) plus its height (578) plus 45. Its bottom, 638 +
// 2372 = 3010, sits 30 twips above the strip's top at 3040.
const Rect kGrid{0, 638, 6990, 2372};
// The strip's top, 3040, is the 3400 height less its own 360, so it reaches the bottom edge.
const Rect kStrip{15, 3040, 1800, 360};
const Rect kFrame2{1900, 3100, 4810, 255};
}  // namespace

// Checks the layout functions with fixed numbers and no widgets. Each _data slot feeds its rows to
// the slot of the same name.
class TestLayout : public QObject {
  Q_OBJECT
 private slots:
  void placesEveryControl_data();
  void placesEveryControl();
  void modeOneKeepsColumnTwoBeyondTheEdge();
  void oddWidthHalvesToEven_data();
  void oddWidthHalvesToEven();
  void negativeSizesLeaveControlsAsTheyWere();
  void splitterRelease_data();
  void splitterRelease();
  void splitterBelowTheLimitThenLayout();
  void splitterZone();
  void centredTopRow_data();
  void centredTopRow();
  void column0Width_data();
  void column0Width();
  void keyTable_data();
  void keyTable();
  void positionTests_data();
  void positionTests();
  void stripButtonAt();
  void viewButtonTables();
  void pixelConversions();
};

void TestLayout::placesEveryControl_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("col1");
  QTest::addColumn<int>("col2");
  // In these rows the columns share 6300, which is 6990 less 690. Mode 1 gives all of it to column
  // 1 and leaves column 2 at the 777 it came in with. Mode 2 zeroes column 1, and mode 3 halves
  // the 6300.
  QTest::newRow("clipboard only") << 1 << 6300 << 777;  // column 2 untouched
  QTest::newRow("pouch only") << 2 << 0 << 6300;
  QTest::newRow("both") << 3 << 3150 << 3150;
}

void TestLayout::placesEveryControl() {
  QFETCH(int, mode);
  QFETCH(int, col1);
  QFETCH(int, col2);
  // The previous widths make a kept column visible. The 555 for column 1 is replaced in every row.
  MainLayout previous;
  previous.col1Width = 555;
  previous.col2Width = 777;
  const MainLayout l = LayoutMainWindow(6990, 3400, 410, 0.17f, mode, previous);
  QCOMPARE(l.text1, kText1);
  QCOMPARE(l.grid, kGrid);
  QCOMPARE(l.framBttn, kStrip);
  QCOMPARE(l.frame2, kFrame2);
  QCOMPARE(l.label1, (Rect{0, 0, 4810, 255}));
  QCOMPARE(l.col1Width, col1);
  QCOMPARE(l.col2Width, col2);
}

void TestLayout::modeOneKeepsColumnTwoBeyondTheEdge() {
  const MainLayout both = LayoutMainWindow(6990, 3400, 410, 0.17f, 3, MainLayout{});
  const MainLayout clip = LayoutMainWindow(6990, 3400, 410, 0.17f, 1, both);
  QCOMPARE(clip.col1Width, 6300);
  QCOMPARE(clip.col2Width, 3150);
  // An unknown mode changes no column.
  const MainLayout odd = LayoutMainWindow(5000, 3400, 410, 0.17f, 7, clip);
  QCOMPARE(odd.col1Width, 6300);
  QCOMPARE(odd.col2Width, 3150);
}

void TestLayout::oddWidthHalvesToEven_data() {
  QTest::addColumn<int>("W");
  QTest::addColumn<int>("half");
  // 6991 leaves 6301, whose half is 3150.5, and 6993 leaves 6303, whose half is 3151.5. Both round
  // half to even, to 3150 and 3152.
  QTest::newRow("A 6301") << 6991 << 3150;
  QTest::newRow("A 6303") << 6993 << 3152;
}

void TestLayout::oddWidthHalvesToEven() {
  QFETCH(int, W);
  QFETCH(int, half);
  const MainLayout l = LayoutMainWindow(W, 3400, 410, 0.17f, 3, MainLayout{});
  QCOMPARE(l.col1Width, half);
  QCOMPARE(l.col2Width, half);
}

void TestLayout::negativeSizesLeaveControlsAsTheyWere() {
  const MainLayout before = LayoutMainWindow(6990, 3400, 410, 0.17f, 3, MainLayout{});
  // 400 twips high: the grid would be negative; 2000 wide: Frame2 and the columns too.
  const MainLayout small = LayoutMainWindow(600, 400, 410, 0.17f, 3, before);
  QCOMPARE(small.text1, (Rect{0, 15, 600, 68}));
  QCOMPARE(small.grid, before.grid);
  QCOMPARE(small.frame2, before.frame2);
  QCOMPARE(small.label1, before.label1);
  QCOMPARE(small.col1Width, 3150);
  QCOMPARE(small.framBttn, (Rect{15, 40, 1800, 360}));
  // Minimised: inner size 0 keeps everything but the strip.
  const MainLayout minimised = LayoutMainWindow(0, 0, 410, 0.17f, 3, before);
  QCOMPARE(minimised.grid, before.grid);
  QCOMPARE(minimised.text1, (Rect{0, 15, 0, 0}));
  // Restoring lays it out as before with the same share.
  QCOMPARE(LayoutMainWindow(6990, 3400, 410, 0.17f, 3, minimised), before);
  // A share so large that the grid would be negative leaves the grid.
  const MainLayout tall = LayoutMainWindow(6990, 3400, 410, 1.5f, 3, before);
  // The share is not capped: 3400 * 1.5 = 5100.
  QCOMPARE(tall.text1, (Rect{0, 15, 6990, 5100}));
  QCOMPARE(tall.grid, before.grid);
  // Rapp 0: no text box, the grid fills the space.
  const MainLayout none = LayoutMainWindow(6990, 3400, 410, 0.0f, 3, before);
  QCOMPARE(none.text1.height, 0);
  // With an empty text box the grid starts at 15 + 45 = 60 and runs down to 3010, so its height is
  // 2950.
  QCOMPARE(none.grid, (Rect{0, 60, 6990, 2950}));
}

void TestLayout::splitterRelease_data() {
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("text1Height");
  QTest::addColumn<Rect>("grid");
  // A release at y gives a text box height of y - 90 and a grid top of y - 30. Here that is 910
  // and 970, with a grid height of 3010 - 970 = 2040.
  QTest::newRow("1000 twips down") << 1000 << 910 << Rect{0, 970, 6990, 2040};
  // Below 90, nothing moves: the result equals kText1 and kGrid. The share recomputed from 578 /
  // 3400 is 0.17 again.
  QTest::newRow("less than 90 down") << 50 << 578 << Rect{0, 638, 6990, 2372};
  QTest::newRow("above the client area") << -300 << 578 << Rect{0, 638, 6990, 2372};
  // Exactly 90 is accepted and empties the text box.
  QTest::newRow("exactly 90 down") << 90 << 0 << Rect{0, 60, 6990, 2950};
}

void TestLayout::splitterRelease() {
  QFETCH(int, y);
  QFETCH(int, text1Height);
  QFETCH(Rect, grid);
  const SplitterResult r = ReleaseSplitter(y, 6990, 3400, 578, kGrid, 0.17f);
  QCOMPARE(r.text1Height, text1Height);
  QCOMPARE(r.grid, grid);
  QCOMPARE(r.rapp, float(double(text1Height) / 3400.0));
}

void TestLayout::splitterBelowTheLimitThenLayout() {
  const SplitterResult r = ReleaseSplitter(3300, 6990, 3400, 578, kGrid, 0.17f);
  // 3300 - 90 = 3210 exceeds the cap of 3400 - 470 = 2930, so the grid top is 2990. The release
  // reports the grid height as 0, while the layout from the new share gives 3010 - 2990 = 20.
  QCOMPARE(r.text1Height, 3400 - 470);
  QCOMPARE(r.grid, (Rect{0, 2990, 6990, 0}));
  const MainLayout next = LayoutMainWindow(6990, 3400, 410, r.rapp, 3, MainLayout{});
  QCOMPARE(next.grid.height, 20);
  // No inner height: the share cannot be computed and stays.
  QCOMPARE(ReleaseSplitter(500, 0, 0, 578, kGrid, 0.17f).rapp, 0.17f);
}

void TestLayout::splitterZone() {
  // The zone runs from 120 above the grid top to 20 below it: 518 to 658 for a top of 638.
  QVERIFY(!InSplitterZone(517, 638));
  QVERIFY(InSplitterZone(518, 638));
  QVERIFY(InSplitterZone(658, 638));
  QVERIFY(!InSplitterZone(659, 638));
}

void TestLayout::centredTopRow_data() {
  QTest::addColumn<int>("gridHeight");
  QTest::addColumn<int>("rowHeight");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("top");
  // The visible rows are 2415 / 300 → 8. The top row is R - V/2 + 1 = 20 - 4 + 1 = 17. For row 3
  // this gives 0, which is raised to 1.
  QTest::newRow("V 8, R 20") << 2415 << 300 << 20 << 17;
  QTest::newRow("V 8, R 3") << 2415 << 300 << 3 << 1;
  // With 7 visible rows, row 10 gives 7.5, which becomes 8, and row 9 gives 6.5, which becomes 6:
  // halves go to even.
  QTest::newRow("V 7, R 10: 7.5 to 8") << 2100 << 300 << 10 << 8;
  QTest::newRow("V 7, R 9: 6.5 to 6") << 2100 << 300 << 9 << 6;
}

void TestLayout::centredTopRow() {
  QFETCH(int, gridHeight);
  QFETCH(int, rowHeight);
  QFETCH(int, row);
  QFETCH(int, top);
  QCOMPARE(CentredTopRow(gridHeight, rowHeight, row), std::optional<int32_t>(top));
  // A row height of 0 yields no visible-row count, so no top row is returned.
  QCOMPARE(CentredTopRow(gridHeight, 0, row), std::nullopt);
}

void TestLayout::column0Width_data() {
  QTest::addColumn<double>("size");
  QTest::addColumn<int>("width");
  // 8.25 points gives 410 and 9.75 gives 470, which is 40 twips per point. The rows below then
  // land on 410.5 and 411.5, which round half to even.
  QTest::newRow("8.25") << 8.25 << 410;
  QTest::newRow("9.75") << 9.75 << 470;
  QTest::newRow("half down to even") << 8.2625 << 410;
  QTest::newRow("half up to even") << 8.2875 << 412;
  // 8.25 is exact in single precision, so the widened value gives the same 410.
  QTest::newRow("single 8.25") << double(8.25f) << 410;
}

void TestLayout::column0Width() {
  QFETCH(double, size);
  QFETCH(int, width);
  QCOMPARE(Column0Width(size), width);
}

void TestLayout::keyTable_data() {
  QTest::addColumn<int>("key");
  // The value is a modifier mask: 1 for Shift, 2 for Ctrl, 4 for Alt, as the row names show.
  QTest::addColumn<int>("shift");
  QTest::addColumn<KeyAction>("action");
  QTest::newRow("F1") << int(Qt::Key_F1) << 0 << KeyAction::OpenHelp;
  QTest::newRow("Shift+F1") << int(Qt::Key_F1) << 1 << KeyAction::OpenHelp;
  // F1 under any modifiers except Ctrl alone opens help. Ctrl alone (2) selects a list instead.
  QTest::newRow("Alt+F1") << int(Qt::Key_F1) << 4 << KeyAction::OpenHelp;
  QTest::newRow("Ctrl+Shift+F1") << int(Qt::Key_F1) << 3 << KeyAction::OpenHelp;
  QTest::newRow("Ctrl+F1") << int(Qt::Key_F1) << 2 << KeyAction::ShowClipList;
  QTest::newRow("Ctrl+F2") << int(Qt::Key_F2) << 2 << KeyAction::ShowMarsList;
  QTest::newRow("Ctrl+F3") << int(Qt::Key_F3) << 2 << KeyAction::ShowBothLists;
  QTest::newRow("F2") << int(Qt::Key_F2) << 0 << KeyAction::None;
  QTest::newRow("Ctrl+N") << int(Qt::Key_N) << 2 << KeyAction::HideMainWindow;
  // Ctrl+N hides the window only under exactly Ctrl. Adding Shift (3) or Alt (6) yields None.
  QTest::newRow("Ctrl+Shift+N") << int(Qt::Key_N) << 3 << KeyAction::None;
  QTest::newRow("Ctrl+Alt+N") << int(Qt::Key_N) << 6 << KeyAction::None;
  QTest::newRow("Ctrl+P") << int(Qt::Key_P) << 2 << KeyAction::ToggleOnTop;
  QTest::newRow("Ctrl+S") << int(Qt::Key_S) << 2 << KeyAction::SaveDefaultPos;
  QTest::newRow("Ctrl+D") << int(Qt::Key_D) << 2 << KeyAction::GoToDefaultPos;
  QTest::newRow("D") << int(Qt::Key_D) << 0 << KeyAction::None;
  // Ctrl+V maps to no window action in this table.
  QTest::newRow("Ctrl+V") << int(Qt::Key_V) << 2 << KeyAction::None;
}

void TestLayout::keyTable() {
  QFETCH(int, key);
  QFETCH(int, shift);
  QFETCH(KeyAction, action);
  QCOMPARE(MainKeyAction(key, shift), action);
}

void TestLayout::positionTests_data() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<bool>("inside");
  QTest::addColumn<bool>("click");
  QTest::addColumn<bool>("onTopClick");
  // x and y are twips inside a strip picture. "Inside" needs x from 1 to 359 and y from 1 up to
  // below 300. A click needs more: x from 2 up to below 359, and y below 260. OnTop also needs x
  // above 100.
  QTest::newRow("middle") << 180 << 100 << true << true << true;
  QTest::newRow("left edge 1") << 1 << 100 << true << false << false;
  QTest::newRow("left 2") << 2 << 100 << true << true << false;
  QTest::newRow("on-top bound 100") << 100 << 100 << true << true << false;
  QTest::newRow("on-top bound 101") << 101 << 100 << true << true << true;
  QTest::newRow("right 359") << 359 << 100 << true << false << false;
  QTest::newRow("right 360") << 360 << 100 << false << false << false;
  QTest::newRow("y 0") << 180 << 0 << false << false << false;
  QTest::newRow("y 260") << 180 << 260 << true << false << false;
  QTest::newRow("lowest part") << 180 << 300 << false << false << false;
  QTest::newRow("x 0") << 0 << 100 << false << false << false;
}

void TestLayout::positionTests() {
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(bool, inside);
  QFETCH(bool, click);
  QFETCH(bool, onTopClick);
  QCOMPARE(InsideForMove(x, y), inside);
  // Min and ClipBoth share the same click area.
  QCOMPARE(CountsAsClick(StripButton::Min, x, y), click);
  QCOMPARE(CountsAsClick(StripButton::ClipBoth, x, y), click);
  QCOMPARE(CountsAsClick(StripButton::OnTop, x, y), onTopClick);
}

void TestLayout::stripButtonAt() {
  // Strip coordinates start at 0. OnTop covers x 15 to 374, and any y from 360 on (the strip
  // height) finds nothing. MarsBoth ends at 1769.
  QCOMPARE(StripButtonAt(0, 10), std::nullopt);
  QCOMPARE(StripButtonAt(15, 10), std::optional(StripButton::OnTop));
  QCOMPARE(StripButtonAt(374, 10), std::optional(StripButton::OnTop));
  QCOMPARE(StripButtonAt(375, 10), std::nullopt);
  QCOMPARE(StripButtonAt(600, 359), std::optional(StripButton::Min));
  QCOMPARE(StripButtonAt(600, 360), std::nullopt);
  QCOMPARE(StripButtonAt(1000, 0), std::optional(StripButton::ClipBoth));
  QCOMPARE(StripButtonAt(1769, 0), std::optional(StripButton::MarsBoth));
  QCOMPARE(StripButtonAt(1770, 0), std::nullopt);
}

void TestLayout::viewButtonTables() {
  const auto clip = StripButton::ClipBoth;
  const auto mars = StripButton::MarsBoth;
  // mode -> resting pictures, hover hints, click targets
  const int table[3][6] = {{1, 0, 11, 10, 3, 2}, {0, 1, 9, 11, 1, 3}, {0, 0, 9, 10, 1, 2}};
  for (int mode = 1; mode <= 3; ++mode) {
    const int* row = table[mode - 1];
    QCOMPARE(ViewButtonRestingPicture(clip, mode), row[0]);
    QCOMPARE(ViewButtonRestingPicture(mars, mode), row[1]);
    QCOMPARE(ViewButtonHint(clip, mode), row[2]);
    QCOMPARE(ViewButtonHint(mars, mode), row[3]);
    QCOMPARE(ViewButtonTarget(clip, mode), row[4]);
    QCOMPARE(ViewButtonTarget(mars, mode), row[5]);
  }
  // A mode outside 1 to 3 yields -1.
  QCOMPARE(ViewButtonTarget(clip, 0), -1);
  QCOMPARE(ViewButtonRestingPicture(mars, 4), -1);
}

void TestLayout::pixelConversions() {
  // At 96 dpi a pixel is 15 twips, so 360 → 24, 7005 → 467 and 466 → 6990. At 120 dpi a pixel is
  // 12 twips.
  QCOMPARE(TwipsToPixels(360, 96), 24);
  QCOMPARE(TwipsToPixels(7005, 96), 467);
  QCOMPARE(PixelsToTwips(466, 96), 6990);
  QCOMPARE(TwipsToPixels(360, 120), 30);
  // A dpi of 0 gives 0.
  QCOMPARE(PixelsToTwips(10, 0), 0);
}

// Builds a main that runs with only a core application object, since no widget is created here.
QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
