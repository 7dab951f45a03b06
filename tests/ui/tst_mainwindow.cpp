// The main window driven through the application object: load and unload through
// the settings file, the grid after load, the cell highlight, the button strip,
// keys, splitter and the popup menu. Fake desktop facilities, temporary folder.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "settings/IniStore.h"
#include "ui/main/Colours.h"
#include "ui/main/Grid.h"
#include "ui/main/MainMenu.h"
#include "ui/main/Tessaloro.h"

using namespace tess;
using layout::StripButton;

namespace {

const QStringList kClipEntries = {
    QStringLiteral("Ci vediamo domani alle nove"),
    QStringLiteral("Via Garibaldi 12, Bologna"),
    QStringLiteral("IT60 X054 2811 1010 0000 0123 456"),
};
const QStringList kMarsEntries = {
    QStringLiteral("Cordiali saluti,\r\nMarco Rossi"),
    QStringLiteral("Via Garibaldi 12, Bologna"),
};

// What start-up would have set, without the tray and its timer.
struct Fixture : fake::TestApp {
  QPointer<Tessaloro> w;

  explicit Fixture(const QByteArray& ini = {}, int listMode = 3) {
    fake::AppSetup{.settings = ini,
                   .memoCount = 30,
                   .clip = kClipEntries,
                   .mars = kMarsEntries,
                   .listMode = listMode,
                   .rapp = 0.17f}
        .Into(*this);
    // The newest entry is the text already handled; slot 0 and the clipboard stay as they are.
    app->history.ClipText = app->history.LastClipText = kClipEntries[0];
  }
  Tessaloro* Open() {
    w = app->MainWindow();
    return w;
  }
  Grid* grid() const { return w->MSFlexGrid1(); }
  ButtonStrip* strip() const { return w->PartsForTest().FramBttn; }
  QString iniText() const {
    QFile f(dir.filePath("Clip.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(target, &e);
}

// A point inside a strip picture, given in twips from the picture's corner.
QPoint StripPoint(StripButton b, int xTw, int yTw) {
  return QPoint((layout::StripButtonLeft(b) + xTw) / 15, yTw / 15);
}

void Press(QWidget* t, QPoint p) { SendMouse(t, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
void Release(QWidget* t, QPoint p) { SendMouse(t, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
void Hover(QWidget* t, QPoint p) { SendMouse(t, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
// Shows the window and returns its native window, for QTest's mouse functions.
QWindow* ShownWindow(Tessaloro* w) {
  w->show();
  if (!QTest::qWaitForWindowExposed(w)) return nullptr;
  return w->windowHandle();
}
QPoint In(Tessaloro* w, QWidget* control, QPoint p) { return control->mapTo(w, p); }

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void loadFillsTheGrid();
  void controlsCarryTheirNames();
  void windowKeysRoundTrip();
  void threeGeometryKeysKeepTheDesignGeometry();
  void storedGeometryOffScreenIsBroughtBack();
  void badAppearanceStillOpens_data();
  void badAppearanceStillOpens();
  void columnFonts();
  void highlightFollowsTheCurrentCell();
  void stripReleaseOutsideChangesNothing();
  void stripViewButtonsSwitchModes();
  void stripOnTopLeftEdgeDoesNotToggle();
  void stripOnTopDoubleClick();
  void keyPreviewRunsWindowKeysAndPassesThemOn();
  void splitterDragSetsTheShare();
  void popupMenuForColumns();
  void defaultPositionSaveAndReturn();
  void text1ChangeFindsTheMarsRow();
  void hiddenWindowShowsTheLastTextOnceShown();
  void scrollToCurrentRow();
  void closeBoxUnloads();
  void shownWindowKeepsItsGeometryAcrossReloads();
  void maximisedWindowSavesItsNormalGeometry();
  void onTopKeepsThePlace();
  // The mouse moved through the window itself, so the window's own routing decides
  // which control hears it.
  void statusBarHoverRestsTheStrip();
  void leavingTheSplitterZoneForAControl_data();
  void leavingTheSplitterZoneForAControl();
  void pressOnARowNumberMakesItsRowCurrent();
};

void TestMainWindow::initTestCase() {
  QLocale::setDefault(QLocale::c());
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

void TestMainWindow::loadFillsTheGrid() {
  Fixture f;
  Tessaloro* w = f.Open();
  Grid* g = f.grid();
  QCOMPARE(g->Rows(), 31);
  QCOMPARE(g->ColWidth(0), 410);
  QCOMPARE(g->TextMatrix(0, 0), QString());
  QCOMPARE(g->TextMatrix(1, 0), QStringLiteral("1 "));
  QCOMPARE(g->TextMatrix(30, 0), QStringLiteral("30 "));
  QCOMPARE(g->TextMatrix(0, 1), QStringLiteral("Clipboard"));
  QCOMPARE(g->TextMatrix(0, 2), QStringLiteral("Marsupio"));
  QCOMPARE(g->TextMatrix(1, 1), QLatin1Char(' ') + kClipEntries[0]);
  QCOMPARE(g->TextMatrix(3, 1), QLatin1Char(' ') + kClipEntries[2].left(30) + QStringLiteral(" ... \u203A\u203A\u203A"));
  QCOMPARE(g->TextMatrix(4, 1), QString());
  QCOMPARE(g->TextMatrix(2, 2), QLatin1Char(' ') + kMarsEntries[1]);
  // The text was already entry 1: no new entry, that row is current.
  QCOMPARE(f.app->history.ClipRow, 1);
  QCOMPARE(g->Row(), 1);
  QCOMPARE(g->Col(), 1);
  QCOMPARE(w->Text1()->toPlainText(), kClipEntries[0]);
  QCOMPARE(f.app->main.RowChars, 30);
  QVERIFY(f.app->main.MainShown);
  QCOMPARE(w->StatusText(), VersionCaption());
  QVERIFY(w->PartsForTest().Menu->MnuLstBoth->isChecked());
  QVERIFY(!w->PartsForTest().Menu->MnuLstClip->isChecked());
  QVERIFY(w->PartsForTest().Menu->MnuOnTop->isChecked());  // on at design
  QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!w->isVisible());  // loaded hidden
  QCOMPARE(w->OuterGeometryTwips(), (layout::Rect{2040, 2805, 7005, 3750}));
  // Without "Window Predefinita" the defaults are the geometry as loaded.
  QCOMPARE(f.app->main.DefaultLeft, 2040);
  QCOMPARE(f.app->main.DefaultHeight, 3750);
  QCOMPARE(f.app->main.DefaultRapp, 0.17f);
  // The strip at rest: eyes 0, the on-top state, the pictures of mode 3.
  ButtonStrip* s = f.strip();
  QVERIFY(s->PictureVisible(StripButton::Min, 0));
  QVERIFY(s->PictureVisible(StripButton::OnTop, 0));
  QVERIFY(s->PictureVisible(StripButton::OnTop, 2));
  QVERIFY(!s->PictureVisible(StripButton::OnTop, 1));
  QVERIFY(s->PictureVisible(StripButton::ClipBoth, 0));
  QVERIFY(s->PictureVisible(StripButton::MarsBoth, 0));
  QVERIFY(!s->PictureVisible(StripButton::MarsBoth, 1));
}

void TestMainWindow::controlsCarryTheirNames() {
  Fixture f;
  Tessaloro* w = f.Open();
  for (const char* name : {"Text1", "MSFlexGrid1", "StatusBar1", "FramBttn", "Frame1", "Frame2", "Frame3",
                           "Label1", "ImgOnTopBttn3", "ImgMinBttn6", "ImgClipBoth3", "ImgMarsBoth0"}) {
    QVERIFY2(w->findChild<QWidget*>(QString::fromLatin1(name)), name);
  }
  QCOMPARE(w->windowTitle(), QStringLiteral("Tessaloro"));
  QCOMPARE(w->PartsForTest().Label1->text(), QStringLiteral("MODO EDIT"));
  QVERIFY(w->PartsForTest().Frame1->isHidden() && w->PartsForTest().Frame2->isHidden() && w->PartsForTest().Frame3->isHidden());
  QStringList captions;
  for (QAction* a : w->PartsForTest().Menu->MnuTessaloro->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  // The item commands' entries, which the item actions add, stand in their groups.
  const QStringList expected = {
      "Mi&nimizza\tCtrl+N", "In &Primo Piano\tCtrl+P", "&Salva come posizione predefinita\tCtrl+S",
      "Vai a posizione pre&definita\tCtrl+D", "-", "Lista Clipboard\tCtrl+F1", "Lista Marsupio\tCtrl+F2",
      "Lista Entrambi\tCtrl+F3", "-", "Inco&lla\tCtrl+V", "Copia nel &Marsupio\tCtrl+M",
      "Incolla nell'&editor\tCtrl+E", "&Unisci tutto", "-", "Cancella &voce\tDel", "&Cancella Clipboard",
      "Cancella &tutto", "-", "&Opzioni", "-", "&Help\tF1", "-", "Esc&i"};
  QCOMPARE(captions, expected);
  // No action shortcut may take the window's keys before the key handlers.
  for (QAction* a : w->PartsForTest().Menu->MnuTessaloro->actions()) QVERIFY(a->shortcut().isEmpty());
}

void TestMainWindow::windowKeysRoundTrip() {
  Fixture f("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\nHeight=4500\r\nRapp=0,25\r\n"
            "PrimoPiano=Falso\r\nModo=2\r\n",
            2);
  Tessaloro* w = f.Open();
  QCOMPARE(w->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
  QCOMPARE(f.app->main.Rapp, 0.25f);
  QVERIFY(!w->PartsForTest().Menu->MnuOnTop->isChecked());
  QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QCOMPARE(w->StatusText(), VersionCaption());
  QCOMPARE(w->CurrentLayout().text1.height, layout::RoundHalfEven(w->InnerHeightTwips() * 0.25));

  w->Unload();
  QCOMPARE(f.iniText(), QStringLiteral("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\nHeight=4500\r\n"
                                       "Rapp=0.25\r\nPrimoPiano=False\r\nModo=2\r\n"));
  QVERIFY(!f.app->main.MainShown);
  QTRY_VERIFY(f.w.isNull());  // deleted once the event loop runs

  // Opening it again restores what was saved.
  Tessaloro* again = f.Open();
  QCOMPARE(again->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
  QVERIFY(!again->PartsForTest().Menu->MnuOnTop->isChecked());
  QVERIFY(again->PartsForTest().Menu->MnuLstMars->isChecked());
  QCOMPARE(f.grid()->ColWidth(1), 0);
}

void TestMainWindow::threeGeometryKeysKeepTheDesignGeometry() {
  Fixture f("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\n");
  Tessaloro* w = f.Open();
  QCOMPARE(w->OuterGeometryTwips(), (layout::Rect{2040, 2805, 7005, 3750}));
  // The seven keys are all written at unload, in order, to an empty file too.
  Fixture empty;
  empty.Open()->Unload();
  const QStringList lines = empty.iniText().split(QStringLiteral("\r\n"));
  QStringList keys;
  for (const QString& l : lines) {
    if (!l.isEmpty()) keys << l.section(QLatin1Char('='), 0, 0);
  }
  QCOMPARE(keys, (QStringList{"[Window]", "Left", "Top", "Width", "Height", "Rapp", "PrimoPiano", "Modo"}));
}

void TestMainWindow::storedGeometryOffScreenIsBroughtBack() {
  // A width that is not a number counts as 0, and the place is far off every screen:
  // the window still opens big enough to use, with its title bar on a screen.
  Fixture f("[Window]\r\nLeft=-900000\r\nTop=900000\r\nWidth=largo\r\nHeight=0\r\n");
  Tessaloro* w = f.Open();
  const layout::Rect g = w->OuterGeometryTwips();
  QVERIFY2(g.width >= 2700 && g.height >= 1800, qPrintable(QStringLiteral("%1x%2").arg(g.width).arg(g.height)));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect px(g.left / 15, g.top / 15, g.width / 15, g.height / 15);
  QVERIFY(screen.intersected(px).width() >= 100);
  QVERIFY(screen.contains(QPoint(screen.center().x(), px.top())));
}

void TestMainWindow::badAppearanceStillOpens_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<float>("rapp");
  QTest::newRow("share 0") << QByteArray("[Window]\r\nRapp=0\r\n") << 0.0f;
  QTest::newRow("share 50") << QByteArray("[Window]\r\nRapp=50\r\n[Window Predefinita]\r\nDefaultRapp=50\r\n")
                            << 0.17f;
  QTest::newRow("share negative") << QByteArray("[Window]\r\nRapp=-0,5\r\n") << 0.17f;
  QTest::newRow("share not a number") << QByteArray("[Window]\r\nRapp=metà\r\n") << 0.0f;
  QTest::newRow("negative size") << QByteArray("[Window]\r\nLeft=-20\r\nTop=-20\r\nWidth=-7005\r\nHeight=-3750\r\n")
                                 << 0.17f;
  QTest::newRow("fonts that do not exist")
      << QByteArray("[Aspetto]\r\nText1FontName=Nessun Font\r\n0FontName=Nessun Font\r\n0FontSize=0\r\n"
                    "1FontName=Nessun Font\r\n1FontSize=-3\r\n2FontSize=abc\r\n")
      << 0.17f;
  QTest::newRow("colours with odd bits")
      << QByteArray("[Aspetto]\r\nText1ForeColor=2130706432\r\nText1BackColor=-2147483393\r\n1BackColor=-1\r\n"
                    "1ForeColorSel=99999999999\r\nGridBackColorFixed=-2147483600\r\n")
      << 0.17f;
  QTest::newRow("row height 0") << QByteArray("[Aspetto]\r\nSpessore righe=0\r\n") << 0.17f;
}

void TestMainWindow::badAppearanceStillOpens() {
  QFETCH(QByteArray, ini);
  QFETCH(float, rapp);
  Fixture f(ini);
  f.app->ShowMainWindow();
  Tessaloro* w = f.w = f.app->LoadedMainWindow();
  QVERIFY(w && w->isVisible());
  QCOMPARE(f.app->main.Rapp, rapp);
  QVERIFY(f.app->main.DefaultRapp >= 0.0f && f.app->main.DefaultRapp < 1.0f);
  // The grid lies inside the window with room for its rows, below the text box.
  const QRect grid = f.grid()->geometry();
  QVERIFY2(grid.height() > 0 && grid.bottom() <= w->height(), qPrintable(QStringLiteral("grid %1 in %2")
                                                                             .arg(grid.height()).arg(w->height())));
  QVERIFY(w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->geometry().bottom() < grid.top());
  QCOMPARE(f.grid()->Rows(), 31);
  QCOMPARE(f.grid()->TextMatrix(1, 1), QStringLiteral(" ") + kClipEntries[0]);
  w->ScrollToCurrentRow();
  w->GoToDefaultPos();
  QVERIFY(f.grid()->geometry().height() > 0);
}

void TestMainWindow::columnFonts() {
  Fixture f("[Aspetto]\r\n1FontName=DejaVu Sans\r\n1FontSize=12\r\n1FontBold=Vero\r\n2FontItalic=True\r\n"
            "0FontSize=9,75\r\n");
  f.app->history.MemoCount = 100;
  Must(PrepareClipSlots(f.app->history), "PrepareClipSlots");
  Must(PrepareMarsSlots(f.app->history), "PrepareMarsSlots");
  f.Open();
  Grid* g = f.grid();
  QCOMPARE(g->Rows(), 101);
  QCOMPARE(g->ColWidth(0), 470);  // from the grid font's 9.75 points
  for (int r = 0; r <= 100; ++r) {
    const QFont c1 = g->CellFont(r, 1), c2 = g->CellFont(r, 2);
    QCOMPARE(c1.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(c1.pointSizeF(), 12.0);
    QVERIFY(c1.bold() && !c1.italic());
    // Column 2's absent keys take what column 1 received.
    QCOMPARE(c2.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(c2.pointSizeF(), 12.0);
    QVERIFY(c2.bold() && c2.italic());
  }
  QCOMPARE(g->CellFont(5, 0).pointSizeF(), 9.75);
}

void TestMainWindow::highlightFollowsTheCurrentCell() {
  Fixture f("[Aspetto]\r\n1BackColorSel=255\r\n2ForeColorSel=65280\r\n");
  f.Open();
  Grid* g = f.grid();
  const MainState& m = f.app->main;
  QCOMPARE(g->CellBackColor(1, 1), 255);
  QCOMPARE(g->CellForeColor(1, 1), m.Col1ForeColorSel);
  QCOMPARE(g->CellBackColor(2, 1), m.Col1BackColor);
  QCOMPARE(ColourToQColor(255), QColor(255, 0, 0));

  g->SetCurrentCell(2, 2);
  QCOMPARE(g->CellBackColor(1, 1), m.Col1BackColor);
  QCOMPARE(g->CellForeColor(1, 1), m.Col1ForeColor);
  QCOMPARE(g->CellForeColor(2, 2), 65280);
  QCOMPARE(g->CellBackColor(2, 2), m.Col2BackColorSel);
  // Row 0 and column 0 are never painted as current.
  g->SetCurrentCell(0, 1);
  QCOMPARE(g->CellBackColor(0, 1), g->BackColorFixed());
  QCOMPARE(g->CellBackColor(2, 2), m.Col2BackColor);
  g->SetCurrentCell(3, 0);
  QCOMPARE(g->CellBackColor(3, 0), g->BackColorFixed());
  // A refill of column 1 ends with the highlight on ClipRow alone.
  f.w->FillClipColumn();
  for (int r = 1; r <= 30; ++r) {
    QCOMPARE(g->CellBackColor(r, 1), r == 1 ? 255 : m.Col1BackColor);
  }
}

void TestMainWindow::stripReleaseOutsideChangesNothing() {
  Fixture f;
  Tessaloro* w = f.Open();
  ButtonStrip* s = f.strip();
  Press(s, StripPoint(StripButton::ClipBoth, 180, 100));
  QVERIFY(s->PictureVisible(StripButton::ClipBoth, 2));
  // Dragged off the picture, still held: the pressed picture keeps the mouse.
  SendMouse(s, QEvent::MouseMove, StripPoint(StripButton::ClipBoth, 180, 300), Qt::NoButton, Qt::LeftButton);
  Release(s, StripPoint(StripButton::ClipBoth, 180, 300));
  QCOMPARE(f.app->main.ListMode, 3);
  // The lower part of a picture is outside: the strip returns to rest.
  Hover(s, StripPoint(StripButton::ClipBoth, 180, 100));
  QVERIFY(s->PictureVisible(StripButton::ClipBoth, 3));
  QCOMPARE(w->StatusText(), QStringLiteral("Mostra solo Lista Clipboard"));
  Hover(s, StripPoint(StripButton::ClipBoth, 180, 300));
  QVERIFY(!s->PictureVisible(StripButton::ClipBoth, 2));
  QVERIFY(!s->PictureVisible(StripButton::ClipBoth, 3));
  QCOMPARE(w->StatusText(), VersionCaption());
  // The status bar's own surface returns the strip to rest as well, and the font to regular.
  Press(s, StripPoint(StripButton::MarsBoth, 180, 100));
  w->SetStatusBold(true);
  Hover(w->PartsForTest().StatusBar1, QPoint(w->PartsForTest().StatusBar1->width() - 5, 5));
  QVERIFY(!s->PictureVisible(StripButton::MarsBoth, 2));
  QVERIFY(!w->StatusBold());
  QCOMPARE(w->StatusText(), VersionCaption());
}

void TestMainWindow::stripViewButtonsSwitchModes() {
  Fixture f;
  Tessaloro* w = f.Open();
  ButtonStrip* s = f.strip();
  const QPoint pouch = StripPoint(StripButton::MarsBoth, 180, 100);
  Press(s, pouch);
  Release(s, pouch);
  QCOMPARE(f.app->main.ListMode, 2);
  QVERIFY(w->PartsForTest().Menu->MnuLstMars->isChecked());
  QVERIFY(s->PictureVisible(StripButton::MarsBoth, 1));
  QVERIFY(!s->PictureVisible(StripButton::MarsBoth, 0));
  QVERIFY(!s->PictureVisible(StripButton::MarsBoth, 2));
  QCOMPARE(f.grid()->ColWidth(1), 0);
  Hover(s, pouch);
  QCOMPARE(w->StatusText(), QStringLiteral("Mostra entrambe le Liste"));

  // The minimise button: hover hint, pressed look.
  const QPoint eyes = StripPoint(StripButton::Min, 180, 100);
  Hover(s, eyes);
  QCOMPARE(w->StatusText(), QStringLiteral("Minimizza nella Tray bar"));
  QVERIFY(s->PictureVisible(StripButton::Min, 6));
  Press(s, eyes);
  QVERIFY(s->PictureVisible(StripButton::Min, 4) && s->PictureVisible(StripButton::Min, 5));
  QVERIFY(!s->PictureVisible(StripButton::Min, 6));
}

void TestMainWindow::stripOnTopLeftEdgeDoesNotToggle() {
  Fixture f;
  Tessaloro* w = f.Open();
  ButtonStrip* s = f.strip();
  const QPoint edge = StripPoint(StripButton::OnTop, 60, 100);
  Hover(s, edge);
  QVERIFY(s->PictureVisible(StripButton::OnTop, 3));
  QCOMPARE(w->StatusText(), QStringLiteral("Disattiva Primo Piano"));
  Press(s, edge);
  // Pressed: the sunken border around the picture of the state a click gives.
  QVERIFY(s->PictureVisible(StripButton::OnTop, 1));
  QVERIFY(!s->PictureVisible(StripButton::OnTop, 0));
  QVERIFY(s->PictureVisible(StripButton::OnTop, 2));
  Release(s, edge);
  QVERIFY(w->PartsForTest().Menu->MnuOnTop->isChecked());

  const QPoint middle = StripPoint(StripButton::OnTop, 180, 100);
  Press(s, middle);
  Release(s, middle);
  QVERIFY(!w->PartsForTest().Menu->MnuOnTop->isChecked());
  QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(s->PictureVisible(StripButton::OnTop, 1));
  QVERIFY(!s->PictureVisible(StripButton::OnTop, 2));
  QCOMPARE(w->StatusText(), QStringLiteral("Attiva Primo Piano"));
}

void TestMainWindow::stripOnTopDoubleClick() {
  Fixture f;
  Tessaloro* w = f.Open();
  ButtonStrip* s = f.strip();
  w->SetOuterGeometryTwips(3000, 3000, 6000, 4000);
  const QPoint p = StripPoint(StripButton::OnTop, 180, 100);
  // press, release, double-click, release: three toggles in all.
  Press(s, p);
  Release(s, p);
  SendMouse(s, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
  Release(s, p);
  QVERIFY(!w->PartsForTest().Menu->MnuOnTop->isChecked());
  QCOMPARE(w->OuterGeometryTwips(), (layout::Rect{2040, 2805, 7005, 3750}));
  // With both releases on the left edge, only the double-click toggles.
  const QPoint edge = StripPoint(StripButton::OnTop, 60, 100);
  Press(s, edge);
  Release(s, edge);
  SendMouse(s, QEvent::MouseButtonDblClick, edge, Qt::LeftButton, Qt::LeftButton);
  Release(s, edge);
  QVERIFY(w->PartsForTest().Menu->MnuOnTop->isChecked());
}

void TestMainWindow::keyPreviewRunsWindowKeysAndPassesThemOn() {
  Fixture f;
  Tessaloro* w = f.Open();
  Grid* g = f.grid();
  QSignalSpy gridKeys(g, &Grid::KeyDown);
  QTest::keyClick(g, Qt::Key_F2, Qt::ControlModifier);
  QCOMPARE(f.app->main.ListMode, 2);
  QCOMPARE(gridKeys.last().at(0).toInt(), int(Qt::Key_F2));  // the grid still got the key
  QTest::keyClick(g, Qt::Key_F1, Qt::ControlModifier);
  QCOMPARE(f.app->main.ListMode, 1);
  QTest::keyClick(w->Text1(), Qt::Key_F3, Qt::ControlModifier);
  QCOMPARE(f.app->main.ListMode, 3);
  QTest::keyClick(g, Qt::Key_P, Qt::ControlModifier);
  QVERIFY(!w->PartsForTest().Menu->MnuOnTop->isChecked());
  QTest::keyClick(g, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(!w->PartsForTest().Menu->MnuOnTop->isChecked());
  // Ctrl+S works even with its menu item disabled.
  w->PartsForTest().Menu->MnuSalvaDefaultPos->setEnabled(false);
  w->SetOuterGeometryTwips(1500, 1500, 6000, 4500);
  QTest::keyClick(g, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(f.app->main.DefaultLeft, 1500);
  QVERIFY(f.iniText().contains(QStringLiteral("DefaultLeft=1500\r\n")));
  // Ctrl+N hides to the tray.
  w->show();
  QTest::keyClick(g, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  QVERIFY(w->isVisible());
  QTest::keyClick(g, Qt::Key_N, Qt::ControlModifier);
  QVERIFY(!w->isVisible());
  QVERIFY(!f.app->main.MainShown);
}

void TestMainWindow::splitterDragSetsTheShare() {
  Fixture f;
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  MainState& m = f.app->main;
  const int gridTopPx = f.grid()->y();
  const QPoint zone(100, gridTopPx - 2);  // the gap between Text1 and the grid
  QVERIFY(!w->childAt(zone));
  Hover(w, zone);
  QVERIFY(m.SplitterArmed);
  QCOMPARE(w->cursor().shape(), Qt::SizeVerCursor);
  Press(w, zone);
  QVERIFY(m.SplitterDrag);
  QVERIFY(w->PartsForTest().Frame1->isVisible());
  SendMouse(w, QEvent::MouseMove, QPoint(100, 67), Qt::NoButton, Qt::LeftButton);
  QCOMPARE(w->PartsForTest().Frame1->y(), 67);
  Release(w, QPoint(100, 67));  // 1005 twips down
  QVERIFY(!m.SplitterDrag);
  QVERIFY(w->PartsForTest().Frame1->isHidden());
  QCOMPARE(w->CurrentLayout().text1.height, 1005 - 90);
  QCOMPARE(w->CurrentLayout().grid.top, 1005 - 30);
  QCOMPARE(m.Rapp, float(915.0 / w->InnerHeightTwips()));
  // Resizing keeps the share.
  w->resize(w->width(), w->height() + 30);
  QCOMPARE(w->CurrentLayout().text1.height, layout::RoundHalfEven(w->InnerHeightTwips() * double(m.Rapp)));
}

void TestMainWindow::popupMenuForColumns() {
  Fixture f;
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QStringList shown;
  bool saveEnabled = true;
  w->SetMenuPopper([&](QMenu* menu) {
    shown.clear();
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator() && a->isVisible()) shown << a->objectName();
    }
    saveEnabled = w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled();
  });
  Grid* g = f.grid();
  QWindow* win = w->windowHandle();
  const QPoint cell2 = In(w, g, g->CellRect(2, 2).center());
  QTest::mousePress(win, Qt::RightButton, {}, cell2);
  QVERIFY(shown.contains(QStringLiteral("MnuIncolla")));
  QVERIFY(!shown.contains(QStringLiteral("MnuMarsupio")));
  QVERIFY(!shown.contains(QStringLiteral("MnuUnisci")));
  QVERIFY(!saveEnabled);  // nothing moved since load
  QCOMPARE(w->StatusText(), QStringLiteral("Trascina e rilascia per spostare"));
  QVERIFY(w->Drag().FromMars());
  QTest::mouseRelease(win, Qt::RightButton, {}, cell2);

  w->SetOuterGeometryTwips(1500, 1500, 6000, 4500);
  w->PopupMenuForColumn(1);
  QVERIFY(!shown.contains(QStringLiteral("MnuIncolla")));
  QVERIFY(shown.contains(QStringLiteral("MnuMarsupio")));
  QVERIFY(shown.contains(QStringLiteral("MnuUnisci")));
  QVERIFY(saveEnabled);

  // A press on a header makes row 0 current, in the column of the pouch entry
  // that the right click above made current.
  const QPoint header = In(w, g, g->CellRect(0, 1).topLeft() + QPoint(20, 5));
  QTest::mousePress(win, Qt::LeftButton, {}, header);
  QCOMPARE(g->MouseRow(), 0);
  QCOMPARE(g->Row(), 0);
  QCOMPARE(g->Col(), 2);
}

void TestMainWindow::defaultPositionSaveAndReturn() {
  Fixture f("[Window Predefinita]\r\nDefaultLeft=1200\r\nDefaultTop=900\r\nDefaultWidth=6600\r\n"
            "DefaultHeight=4200\r\nDefaultRapp=0.3\r\nDefaultEnabled=False\r\n");
  Tessaloro* w = f.Open();
  QVERIFY(!w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled());
  MainState& m = f.app->main;
  QCOMPARE(m.DefaultRapp, 0.3f);
  w->GoToDefaultPos();
  QCOMPARE(w->OuterGeometryTwips(), (layout::Rect{1200, 900, 6600, 4200}));
  QCOMPARE(m.Rapp, 0.3f);
  QCOMPARE(w->CurrentLayout().text1.height, layout::RoundHalfEven(w->InnerHeightTwips() * double(0.3f)));
  w->UpdateSaveDefaultItem();
  QVERIFY(!w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled());
  m.Rapp = 0.4f;
  w->UpdateSaveDefaultItem();
  QVERIFY(w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled());

  w->SaveDefaultPos();
  QVERIFY(!w->PartsForTest().Menu->MnuSalvaDefaultPos->isEnabled());
  QCOMPARE(m.DefaultRapp, 0.4f);
  QVERIFY(f.iniText().endsWith(QStringLiteral("[Window Predefinita]\r\nDefaultLeft=1200\r\nDefaultTop=900\r\n"
                                              "DefaultWidth=6600\r\nDefaultHeight=4200\r\nDefaultRapp=0.4\r\n"
                                              "DefaultEnabled=False\r\n")));
}

void TestMainWindow::text1ChangeFindsTheMarsRow() {
  Fixture f;
  Tessaloro* w = f.Open();
  QCOMPARE(f.app->history.MarsRow, 0);
  f.app->main.TextChanged = false;
  f.app->history.ClipText = kClipEntries[1];  // held by pouch row 2
  w->SetText1(kClipEntries[1]);
  QCOMPARE(f.app->history.MarsRow, 2);
  QVERIFY(f.app->main.TextChanged);
  QVERIFY(!w->Text1()->isReadOnly());
  // Typing counts as a change as well; the search is for the clipboard text.
  f.app->history.ClipText = QStringLiteral("non nel marsupio");
  QTest::keyClicks(w->Text1(), QStringLiteral("x"));
  QCOMPARE(f.app->history.MarsRow, 0);
}

// Captures while the window is hidden: Text1 is laid out only when the window is
// shown, but what the user then sees, and what the change handler derived when
// each text was set, are as if every text had gone into Text1 at once.
void TestMainWindow::hiddenWindowShowsTheLastTextOnceShown() {
  Fixture f;
  fake::FakeClipboard* clipboard = f.fakes.clipboard;
  Tessaloro* w = f.Open();
  QVERIFY(!w->isVisible());
  // Read past the window's own accessor, as the screen shows it.
  auto* shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
  const QString longText = QString(40000, QLatin1Char('a'));
  for (const QString& text : {QStringLiteral("uno"), longText, kClipEntries[1]}) {
    clipboard->SetExternal(text);
    f.app->Tick();
  }
  // The last text is in both lists (rows 4 and 2): the handler has found the pouch row.
  QCOMPARE(f.app->history.ClipRow, 4);
  QCOMPARE(f.app->history.MarsRow, 2);
  QVERIFY(f.app->main.TextChanged);
  // Found when the text was set, not searched again when the window is shown.
  QVERIFY(WriteSlot(f.app->history.MarsFiles[2], QStringLiteral("altro")));
  f.app->ShowMainWindow();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QCOMPARE(shown->toPlainText(), kClipEntries[1]);
  QCOMPARE(f.app->history.MarsRow, 2);

  // Shown: set at once. Hidden again: the next text waits for the next show.
  clipboard->SetExternal(longText);
  f.app->Tick();
  QCOMPARE(shown->toPlainText().size(), 32000);
  f.app->HideMainWindow();
  clipboard->SetExternal(QStringLiteral("due"));
  f.app->Tick();
  QCOMPARE(f.app->history.MarsRow, 0);
  f.app->ShowMainWindow();
  QCOMPARE(shown->toPlainText(), QStringLiteral("due"));
  QCOMPARE(w->Text1()->toPlainText(), QStringLiteral("due"));
}

void TestMainWindow::scrollToCurrentRow() {
  Fixture f;
  f.app->history.MemoCount = 100;
  Must(PrepareClipSlots(f.app->history), "PrepareClipSlots");
  Must(PrepareMarsSlots(f.app->history), "PrepareMarsSlots");
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  Grid* g = f.grid();
  f.app->history.ClipRow = 60;
  g->SetCurrentCell(60, 1);
  w->ScrollToCurrentRow();
  const int v = layout::RoundHalfEven(double(g->HeightTwips()) / g->RowHeight(60));
  QCOMPARE(g->TopRow(), layout::RoundHalfEven(60 - v / 2.0 + 1));
  const QRect row60 = g->CellRect(60, 1);
  QVERIFY(row60.top() > g->CellRect(0, 1).bottom());
  QVERIFY(row60.bottom() < g->height());
  // Column 0 current: nothing moves.
  g->SetTopRow(1);
  g->SetCurrentCell(60, 0);
  w->ScrollToCurrentRow();
  QCOMPARE(g->TopRow(), 1);
  // Near the top the first row stays on top.
  f.app->history.ClipRow = 3;
  g->SetCurrentCell(3, 1);
  w->ScrollToCurrentRow();
  QCOMPARE(g->TopRow(), 1);
}

void TestMainWindow::closeBoxUnloads() {
  Fixture f;
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  f.app->main.EditMode = true;
  w->Drag().Press(1);
  w->Drag().Move(4);
  QVERIFY(w->close());
  QTRY_VERIFY(f.w.isNull());
  QVERIFY(!f.app->main.MainShown);
  QVERIFY(!f.app->main.EditMode);
  IniStore ini;
  ini.IniPath = f.app->shell.IniPath;
  QVERIFY(ini.LoadIni());
  QCOMPARE(ini.GetIniValue(QStringLiteral("Window"), QStringLiteral("Modo")), QStringLiteral("3"));
  QCOMPARE(ini.GetIniValue(QStringLiteral("Window"), QStringLiteral("PrimoPiano")), QStringLiteral("True"));
  QCOMPARE(ini.GetIniValue(QStringLiteral("Window"), QStringLiteral("Rapp")), QStringLiteral("0.17"));
  // The drag went with the window: the next one starts with none.
  const EntryDrag& drag = f.Open()->Drag();
  QCOMPARE(drag.Row(), 0);
  QVERIFY(!drag.FromEither());
}

// Under a window manager the stored size is the outer frame: a reload must not
// grow the window by its frame each time. (Offscreen there is no frame at all.)
void TestMainWindow::shownWindowKeepsItsGeometryAcrossReloads() {
  Fixture f("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\nHeight=4500\r\n");
  const layout::Rect stored{1500, 1200, 6000, 4500};
  for (int round = 0; round < 2; ++round) {
    Tessaloro* w = f.Open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_COMPARE(w->OuterGeometryTwips(), stored);
    QVERIFY(w->close());
    QTRY_VERIFY(f.w.isNull());
  }
}

void TestMainWindow::maximisedWindowSavesItsNormalGeometry() {
  Fixture f("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\nHeight=4500\r\n");
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QTRY_COMPARE(w->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
  w->showMaximized();
  QTRY_VERIFY(w->isMaximized() && w->OuterGeometryTwips().width > 6000);
  // The default saved now is the maximised geometry ...
  w->SaveDefaultPos();
  QVERIFY(f.app->main.DefaultWidth > 6000);
  // ... while the unload saves the normal one.
  QVERIFY(w->close());
  QTRY_VERIFY(f.w.isNull());
  IniStore ini;
  ini.IniPath = f.app->shell.IniPath;
  QVERIFY(ini.LoadIni());
  QCOMPARE(ini.GetIniValue(QStringLiteral("Window"), QStringLiteral("Width")), QStringLiteral("6000"));
  QCOMPARE(ini.GetIniValue(QStringLiteral("Window"), QStringLiteral("Left")), QStringLiteral("1500"));
}

void TestMainWindow::onTopKeepsThePlace() {
  Fixture f("[Window]\r\nLeft=1500\r\nTop=1200\r\nWidth=6000\r\nHeight=4500\r\n");
  Tessaloro* w = f.Open();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QTRY_COMPARE(w->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
  w->ToggleOnTop();
  QVERIFY(w->isVisible());
  QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QTRY_COMPARE(w->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
  w->ToggleOnTop();
  QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QTRY_COMPARE(w->OuterGeometryTwips(), (layout::Rect{1500, 1200, 6000, 4500}));
}


void TestMainWindow::statusBarHoverRestsTheStrip() {
  Fixture f;
  Tessaloro* w = f.Open();
  QWindow* win = ShownWindow(w);
  QVERIFY(win);
  ButtonStrip* s = f.strip();
  QTest::mouseMove(win, In(w, s, StripPoint(StripButton::Min, 180, 100)));
  QCOMPARE(w->StatusText(), QStringLiteral("Minimizza nella Tray bar"));
  QVERIFY(s->PictureVisible(StripButton::Min, 6));  // the raised border
  w->SetStatusBold(true);
  // Onto panel 2, which covers that part of the status bar.
  QWidget* bar = w->PartsForTest().StatusBar1;
  const QPoint panel2 = In(w, bar, QPoint(bar->width() - 20, bar->height() / 2));
  QVERIFY(w->findChild<QLabel*>(QStringLiteral("Panel2"))->geometry().contains(bar->mapFrom(w, panel2)));
  QTest::mouseMove(win, panel2);
  QCOMPARE(w->StatusText(), VersionCaption());
  QVERIFY(!s->PictureVisible(StripButton::Min, 6));
  QVERIFY(!w->StatusBold());
}

void TestMainWindow::leavingTheSplitterZoneForAControl_data() {
  QTest::addColumn<QString>("control");
  QTest::newRow("an entry cell") << QStringLiteral("cell");
  QTest::newRow("a header cell") << QStringLiteral("header");
  QTest::newRow("the text box's scroll bar") << QStringLiteral("scrollbar");
}

void TestMainWindow::leavingTheSplitterZoneForAControl() {
  QFETCH(QString, control);
  Fixture f;
  Tessaloro* w = f.Open();
  QWindow* win = ShownWindow(w);
  QVERIFY(win);
  Grid* g = f.grid();
  const QPoint zone(100, g->y() - 2);
  QTest::mouseMove(win, zone);
  QVERIFY(f.app->main.SplitterArmed);
  QCOMPARE(w->cursor().shape(), Qt::SizeVerCursor);

  QPoint target;
  if (control == QLatin1String("cell")) {
    target = In(w, g, g->CellRect(1, 1).center());
  } else if (control == QLatin1String("header")) {
    target = In(w, g, g->CellRect(0, 1).topLeft() + QPoint(20, 5));
  } else {
    QWidget* bar = w->Text1()->verticalScrollBar();
    target = In(w, bar, QPoint(bar->width() / 2, bar->height() - 5));
  }
  QWidget* under = w->childAt(target);
  QVERIFY(under);
  QTest::mouseMove(win, target);
  QVERIFY(!f.app->main.SplitterArmed);
  QVERIFY2(under->cursor().shape() != Qt::SizeVerCursor, qPrintable(under->objectName()));
  // A press there starts no drag.
  QTest::mousePress(win, Qt::LeftButton, {}, target);
  QTest::mouseRelease(win, Qt::LeftButton, {}, target);
  QVERIFY(!f.app->main.SplitterDrag);
}

void TestMainWindow::pressOnARowNumberMakesItsRowCurrent() {
  Fixture f;
  Tessaloro* w = f.Open();
  QWindow* win = ShownWindow(w);
  QVERIFY(win);
  Grid* g = f.grid();
  QCOMPARE(g->Row(), 1);
  const QPoint number = In(w, g, g->CellRect(3, 0).center());
  QTest::mousePress(win, Qt::LeftButton, {}, number);
  QCOMPARE(g->MouseRow(), 3);
  QCOMPARE(g->Row(), 3);
  QCOMPARE(g->Col(), 0);
  QTest::mouseRelease(win, Qt::LeftButton, {}, number);
  // No entry highlight is painted in the number column, and the old one is gone.
  QCOMPARE(g->CellBackColor(1, 1), f.app->main.Col1BackColor);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
