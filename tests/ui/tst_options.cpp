// The options dialog driven through the application object: opening and closing
// with the on-top suspension and the tray items, placement, the spin controls,
// the live preview, "OK" with the exact lines it writes, "Default", "Annulla"
// and its snapshot, and the modal choices answered through the dialog's
// injection point. Fake desktop facilities, temporary folder.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include "app/App.h"
#include "app/ClipTray.h"
#include "fakes/TestApp.h"
#include "history/ColumnFill.h"
#include "history/SlotFile.h"
#include "settings/Appearance.h"
#include "settings/IniStore.h"
#include "ui/main/Colours.h"
#include "ui/main/Grid.h"
#include "ui/main/MainState.h"
#include "ui/main/Tessaloro.h"
#include "ui/options/Opzioni.h"
#include "ui/options/Placement.h"

using namespace tess;

namespace {

const QString kLong = QStringLiteral("Una frase abbastanza lunga da superare quaranta caratteri, e oltre");

// A started program in a temporary folder, with a settings file of our own.
struct Fixture : fake::TestApp {
  explicit Fixture(const QByteArray& ini = "[Generali]\r\nPathEditor=/usr/bin/featherpad\r\n"
                                           "PathSuono=/opt/suoni/Clip.wav\r\n") {
    fake::AppSetup{.settings = ini, .start = fake::Start::StartUp, .clip = {kLong}, .mars = {kLong}}.Into(*this);
    app->SetSuspended(true);  // ticks only when a test runs one
    // Already handled: the main window's load finds it as the newest entry.
    app->history.ClipText = app->history.LastClipText = kLong;
    clipboard->SetExternal(kLong);
  }
  Opzioni* Open() {
    app->ShowOptions();
    return app->OptionsDialog();
  }
  Tessaloro* w() const { return app->LoadedMainWindow(); }
  Grid* grid() const { return w()->MSFlexGrid1(); }
  QByteArray iniBytes() const {
    QFile f(dir.filePath("Clip.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString slot(int n, bool mars = false) const {
    return mars ? MarsSlotPath(dir.filePath("Dati"), n) : ClipSlotPath(dir.filePath("Dati"), n);
  }
};

QByteArray Golden(const QString& name) {
  QFile f(QStringLiteral(TESSALORO_TEST_DATA "/") + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing golden file>");
}

// The upper arrow of a spin control, once.
void ArrowUp(QScrollBar* spin) { spin->triggerAction(QAbstractSlider::SliderSingleStepSub); }
void ArrowDown(QScrollBar* spin) { spin->triggerAction(QAbstractSlider::SliderSingleStepAdd); }

// Changes every one of the forty values through the dialog's own controls.
void ChangeEverything(Opzioni* d) {
  int colour = 0x010203;
  d->choosers.colour = [&colour](const QColor&) -> std::optional<QColor> {
    colour += 0x030507;
    return ColourToQColor(colour);
  };
  int size = 10;
  d->choosers.font = [&size](const QFont&) -> std::optional<QFont> {
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPointSizeF(++size);
    f.setBold(true);
    f.setItalic(true);
    f.setUnderline(true);
    return f;
  };
  d->choosers.file = [](const QString& filter, bool) -> std::optional<QString> {
    return filter.contains("wav") ? QStringLiteral("/tmp/altro suono.wav") : QStringLiteral("/opt/my editor/ed it");
  };
  ArrowUp(d->VScroll1());
  ArrowUp(d->VScroll2());
  ArrowUp(d->VScroll3());
  d->Check1()->click();
  d->Command7()->click();
  d->Command1()->click();
  for (int i = 0; i < 14; ++i) {
    QTest::mouseClick(d->SwatchLabel(i), Qt::LeftButton);
  }
  for (int i = 0; i < 4; ++i) d->FontButton(i)->click();
}

QList<int32_t> Colours(const Appearance& a) {
  return {a.NormForeColor,    a.NormBackColor,    a.EdForeColor,   a.EdBackColor,   a.ForeColorFixed,
          a.BackColorFixed,   a.Col1ForeColor,    a.Col1BackColor, a.Col1ForeColorSel, a.Col1BackColorSel,
          a.Col2ForeColor,    a.Col2BackColor,    a.Col2ForeColorSel, a.Col2BackColorSel};
}

}  // namespace

class TestOptions : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }

  void opensWithThePresentValues();
  void defaultButtonOnlyOnAspetto();
  void aboutBoxIsReadOnly();
  void onTopSuspendedWhileOpen_data();
  void onTopSuspendedWhileOpen();
  void placement_data();
  void placement();
  void spinRangesAtTheirEnds();
  void charactersPerCellRefillAtOnce();
  void annullaRestoresTheSnapshot();
  void okWritesTheFortyKeys_data();
  void okWritesTheFortyKeys();
  void defaultRemovesTheLook();
  void shorterHistoryKeepsTheGridValid();
  void cancelledChoicesChangeNothing_data();
  void cancelledChoicesChangeNothing();
  void colourChoiceIsLive();
  void fontDialogOpensAtThePresentFont();
  void fontChoiceReachesTheHeading();
  void soundAndEditorAtOnce();
  void tickDuringAModalChoice_data();
  void tickDuringAModalChoice();
  void mainWindowHiddenMeanwhile();
  void editInProgressIsCommitted_data();
  void editInProgressIsCommitted();
  void controlSizes_data();
  void controlSizes();
};

void TestOptions::opensWithThePresentValues() {
  Fixture f;
  Opzioni* d = f.Open();
  QVERIFY(d);
  QVERIFY(d->isVisible());
  QCOMPARE(d->windowTitle(), QStringLiteral("Tessaloro - Opzioni"));
  QCOMPARE(SpinValue(d->VScroll1()), 30);
  QCOMPARE(d->Label1()->text(), QStringLiteral("30"));
  QCOMPARE(SpinValue(d->VScroll2()), 30);
  QCOMPARE(d->Label7()->text(), QStringLiteral("/usr/bin/featherpad"));
  QCOMPARE(d->Label24()->text(), QStringLiteral("/opt/suoni/Clip.wav"));
  QCOMPARE(d->findChild<QLabel*>("Label14")->text(), QStringLiteral("Tessaloro 2.3  Rev. 1"));
  QCOMPARE(d->findChild<QLabel*>("Label4")->text(), QStringLiteral("Tessaloro 2.3  Rev. 1"));
  QCOMPARE(d->SavedValues(), d->Present());
  // The tray cannot open it twice, and cannot show or hide the window meanwhile.
  ClipTray* tray = f.app->tray();
  QVERIFY(!tray->MnuApri->isEnabled());
  QVERIFY(!tray->MnuMinimizza->isEnabled());
  QVERIFY(!tray->MnuOpzioni->isEnabled());
  // Opening again only brings back the same dialog.
  f.app->ShowOptions();
  QCOMPARE(f.app->OptionsDialog(), d);
  QPointer<Opzioni> gone(d);
  d->close();
  QVERIFY(!f.app->OptionsDialog());
  QTRY_VERIFY(!gone);
  QVERIFY(tray->MnuOpzioni->isEnabled());
  // Each opening starts from the design state of the controls.
  Opzioni* again = f.Open();
  QCOMPARE(again->TabStrip1()->currentIndex(), 0);
  QVERIFY(again->Command5()->isHidden());
}

void TestOptions::defaultButtonOnlyOnAspetto() {
  Fixture f;
  Opzioni* d = f.Open();
  QVERIFY(d->Command5()->isHidden());
  d->TabStrip1()->setCurrentIndex(1);
  QVERIFY(!d->Command5()->isHidden());
  d->TabStrip1()->setCurrentIndex(2);
  QVERIFY(d->Command5()->isHidden());
}

void TestOptions::aboutBoxIsReadOnly() {
  Fixture f;
  Opzioni* d = f.Open();
  const QString about = d->AboutText();
  const QStringList lines = about.split("\r\n");
  QCOMPARE(lines.size(), 10);
  QCOMPARE(lines[0], QString());
  QCOMPARE(lines[2], QString::fromUtf8("Win 95/98 e Win NT 4. \u00CA stata scritta"));
  QCOMPARE(lines[6], QStringLiteral("sono molto graditi.  Inviare a:"));
  QCOMPARE(lines[8], lines[8].toUpper());
  QTextEdit* box = d->AboutBox();
  const QString shown = box->toPlainText();
  d->TabStrip1()->setCurrentIndex(2);
  box->setFocus();
  QTest::keyClicks(box, "xyz");
  QTest::keyClick(box, Qt::Key_Backspace);
  box->insertPlainText("incollato");
  QCOMPARE(box->toPlainText(), shown);
}

void TestOptions::onTopSuspendedWhileOpen_data() {
  QTest::addColumn<QString>("closeBy");
  QTest::addColumn<bool>("userSwitchesOnAgain");
  QTest::newRow("close box") << "close" << false;
  QTest::newRow("OK") << "ok" << false;
  QTest::newRow("tray click") << "tray" << false;
  QTest::newRow("switched on meanwhile") << "close" << true;
  QTest::newRow("quit") << "quit" << false;
}

// Open while on top: off while open, on again after any way of closing, and
// not toggled twice when the user switched it on again meanwhile.
void TestOptions::onTopSuspendedWhileOpen() {
  QFETCH(QString, closeBy);
  QFETCH(bool, userSwitchesOnAgain);
  Fixture f;
  Opzioni* d = f.Open();
  QVERIFY(!f.w()->OnTopChecked());
  if (userSwitchesOnAgain) f.w()->ToggleOnTop();
  if (closeBy == "close") d->close();
  if (closeBy == "ok") d->ClickOk();
  if (closeBy == "tray") f.app->tray()->IconLeftDown();
  if (closeBy == "quit") {
    // The dialog closes before the window saves its state.
    f.app->QuitApp();
    IniStore saved;
    saved.IniPath = f.dir.filePath("Clip.ini");
    QVERIFY(saved.LoadIni());
    QCOMPARE(saved.GetIniValue("Window", "PrimoPiano"), QStringLiteral("True"));
    return;
  }
  QVERIFY(!f.app->OptionsDialog());
  QVERIFY(f.w()->OnTopChecked());
}

void TestOptions::placement_data() {
  QTest::addColumn<QList<int>>("mainWindow");  // left, top, width, height
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("top");
  // The dialog 5025 x 5955 on a screen of 19200 x 14400 twips; its own place is 7000, 4000.
  QTest::newRow("right side") << QList<int>{1000, 3000, 7000, 4000} << 8000 << 2022;
  QTest::newRow("left side") << QList<int>{12000, 3000, 7000, 4000} << 6975 << 2022;
  QTest::newRow("neither side") << QList<int>{5000, 3000, 9200, 4000} << 7000 << 4000;
  QTest::newRow("right edge 31 short") << QList<int>{5000, 3000, 9144, 4000} << 7000 << 4000;
  QTest::newRow("right edge just fits") << QList<int>{5000, 3000, 9143, 4000} << 14143 << 2022;
  QTest::newRow("top clamped to 30") << QList<int>{1000, 100, 7000, 3000} << 8000 << 30;
  QTest::newRow("top clamped to the screen") << QList<int>{1000, 9000, 7000, 4000} << 8000 << 7965;
}

void TestOptions::placement() {
  QFETCH(QList<int>, mainWindow);
  QFETCH(int, left);
  QFETCH(int, top);
  const options::Place p = options::PlaceBeside(5025, 5955, mainWindow[0], mainWindow[1], mainWindow[2],
                                                mainWindow[3], 19200, 14400, options::Place{7000, 4000});
  QCOMPARE(p.left, left);
  QCOMPARE(p.top, top);
}

void TestOptions::spinRangesAtTheirEnds() {
  Fixture f;
  Opzioni* d = f.Open();
  struct End {
    QScrollBar* spin;
    int low, high;
  };
  for (const End& e : {End{d->VScroll1(), 10, 100}, End{d->VScroll2(), 10, 200}, End{d->VScroll3(), 250, 990}}) {
    e.spin->setValue(-e.high);
    ArrowUp(e.spin);
    QCOMPARE(SpinValue(e.spin), e.high);
    e.spin->setValue(-e.low);
    ArrowDown(e.spin);
    QCOMPARE(SpinValue(e.spin), e.low);
  }
  // The history length is only shown; the row height is live.
  QCOMPARE(d->Label1()->text(), QStringLiteral("10"));
  QCOMPARE(f.grid()->Rows(), 31);
  QCOMPARE(f.grid()->RowHeightMin(), 250);
  ArrowUp(d->VScroll3());
  QCOMPARE(f.grid()->RowHeightMin(), 260);
  QCOMPARE(d->Label17()->text(), QStringLiteral("260"));
}

void TestOptions::charactersPerCellRefillAtOnce() {
  Fixture f;
  Opzioni* d = f.Open();
  QCOMPARE(SpinValue(d->VScroll2()), 30);
  const QString at30 = f.grid()->TextMatrix(1, 1);
  ArrowUp(d->VScroll2());
  QCOMPARE(SpinValue(d->VScroll2()), 40);
  QCOMPARE(d->Label5()->text(), QStringLiteral("40"));
  QCOMPARE(f.app->main.RowChars, 40);
  const QString cut40 = CellTextFor(kLong, 40, false);
  QVERIFY2(at30 != cut40, qPrintable(at30));
  QCOMPARE(f.grid()->TextMatrix(1, 1), cut40);
  QCOMPARE(f.grid()->TextMatrix(1, 2), cut40);
}

// Every one of the forty values changed, "Annulla": all back on screen and in
// the program, nothing written. Twice changes nothing more; "OK" then saves
// the opening values.
void TestOptions::annullaRestoresTheSnapshot() {
  Fixture f;
  Opzioni* d = f.Open();
  const OptionsSnapshot opening = d->SavedValues();
  const QString cellAtOpening = f.grid()->TextMatrix(1, 1);
  const QByteArray fileAtOpening = f.iniBytes();
  ChangeEverything(d);
  const OptionsSnapshot changed = d->Present();
  // Every value moved (the history length only in the dialog until "OK").
  QCOMPARE(SpinValue(d->VScroll1()), 31);
  QVERIFY(changed.RowChars != opening.RowChars);
  QVERIFY(changed.EditorPath != opening.EditorPath);
  QVERIFY(changed.SoundOn != opening.SoundOn);
  QVERIFY(changed.SoundFile != opening.SoundFile);
  const Appearance& a = opening.look;
  const Appearance& b = changed.look;
  QVERIFY(a.text1Font != b.text1Font && a.gridFont != b.gridFont && a.col1Font != b.col1Font &&
          a.col2Font != b.col2Font && a.RowHeightMin != b.RowHeightMin);
  const QList<int32_t> before = Colours(a), after = Colours(b);
  for (int i = 0; i < before.size(); ++i) QVERIFY2(before[i] != after[i], qPrintable(QString::number(i)));
  QVERIFY(f.grid()->TextMatrix(1, 1) != cellAtOpening);

  d->ClickAnnulla();
  QCOMPARE(d->Present(), opening);
  QCOMPARE(SpinValue(d->VScroll1()), opening.MemoCount);
  QCOMPARE(f.grid()->TextMatrix(1, 1), cellAtOpening);
  QCOMPARE(f.sound->fileName, opening.SoundFile);
  QVERIFY(d->isVisible());
  QCOMPARE(f.iniBytes(), fileAtOpening);

  d->ClickAnnulla();
  QCOMPARE(d->Present(), opening);
  QCOMPARE(f.iniBytes(), fileAtOpening);

  d->ClickOk();
  IniStore saved;
  saved.IniPath = f.dir.filePath("Clip.ini");
  QVERIFY(saved.LoadIni());
  QCOMPARE(ReadAppearance(saved, Appearance()), opening.look);
  QCOMPARE(saved.GetIniValue("Generali", "Numero di memorizzazioni"), QStringLiteral("30"));
  QCOMPARE(saved.GetIniValue("Generali", "PathEditor"), opening.EditorPath);
  QCOMPARE(saved.GetIniValue("Generali", "PathSuono"), opening.SoundFile);
}

void TestOptions::okWritesTheFortyKeys_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("golden");
  QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "options_ok_it.ini";
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "options_ok_en.ini";
}

// The file after "OK" on an unchanged dialog: the five "Generali" keys and the
// 35 "Aspetto" keys of the design look, in order, in the user's words.
void TestOptions::okWritesTheFortyKeys() {
  QFETCH(QLocale, locale);
  QFETCH(QString, golden);
  QLocale::setDefault(locale);
  Fixture f("[Window]\r\nModo=2\r\n");
  f.app->shell.EditorPath = QStringLiteral("/usr/bin/featherpad");
  f.sound->Open(QStringLiteral("/opt/suoni/Clip.wav"));
  Opzioni* d = f.Open();
  d->ClickOk();
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  const QByteArray written = f.iniBytes();
  if (qEnvironmentVariableIsSet("TESSALORO_WRITE_GOLDEN")) {
    QFile out(QStringLiteral(TESSALORO_TEST_DATA "/") + golden);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(written);
  }
  QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(Golden(golden)));
  QVERIFY(!f.app->OptionsDialog());
  QVERIFY(f.w()->isVisible());
}

void TestOptions::defaultRemovesTheLook() {
  // A window loaded from a folder with no look of its own shows the design look.
  Appearance design;
  {
    Fixture plain;
    plain.app->ShowMainWindow();
    design = plain.w()->CurrentAppearance();
  }
  Fixture f("[Generali]\r\nPathEditor=/usr/bin/featherpad\r\n\r\n[Aspetto]\r\nText1BackColor=255\r\n"
            "1FontBold=Vero\r\nSpessore righe=600\r\n");
  Opzioni* d = f.Open();
  QPointer<Tessaloro> first(f.w());
  QCOMPARE(first->CurrentAppearance().NormBackColor, 255);
  ArrowUp(d->VScroll2());
  d->TabStrip1()->setCurrentIndex(1);
  d->Command5()->click();
  QVERIFY(!f.app->OptionsDialog());
  Tessaloro* fresh = f.w();
  QVERIFY(fresh && fresh != first);
  QVERIFY(fresh->isVisible());
  QVERIFY(fresh->CurrentAppearance() == design);
  QVERIFY(fresh->OnTopChecked());  // the suspension did not reach the saved state
  IniStore saved;
  saved.IniPath = f.dir.filePath("Clip.ini");
  QVERIFY(saved.LoadIni());
  QCOMPARE(saved.GetIniValue("Aspetto", QString()), QString());
  QCOMPARE(saved.GetIniValue("Generali", "Caratteri visualizzati per riga"), QStringLiteral("40"));
  QCOMPARE(saved.GetIniValue("Generali", "Suono"), QStringLiteral("1"));
  QCOMPARE(saved.GetIniValue("Window", "PrimoPiano"), QStringLiteral("True"));
}

// The current entries of both lists lie beyond the new length: their files go,
// so neither list keeps a current entry, and the grid has 21 rows.
void TestOptions::shorterHistoryKeepsTheGridValid() {
  Fixture f;
  for (int n = 1; n <= 30; ++n) {
    Must(WriteSlot(f.app->history.ClipFiles[n], QStringLiteral("voce %1").arg(n)), "WriteSlot");
  }
  f.app->history.ClipText = f.app->history.LastClipText = QStringLiteral("voce 1");
  f.clipboard->SetExternal(QStringLiteral("voce 1"));
  f.app->ShowMainWindow();
  f.app->history.ClipRow = 25;
  f.app->history.MarsRow = 22;
  Opzioni* d = f.Open();
  for (int i = 0; i < 10; ++i) ArrowDown(d->VScroll1());
  QCOMPARE(f.grid()->Rows(), 31);  // only shown until "OK"
  d->ClickOk();
  QCOMPARE(f.app->history.MemoCount, 20);
  QCOMPARE(f.grid()->Rows(), 21);
  QCOMPARE(f.app->history.ClipRow, 0);
  QCOMPARE(f.app->history.MarsRow, 0);
  QCOMPARE(f.grid()->Row(), 0);
  QCOMPARE(f.grid()->TextMatrix(20, 0), QStringLiteral("20 "));
  QCOMPARE(f.grid()->TextMatrix(20, 1), QStringLiteral(" voce 20"));
  QVERIFY(QFile::exists(f.slot(20)) && QFile::exists(f.slot(20, true)));
  QVERIFY(!QFile::exists(f.slot(21)) && !QFile::exists(f.slot(30, true)));
  // Longer again: new empty slots, new rows in the columns' own font.
  Opzioni* again = f.Open();
  for (int i = 0; i < 5; ++i) ArrowUp(again->VScroll1());
  again->ClickOk();
  QCOMPARE(f.grid()->Rows(), 26);
  QVERIFY(QFile::exists(f.slot(25)));
  QCOMPARE(f.grid()->CellFont(25, 1), f.grid()->CellFont(1, 1));
}

void TestOptions::cancelledChoicesChangeNothing_data() {
  QTest::addColumn<bool>("fileChoiceFirst");
  QTest::newRow("no file choice yet") << false;
  QTest::newRow("after a cancelled file choice") << true;
}

void TestOptions::cancelledChoicesChangeNothing() {
  QFETCH(bool, fileChoiceFirst);
  Fixture f;
  Opzioni* d = f.Open();
  d->choosers.colour = [](const QColor&) { return std::optional<QColor>(); };
  d->choosers.font = [](const QFont&) { return std::optional<QFont>(); };
  d->choosers.file = [](const QString&, bool) { return std::optional<QString>(); };
  const QByteArray file = f.iniBytes();
  if (fileChoiceFirst) {
    d->Command7()->click();
    d->Command1()->click();
  }
  for (int i = 0; i < 14; ++i) QTest::mouseClick(d->SwatchLabel(i), Qt::LeftButton);
  for (int i = 0; i < 4; ++i) d->FontButton(i)->click();
  QCOMPARE(d->Present(), d->SavedValues());
  QCOMPARE(d->Label24()->text(), d->SavedValues().SoundFile);
  QCOMPARE(f.iniBytes(), file);
}

// A background for the Clipboard column: both swatches and the whole column.
void TestOptions::colourChoiceIsLive() {
  Fixture f;
  Opzioni* d = f.Open();
  d->choosers.colour = [](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); };
  QTest::mouseClick(d->SwatchLabel(kCol1Back), Qt::LeftButton);
  const int32_t stored = QColorToColour(QColor(0x12, 0x34, 0x56));
  QCOMPARE(f.app->main.Col1BackColor, stored);
  QCOMPARE(d->SwatchLabel(kCol1Back)->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  QCOMPARE(d->SwatchLabel(kCol1Fore)->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  for (int r = 2; r <= 30; ++r) {
    if (r != f.grid()->Row()) QCOMPARE(f.grid()->CellBackColor(r, 1), stored);
  }
  QVERIFY(f.grid()->CellBackColor(2, 2) != stored);
}

// The real font dialog: it opens at the family the text is drawn in (Comic Sans
// MS is drawn as the font that stands in for it) and at its size; left as it
// opened, the look keeps its own font name and exact size.
void TestOptions::fontDialogOpensAtThePresentFont() {
  Fixture f;
  Opzioni* d = f.Open();
  const QFont present = f.w()->Text1Font();
  QFont shown;
  bool accept = false;
  QTimer poll;
  poll.setInterval(20);
  connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll.stop();
    shown = dialog->currentFont();
    if (accept) {
      dialog->accept();
    } else {
      dialog->reject();
    }
  });
  const Appearance before = f.w()->CurrentAppearance();
  for (const bool ok : {false, true}) {
    accept = ok;
    poll.start();
    d->FontButton(0)->click();
    QCOMPARE(shown.family(), QFontInfo(present).family());
    QCOMPARE(shown.pointSize(), present.pointSize());
    QCOMPARE(f.w()->CurrentAppearance(), before);
  }
}

void TestOptions::fontChoiceReachesTheHeading() {
  Fixture f;
  Opzioni* d = f.Open();
  QFont chosen(QStringLiteral("DejaVu Sans Mono"));
  chosen.setPointSizeF(12.5);
  d->choosers.font = [chosen](const QFont&) { return std::optional<QFont>(chosen); };
  d->FontButton(3)->click();  // "Colonna Marsupio"
  for (int r : {0, 1, 30}) QCOMPARE(f.grid()->CellFont(r, 2).family(), chosen.family());
  QCOMPARE(f.grid()->CellFont(0, 1).family(), f.grid()->Font().family());
}

void TestOptions::soundAndEditorAtOnce() {
  Fixture f;
  Opzioni* d = f.Open();
  d->Check1()->click();
  QCOMPARE(f.app->shell.SoundOn, int16_t(0));
  QVERIFY(!f.app->SoundOn());
  f.sound->commands.clear();
  d->Command10()->click();  // plays even while off
  QCOMPARE(f.sound->commands, (QStringList{"prev", "play"}));
  d->Check1()->click();
  QCOMPARE(f.app->shell.SoundOn, int16_t(1));

  const QString editor = QStringLiteral("/opt/my tools/edit; rm -rf ~ $(x)");
  d->choosers.file = [&](const QString& filter, bool executables) -> std::optional<QString> {
    return executables ? editor : (filter.contains("*.wav") ? QStringLiteral("/tmp/non un wave.txt") : QString());
  };
  d->Command1()->click();
  QCOMPARE(f.app->shell.EditorPath, editor);
  QCOMPARE(d->Label7()->text(), editor);
  f.sound->commands.clear();
  d->Command7()->click();
  QCOMPARE(f.sound->commands, (QStringList{"close", "open /tmp/non un wave.txt"}));
  QCOMPARE(d->Label24()->text(), QStringLiteral("/tmp/non un wave.txt"));
  // Live, not saved: closing by the close box writes nothing.
  const QByteArray file = f.iniBytes();
  d->close();
  QCOMPARE(f.iniBytes(), file);
  QCOMPARE(f.app->shell.EditorPath, editor);
}

void TestOptions::tickDuringAModalChoice_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("colour") << "colour";
  QTest::newRow("font") << "font";
  QTest::newRow("sound file") << "sound";
  QTest::newRow("editor") << "editor";
}

// Every modal choice runs the event loop: a capture that happens meanwhile
// lands in the list, and the choice still reaches the window as it now is.
void TestOptions::tickDuringAModalChoice() {
  QFETCH(QString, choice);
  Fixture f;
  Opzioni* d = f.Open();
  const QString copied = QStringLiteral("copiato mentre il dialogo era aperto");
  const auto tick = [&] {
    f.clipboard->SetExternal(copied);
    f.app->Tick();
  };
  d->choosers.colour = [&](const QColor&) {
    tick();
    return std::optional<QColor>(QColor(0x20, 0x40, 0x60));
  };
  d->choosers.font = [&](const QFont&) {
    tick();
    return std::optional<QFont>(QFont(QStringLiteral("DejaVu Sans Mono"), 13));
  };
  d->choosers.file = [&](const QString&, bool) {
    tick();
    return std::optional<QString>(QStringLiteral("/opt/scelto"));
  };
  if (choice == "colour") QTest::mouseClick(d->SwatchLabel(kCol1Fore), Qt::LeftButton);
  if (choice == "font") d->FontButton(2)->click();
  if (choice == "sound") d->Command7()->click();
  if (choice == "editor") d->Command1()->click();

  QCOMPARE(ReadSlot(f.slot(1)).value_or("?"), copied);
  QCOMPARE(ReadSlot(f.slot(2)).value_or("?"), kLong);
  QCOMPARE(f.grid()->TextMatrix(1, 1), CellTextFor(copied, 30, false));
  QCOMPARE(f.grid()->TextMatrix(2, 1), CellTextFor(kLong, 30, false));
  QCOMPARE(f.app->history.ClipRow, 1);
  if (choice == "colour") {
    QCOMPARE(f.app->main.Col1ForeColor, QColorToColour(QColor(0x20, 0x40, 0x60)));
    QCOMPARE(f.grid()->CellForeColor(2, 1), f.app->main.Col1ForeColor);
  }
  if (choice == "font") {
    for (int r : {0, 1, 30}) QCOMPARE(f.grid()->CellFont(r, 1).family(), QStringLiteral("DejaVu Sans Mono"));
  }
  if (choice == "sound") QCOMPARE(f.sound->fileName, QStringLiteral("/opt/scelto"));
  if (choice == "editor") QCOMPARE(f.app->shell.EditorPath, QStringLiteral("/opt/scelto"));
}

// The window minimised to the tray by its own button while the dialog stays
// open: the choices still land, "Annulla" restores, "OK" shows it again.
void TestOptions::mainWindowHiddenMeanwhile() {
  Fixture f;
  Opzioni* d = f.Open();
  d->choosers.colour = [](const QColor&) { return std::optional<QColor>(QColor(0x99, 0x88, 0x77)); };
  d->choosers.font = [](const QFont&) { return std::optional<QFont>(QFont(QStringLiteral("DejaVu Sans"), 15)); };
  f.app->HideMainWindow();
  QVERIFY(!f.w()->isVisible());
  for (int i : {kNormFore, kEdBack, kCol1Back}) QTest::mouseClick(d->SwatchLabel(i), Qt::LeftButton);
  d->FontButton(0)->click();
  ArrowUp(d->VScroll2());
  QCOMPARE(f.app->main.EdBackColor, QColorToColour(QColor(0x99, 0x88, 0x77)));
  d->ClickAnnulla();
  QCOMPARE(d->Present(), d->SavedValues());
  d->ClickOk();
  QVERIFY(f.w()->isVisible());
}

void TestOptions::editInProgressIsCommitted_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("endsInText1");
  QTest::newRow("Annulla") << "Annulla" << false;
  QTest::newRow("OK") << "OK" << false;
  QTest::newRow("normal text colour") << "swatch normal" << false;
  QTest::newRow("editor background") << "swatch editor" << true;
}

// The user types into the main window's text box, then works in the dialog: the
// dialog moves the focus of the main window, which is not the active window. The
// edit is committed as when the user leaves the text box.
void TestOptions::editInProgressIsCommitted() {
  QFETCH(QString, action);
  QFETCH(bool, endsInText1);
  Fixture f;
  f.app->ShowMainWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.w()));
  QPlainTextEdit* text1 = f.w()->Text1();
  text1->setFocus(Qt::MouseFocusReason);
  QVERIFY(f.app->main.EditMode);
  QTest::keyClick(text1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(text1, QStringLiteral(" PERSO"));
  const QString edited = kLong + QStringLiteral(" PERSO");

  const QPointer<Opzioni> d = f.Open();
  QVERIFY(QTest::qWaitForWindowActive(d));
  d->choosers.colour = [](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); };
  if (action == QLatin1String("Annulla")) {
    d->Command6()->click();
  } else if (action == QLatin1String("OK")) {
    d->Command4()->click();
  } else {
    QTest::mouseClick(d->SwatchLabel(action.endsWith(QLatin1String("normal")) ? kNormFore : kEdBack), Qt::LeftButton);
  }

  QCOMPARE(ReadSlot(f.slot(1)), std::optional<QString>(edited));
  QCOMPARE(f.clipboard->text, edited);
  QCOMPARE(f.app->main.EditMode, endsInText1);
  QCOMPARE(f.w()->PartsForTest().Frame2->isVisible(), endsInText1);
  QCOMPARE(text1->toPlainText(), edited);

  // Back in the main window the text box follows the clipboard again.
  if (d && d->isVisible()) d->Command4()->click();
  f.w()->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.w()));
  if (!endsInText1) {
    f.clipboard->SetExternal(QStringLiteral("nuovo"));
    f.app->Tick();
    QCOMPARE(text1->toPlainText(), QStringLiteral("nuovo"));
  }
  QCOMPARE(ReadSlot(f.slot(endsInText1 ? 1 : 2)), std::optional<QString>(edited));
}

void TestOptions::controlSizes_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QSize>("twips");
  QTest::newRow("Label1") << "Label1" << QSize(330, 285);
  QTest::newRow("Label5") << "Label5" << QSize(330, 285);
  QTest::newRow("VScroll1") << "VScroll1" << QSize(450, 330);
  QTest::newRow("VScroll2") << "VScroll2" << QSize(450, 330);
  QTest::newRow("Label24") << "Label24" << QSize(4590, 330);
  QTest::newRow("Label7") << "Label7" << QSize(4590, 330);
}

void TestOptions::controlSizes() {
  QFETCH(QString, name);
  QFETCH(QSize, twips);
  Fixture f;
  Opzioni* d = f.Open();
  const QWidget* control = d->findChild<QWidget*>(name);
  QVERIFY(control);
  const double dpi = control->logicalDpiX();
  const QSize expected(qRound(twips.width() * dpi / 1440), qRound(twips.height() * dpi / 1440));
  QVERIFY2(std::abs(control->width() - expected.width()) <= 1 && std::abs(control->height() - expected.height()) <= 1,
           qPrintable(QStringLiteral("%1 x %2").arg(control->width()).arg(control->height())));
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
