// Capture of a clipboard text into the Lista Clipboard, driven through a
// recording host, on a real data folder.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"

using namespace tess;
using namespace tess::test;

namespace {

// Records what the capture asks of the watcher and the window. A hook set in
// onShowText1 or onPump runs once, at the first such call, standing for the
// window's load or a watcher tick that arrives while the capture pumps events.
class FakeHost : public CaptureHost {
 public:
  bool watcherOn = true;
  bool busy = false;
  bool editMode = false;
  bool soundOn = true;
  bool mainVisible = false;
  bool mainShown = true;
  QString text1 = QStringLiteral("<untouched>");
  QStringList calls;
  std::function<void()> onShowText1;
  std::function<void()> onPump;

  bool WatcherOn() const override { return watcherOn; }
  void SetWatcher(bool on) override {
    watcherOn = on;
    calls << (on ? "watcher on" : "watcher off");
  }
  void SetBusyPointer(bool b) override {
    busy = b;
    calls << (b ? "busy" : "idle");
  }
  bool EditMode() const override { return editMode; }
  void ShowText1(const QString& text) override {
    text1 = text;
    calls << "text1";
    if (auto hook = std::exchange(onShowText1, nullptr)) hook();
  }
  void ShowCaptureFlash() override { calls << "flash"; }
  bool SoundOn() const override { return soundOn; }
  void PlayCaptureSound() override { calls << "sound"; }
  void PumpEvents() override {
    calls << "pump";
    if (auto hook = std::exchange(onPump, nullptr)) hook();
  }
  void FillClipColumn(const ClipCache&) override { calls << "fill"; }
  ClipCache cache;
  void ScrollToCurrentRow() override { calls << "scroll"; }
  void ResetButtonStrip() override { calls << "reset"; }
  bool MainVisible() const override { return mainVisible; }
  void SetMainShown(bool shown) override {
    mainShown = shown;
    calls << (shown ? "shown" : "hidden");
  }
};

const QStringList kFull = {"uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove", "dieci"};
const QString kStored = "busy,watcher off,text1,flash,sound,pump,fill,pump,scroll,reset,hidden,watcher on,idle";
const QString kFound = "busy,watcher off,text1,hidden,watcher on,idle";

QStringList Rows(std::initializer_list<QString> head, int count = 10) {
  QStringList rows(head);
  while (rows.size() < count) rows << QString();
  return rows;
}

QList<ino_t> Inodes(const HistoryState& h) {
  QList<ino_t> inodes;
  for (int n = 1; n <= h.MemoCount; ++n) inodes << Inode(h.ClipFiles.at(n));
  return inodes;
}

}  // namespace

class TestCapture : public QObject {
  Q_OBJECT

 private slots:
  void capture_data();
  void capture();
  void longTextWholeInSlotsCutInText1();
  void editModeLeavesText1Alone();
  void watcherAndPointerRestored_data();
  void watcherAndPointerRestored();
  void rotationSharesSlotZeroSafely();
  void nestedTickDuringPump_data();
  void nestedTickDuringPump();
  void windowCreatedDuringCapture();
  void duplicateSearchSkipsKnownHeads();
  void singleByteEntries_data();
  void singleByteEntries();
  void findInMars_data();
  void findInMars();
};

void TestCapture::capture_data() {
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("clip");
  QTest::addColumn<bool>("soundOn");
  QTest::addColumn<int>("clipRow");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<QString>("calls");

  QStringList rotated = kFull.mid(0, 9);
  rotated.prepend("nuovo");
  QTest::newRow("new text, oldest row dropped") << kFull << "nuovo" << true << 1 << rotated << kStored;
  QString quiet = kStored;
  quiet.remove(",sound");
  QTest::newRow("sound off") << kFull << "nuovo" << false << 1 << rotated << quiet;
  QTest::newRow("equal to row 7") << kFull << "sette" << true << 7 << kFull << kFound;

  QStringList sameSize = kFull.mid(0, 9);
  sameSize.prepend("tra");
  QTest::newRow("same size, other text") << kFull << "tra" << true << 1 << sameSize << kStored;
  QStringList otherCase = kFull.mid(0, 9);
  otherCase.prepend("Sette");
  QTest::newRow("letter case differs") << kFull << "Sette" << true << 1 << otherCase << kStored;

  const QStringList accented = Rows({"ab", "perché", "perchè"});
  QTest::newRow("same bytes as another accent") << accented << QString::fromUtf8("perchè") << true << 3 << accented
                                                << kFound;

  const QStringList gaps = Rows({"uno", "", "tre"});
  QTest::newRow("empty text, empty row 2") << gaps << "" << true << 2 << gaps << kFound;
  QStringList emptyFirst = kFull.mid(0, 9);
  emptyFirst.prepend("");
  QTest::newRow("empty text, no empty row") << kFull << "" << true << 1 << emptyFirst << kStored;
}

void TestCapture::capture() {
  QFETCH(QStringList, rows);
  QFETCH(QString, clip);
  QFETCH(bool, soundOn);
  QFETCH(int, clipRow);
  QFETCH(QStringList, after);
  QFETCH(QString, calls);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, rows);
  const QList<ino_t> inodesBefore = Inodes(h);
  h.ClipText = clip;
  h.LastClipText = "prima";
  FakeHost host;
  host.soundOn = soundOn;

  QVERIFY(CaptureClipText(h, host.cache, host));

  QCOMPARE(host.calls.join(','), calls);
  QCOMPARE(h.ClipRow, clipRow);
  QCOMPARE(ClipRows(h), after);
  QCOMPARE(ReadSlot(h.ClipFiles.at(0)), std::optional<QString>(clip));
  QCOMPARE(h.LastClipText, clip);
  QCOMPARE(host.text1, clip);
  QVERIFY(host.watcherOn);
  QVERIFY(!host.busy);
  QVERIFY(!host.mainShown);
  // A text already in the list moves no file.
  if (after == rows) QCOMPARE(Inodes(h), inodesBefore);
  QCOMPARE(QDir(h.DataDir).entryList(QDir::Files).size(), 22);
}

void TestCapture::longTextWholeInSlotsCutInText1() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  // 40000 characters; the 32000th is a pair of UTF-16 units, which must stay whole.
  const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
  const QString text = QString(31999, 'a') + emoji + QString(8000, 'b');
  h.ClipText = text;
  FakeHost host;

  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(host.text1, QString(31999, 'a') + emoji);
  QCOMPARE(ReadSlot(h.ClipFiles.at(0)), std::optional<QString>(text));
  QCOMPARE(ReadSlot(h.ClipFiles.at(1)), std::optional<QString>(text));
  QCOMPARE(Text1Part("corto"), QString("corto"));
}

void TestCapture::editModeLeavesText1Alone() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  h.ClipText = "dagli appunti";
  FakeHost host;
  host.editMode = true;
  host.text1 = "testo dell'utente";

  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(host.text1, QString("testo dell'utente"));
  QVERIFY(!host.calls.contains("text1"));
  QVERIFY(host.calls.contains("fill"));
  QCOMPARE(ReadSlot(h.ClipFiles.at(1)), std::optional<QString>("dagli appunti"));
}

void TestCapture::watcherAndPointerRestored_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<bool>("watcherWasOn");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("calls");

  QString storedOff = kStored;
  storedOff.remove(",watcher on");
  QString foundOff = kFound;
  foundOff.remove(",watcher on");
  QTest::newRow("new, watcher on") << "new" << true << true << kStored;
  QTest::newRow("new, watcher off") << "new" << false << true << storedOff;
  QTest::newRow("duplicate, watcher off") << "duplicate" << false << true << foundOff;
  // A slot that is gone cannot hold the text: the search passes it over, and
  // the rotation fills its place.
  QTest::newRow("missing slot 5") << "missing slot" << true << true << kStored;
  QTest::newRow("missing slot 5, watcher off") << "missing slot" << false << true << storedOff;
  // Failures end the capture at their step, but never leave the watcher off or the pointer busy.
  QTest::newRow("slot 0 not writable") << "unwritable" << true << false << "busy,watcher off,hidden,watcher on,idle";
  QTest::newRow("rotation fails") << "rotation fails" << true << false
                                  << "busy,watcher off,text1,flash,sound,reset,hidden,watcher on,idle";
}

void TestCapture::watcherAndPointerRestored() {
  QFETCH(QString, setup);
  QFETCH(bool, watcherWasOn);
  QFETCH(bool, ok);
  QFETCH(QString, calls);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, kFull);
  h.ClipText = setup == "duplicate" ? "tre" : "nuovo";
  if (setup == "missing slot") QVERIFY(QFile::remove(h.ClipFiles.at(5)));
  if (setup == "unwritable") {
    QVERIFY(QFile::remove(h.ClipFiles.at(0)));
    QVERIFY(QDir().mkdir(h.ClipFiles.at(0)));
  }
  if (setup == "rotation fails") {
    // What an earlier rotation parked can be neither placed nor deleted.
    QVERIFY(QDir().mkpath(h.DataDir + "/Temp in.tox.tmp/x"));
  }
  FakeHost host;
  host.watcherOn = watcherWasOn;

  QCOMPARE(CaptureClipText(h, host.cache, host), ok);
  QCOMPARE(host.calls.join(','), calls);
  QCOMPARE(host.watcherOn, watcherWasOn);
  QVERIFY(!host.busy);
  if (!ok) QCOMPARE(ReadSlot(h.ClipFiles.at(3)), std::optional<QString>("tre"));
  if (setup == "rotation fails") QCOMPARE(ClipRows(h), kFull);
  if (setup == "missing slot")
    QCOMPARE(ClipRows(h), QStringList({"nuovo", "uno", "due", "tre", "quattro", "", "sei", "sette", "otto", "nove"}));
}

void TestCapture::rotationSharesSlotZeroSafely() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  FakeHost host;
  h.ClipText = "primo";
  QVERIFY(CaptureClipText(h, host.cache, host));
  h.ClipText = "secondo";
  QVERIFY(CaptureClipText(h, host.cache, host));

  // Slot 1 is slot 0's file under a second name, not a second copy of the bytes.
  QCOMPARE(Inode(h.ClipFiles.at(1)), Inode(h.ClipFiles.at(0)));
  QCOMPARE(Mode(h.ClipFiles.at(1)), mode_t{0600});
  QCOMPARE(ReadSlot(h.ClipFiles.at(2)), std::optional<QString>("primo"));

  // Replacing slot 0 leaves the entry in slot 1 as it was.
  QVERIFY(WriteSlot(h.ClipFiles.at(0), "altro"));
  QCOMPARE(ReadSlot(h.ClipFiles.at(1)), std::optional<QString>("secondo"));
  QCOMPARE(ReadSlot(h.ClipFiles.at(0)), std::optional<QString>("altro"));
}

void TestCapture::nestedTickDuringPump_data() {
  QTest::addColumn<QString>("clipboardThen");
  QTest::addColumn<QStringList>("after");
  QTest::addColumn<int>("sounds");

  QStringList once = kFull.mid(0, 9);
  once.prepend("nuovo");
  QTest::newRow("same text: nested only finds row 1") << "nuovo" << once << 1;
  QStringList twice = kFull.mid(0, 8);
  twice.prepend("nuovo");
  twice.prepend("più nuovo");
  QTest::newRow("newer text: nested stores it too") << "più nuovo" << twice << 2;
}

void TestCapture::nestedTickDuringPump() {
  QFETCH(QString, clipboardThen);
  QFETCH(QStringList, after);
  QFETCH(int, sounds);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, kFull);
  h.ClipText = "nuovo";
  FakeHost host;
  bool nestedOk = false;
  host.onPump = [&] {
    // A tick that reads the clipboard and captures, as the watcher would.
    h.ClipText = clipboardThen;
    host.watcherOn = true;
    nestedOk = CaptureClipText(h, host.cache, host);
  };

  QVERIFY(CaptureClipText(h, host.cache, host));
  QVERIFY(nestedOk);
  QCOMPARE(ClipRows(h), after);
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(h.LastClipText, clipboardThen);
  QCOMPARE(host.calls.count("sound"), sounds);
  QVERIFY(host.watcherOn);
  QVERIFY(!host.busy);
}

void TestCapture::windowCreatedDuringCapture() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, kFull);
  h.ClipText = "nuovo";
  FakeHost host;
  // The first touch of Text1 creates the window, whose load captures the same text.
  host.onShowText1 = [&] { QVERIFY(CaptureClipText(h, host.cache, host)); };

  QVERIFY(CaptureClipText(h, host.cache, host));
  QStringList once = kFull.mid(0, 9);
  once.prepend("nuovo");
  QCOMPARE(ClipRows(h), once);
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(h.LastClipText, QString("nuovo"));
  QCOMPARE(host.calls.count("sound"), 1);
  QCOMPARE(host.calls.count("fill"), 1);
  QCOMPARE(host.text1, QString("nuovo"));
  QVERIFY(!host.mainShown);
  QVERIFY(host.watcherOn);
  QVERIFY(!host.busy);
}

void TestCapture::duplicateSearchSkipsKnownHeads() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 3);
  SetClipRows(h, {"ab1", "ab2", "ab3"});
  FakeHost host;
  // The first search opens every slot of the size, and learns their heads.
  h.ClipText = "ab9";
  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(ClipRows(h), QStringList({"ab9", "ab1", "ab2"}));

  // Row 2 now holds "abX" where no stamp shows it: a search that opened it would
  // take the text for a duplicate of row 2. The learnt head rules the slot out.
  RewriteUnseen(h.ClipFiles.at(2), "abX\r\n");
  h.ClipText = "abX";
  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(ClipRows(h), QStringList({"abX", "ab9", "abX"}));

  // A slot replaced as every write replaces it is opened again.
  QVERIFY(WriteSlot(h.ClipFiles.at(3), "abY"));
  h.ClipText = "abY";
  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(h.ClipRow, 3);
}

// Entries written by the older single-byte program hold one Windows-1252 byte a
// character: such an entry is found by its text, though its file is smaller than
// the text's UTF-8 form, and is left as it is.
void TestCapture::singleByteEntries_data() {
  QTest::addColumn<QByteArray>("row2");
  QTest::addColumn<QString>("clip");
  QTest::addColumn<bool>("found");
  QTest::newRow("the text, in Windows-1252") << QByteArray("caff\xe8 \x80 \x93" "citazione\x94\r\n")
                                             << QString::fromUtf8("caffè € “citazione”") << true;
  QTest::newRow("ends part-way through a UTF-8 sequence")
      << QByteArray("caff\xc3\r\n") << QString::fromUtf8("caffÃ") << true;
  QTest::newRow("one byte a character, another text") << QByteArray("caff\xe8\r\n") << QString::fromUtf8("caffé")
                                                      << false;
  // These bytes read as the text in Windows-1252, but they are UTF-8: the entry is "perché".
  QTest::newRow("UTF-8 of another text") << QString::fromUtf8("perché\r\n").toUtf8()
                                         << QString::fromUtf8("perchÃ©") << false;
}

void TestCapture::singleByteEntries() {
  QFETCH(QByteArray, row2);
  QFETCH(QString, clip);
  QFETCH(bool, found);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 5);
  SetClipRows(h, {"uno"});
  PutBytes(h.ClipFiles.at(2), row2);
  h.ClipText = clip;
  FakeHost host;

  QVERIFY(CaptureClipText(h, host.cache, host));

  QCOMPARE(host.calls.join(','), found ? kFound : kStored);
  QCOMPARE(h.ClipRow, found ? 2 : 1);
  QCOMPARE(h.LastClipText, clip);
  // The old entry's file is never rewritten, only moved down by a new entry.
  QCOMPARE(FileBytes(h.ClipFiles.at(found ? 2 : 3)), row2);
  QCOMPARE(ReadSlot(h.ClipFiles.at(1)), std::optional<QString>(found ? QStringLiteral("uno") : clip));
}

void TestCapture::findInMars_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("row");
  QTest::newRow("first of two equal entries") << "abc" << 2;
  QTest::newRow("same size, other text") << "abd" << 3;
  QTest::newRow("letter case counts") << "ABC" << 0;
  QTest::newRow("multi-byte text") << QString::fromUtf8("perché") << 4;
  QTest::newRow("empty text finds the first empty row") << "" << 6;
  QTest::newRow("absent") << "zzz" << 0;
  // The size test counts the encoded bytes of every kind of character.
  QTest::newRow("three- and four-byte characters") << QString::fromUtf8("€ e \xf0\x9f\x98\x80") << 7;
  QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + "z" << 8;
  // Three bytes a unit: the most a text of its length can take.
  QTest::newRow("only three-byte characters") << QString::fromUtf8("€€") << 9;
  // Written by the older single-byte program: one Windows-1252 byte a character.
  QTest::newRow("an entry in Windows-1252") << QString::fromUtf8("caffè € “citazione”") << 10;
  // Row 4's bytes read as this text in Windows-1252, but they are UTF-8 of "perché".
  QTest::newRow("UTF-8 of another text") << QString::fromUtf8("perchÃ©") << 0;
}

void TestCapture::findInMars() {
  QFETCH(QString, text);
  QFETCH(int, row);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  PutBytes(h.MarsFiles.at(1), "x");  // too short to read: never a match
  const QStringList pouch = {"", "abc", "abd", QString::fromUtf8("perché"), "abc"};
  for (int n = 2; n <= 5; ++n) QVERIFY(WriteSlot(h.MarsFiles.at(n), pouch.at(n - 1)));
  QVERIFY(WriteSlot(h.MarsFiles.at(7), QString::fromUtf8("€ e \xf0\x9f\x98\x80")));
  QVERIFY(WriteSlot(h.MarsFiles.at(8), QString(QChar(0xD800)) + "z"));
  QVERIFY(WriteSlot(h.MarsFiles.at(9), QString::fromUtf8("€€")));
  PutBytes(h.MarsFiles.at(10), "caff\xe8 \x80 \x93" "citazione\x94\r\n");
  QCOMPARE(FindInMars(h, text), row);
}

QTEST_GUILESS_MAIN(TestCapture)
#include "test_capture.moc"
