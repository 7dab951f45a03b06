// Hostile files and folders met at start-up and while running: what another
// program, a crash or the user left where the settings and the history live.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"
#include "history/StartHistory.h"
#include "settings/IniStore.h"

using namespace tess;
using namespace tess::test;

namespace {

constexpr int kRows = 10;

QString Dati(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("Dati")); }

bool Capture(HistoryState& h, const QString& text) {
  QuietHost host;
  h.ClipText = text;
  return CaptureClipText(h, host.cache, host);
}

void MakeSparse(const QString& path, qint64 size, const QByteArray& head = QByteArray()) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(head);
  QVERIFY(f.resize(size));
}

}  // namespace

class TestHostileFiles : public QObject {
  Q_OBJECT
 private slots:
  void slotNameHeldByNoPlainFile_data();
  void slotNameHeldByNoPlainFile();
  void huge_newest_entry_read_as_head();
  void loosePermissionsTightened();
  void dataFolderThatIsAFile();
  void dataFolderRefused_data();
  void dataFolderRefused();
  void duplicateSearchPassesOverUnreadableSlots_data();
  void duplicateSearchPassesOverUnreadableSlots();
  void leftoversOfCrashedWrites();
  void settingsFile_data();
  void settingsFile();
  void settingsLinkPolicy_data();
  void settingsLinkPolicy();
};

// A folder, a link or a pipe under a slot's name is set aside under the name +
// ".scartato" (kept for the user, never followed), and the slot starts empty; the
// list stays complete and the next captures rotate through it.
void TestHostileFiles::slotNameHeldByNoPlainFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("folder") << "folder";
  QTest::newRow("link to a file outside") << "link";
  QTest::newRow("dangling link") << "dangling";
  QTest::newRow("pipe") << "pipe";
}

void TestHostileFiles::slotNameHeldByNoPlainFile() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QTemporaryDir outside;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  const QString slot4 = h.ClipFiles.at(4);
  const QString secret = outside.filePath(QStringLiteral("secret"));
  PutBytes(secret, "not for the history\r\n");
  QVERIFY(QFile::remove(slot4));
  const QByteArray native = QFile::encodeName(slot4);
  if (kind == "folder") QVERIFY(QDir().mkdir(slot4));
  if (kind == "link") QVERIFY(::symlink(QFile::encodeName(secret).constData(), native.constData()) == 0);
  if (kind == "dangling") QVERIFY(::symlink("/nonexistent/x", native.constData()) == 0);
  if (kind == "pipe") QVERIFY(::mkfifo(native.constData(), 0600) == 0);
  // Even before start-up sets it aside, reading it neither blocks nor follows it.
  QVERIFY(!ReadSlot(slot4).has_value());

  HistoryState s = StartedHistory(dir, kRows);
  QCOMPARE(ClipRows(s), QStringList({"a", "b", "c", "", "e", "f", "g", "h", "i", "j"}));
  QVERIFY(NameTaken(slot4 + QStringLiteral(".scartato")));
  QVERIFY(Capture(s, QStringLiteral("nuovo")));
  QCOMPARE(ClipRows(s), QStringList({"nuovo", "a", "b", "c", "", "e", "f", "g", "h", "i"}));
  QCOMPARE(FileBytes(secret), QByteArray("not for the history\r\n"));
}

// A 2 GB newest entry (sparse here): start-up reads a head of Text1's length, not
// the file; the main window's load capture of that head stores nothing; a new
// text rotates it down by a rename.
void TestHostileFiles::huge_newest_entry_read_as_head() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"a", "b"});
  const qint64 size = qint64{2} << 30;
  MakeSparse(h.ClipFiles.at(1), size, QByteArray("inizio "));

  HistoryState s = StartedHistory(dir, kRows);
  QCOMPARE(s.NewestSize, size - 2);
  QCOMPARE(s.ClipText.size(), kText1MaxChars);
  QVERIFY(s.ClipText.startsWith(QStringLiteral("inizio ")));
  QCOMPARE(s.LastClipText, s.ClipText);

  QuietHost host;
  QVERIFY(CaptureClipText(s, host.cache, host));  // the load's capture of the current text
  QCOMPARE(s.ClipRow, 1);
  QCOMPARE(host.text1, s.ClipText);
  QCOMPARE(SlotFileSize(s.ClipFiles.at(1)), size);
  QCOMPARE(ReadSlot(s.ClipFiles.at(2)), QString("b"));

  QVERIFY(Capture(s, QStringLiteral("nuovo")));
  QCOMPARE(ReadSlot(s.ClipFiles.at(1)), QString("nuovo"));
  QCOMPARE(SlotFileSize(s.ClipFiles.at(2)), size);
  // The head is forgotten once another text was captured.
  QVERIFY(s.NewestHead.isNull());
}

void TestHostileFiles::loosePermissionsTightened() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  QVERIFY(::chmod(QFile::encodeName(Dati(dir)).constData(), 0777) == 0);
  for (const QString& path : {h.ClipFiles.at(0), h.ClipFiles.at(3), h.MarsFiles.at(7)}) {
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
  }
  QVERIFY(::chmod(QFile::encodeName(h.ClipFiles.at(5)).constData(), 0) == 0);  // unreadable
  StartedHistory(dir, kRows);
  QCOMPARE(Mode(Dati(dir)), mode_t(0700));
  for (const QString& name : QDir(Dati(dir)).entryList(QDir::Files)) {
    QVERIFY2(Mode(QDir(Dati(dir)).filePath(name)) == 0600, qPrintable(name));
  }
}

// The program cannot store anything there; it leaves the user's file alone, keeps
// running, and a capture says it failed.
void TestHostileFiles::dataFolderThatIsAFile() {
  QTemporaryDir dir;
  PutBytes(Dati(dir), "a file of the user's");
  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = kRows;
  QVERIFY(!StartHistory(h));
  QVERIFY(h.ClipText.isEmpty());
  QVERIFY(!Capture(h, QStringLiteral("nuovo")));
  QCOMPARE(FileBytes(Dati(dir)), QByteArray("a file of the user's"));
}

// "Dati" that someone else could write through: nothing is read from it or
// written to it, start-up says it failed, and so does every capture, as when
// "Dati" is a file.
void TestHostileFiles::dataFolderRefused_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("link to a folder others can write") << "shared link";
  QTest::newRow("link to a private folder") << "private link";
  QTest::newRow("another user's folder") << "foreign";
}

void TestHostileFiles::dataFolderRefused() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  // A history that is not the user's, there before the program starts.
  HistoryState planted;
  planted.AppDir = elsewhere.path();
  planted.MemoCount = kRows;
  QVERIFY(PrepareClipSlots(planted) && PrepareMarsSlots(planted));
  SetClipRows(planted, {"piantato"});
  const QString target = planted.DataDir;
  if (kind == "foreign") {
    if (::geteuid() != 0) QSKIP("giving a folder to another user needs root");
    QVERIFY(QDir().rename(target, Dati(dir)));
    QVERIFY(::chown(QFile::encodeName(Dati(dir)).constData(), 65534, 65534) == 0);
  } else {
    QVERIFY(::chmod(QFile::encodeName(target).constData(), kind == "shared link" ? 0777 : 0700) == 0);
    QVERIFY(QFile::link(target, Dati(dir)));
  }
  const QString seen = kind == "foreign" ? Dati(dir) : target;
  const QStringList before = QDir(seen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  const QByteArray row1 = FileBytes(seen + "/Testo 1.tox");

  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = kRows;
  QVERIFY(!StartHistory(h));
  QVERIFY(h.ClipText.isEmpty());  // nothing read from it
  QVERIFY(!Capture(h, QStringLiteral("nuovo")));
  QCOMPARE(QDir(seen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
  QCOMPARE(FileBytes(seen + "/Testo 1.tox"), row1);
  if (kind != "foreign") QVERIFY(QFileInfo(Dati(dir)).isSymLink());
}

// A slot that cannot be read (here a link to a file of the new text's size) is
// passed over by the search for the same text: the capture still happens.
void TestHostileFiles::duplicateSearchPassesOverUnreadableSlots_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("link to a file of that size") << "link";
  QTest::newRow("file of that size no one may read") << "unreadable";
}

void TestHostileFiles::duplicateSearchPassesOverUnreadableSlots() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  QTemporaryDir outside;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"a", "b", "c"});
  const QString text = QStringLiteral("dodici byte!");
  const QString slot = h.ClipFiles.at(2);
  QVERIFY(QFile::remove(slot));
  if (kind == "link") {
    const QString file = outside.filePath(QStringLiteral("same size"));
    PutBytes(file, QByteArray(text.size() + 2, 'x'));
    QVERIFY(QFile::link(file, slot));
  } else {
    if (::geteuid() == 0) QSKIP("root reads any file");
    PutBytes(slot, QByteArray(text.size() + 2, 'x'));
    QVERIFY(::chmod(QFile::encodeName(slot).constData(), 0) == 0);
  }
  QVERIFY(Capture(h, text));
  QCOMPARE(ReadSlot(h.ClipFiles.at(1)), text);
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(ReadSlot(h.ClipFiles.at(2)), QString("a"));
}

// Files a crash left: halves written aside are deleted; a rotation parked in the
// middle is finished, so the new text is in row 1 and no row is empty.
void TestHostileFiles::leftoversOfCrashedWrites() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  PutBytes(Dati(dir) + "/Testo 3.tox.partial-AbC123", "half a te");
  PutBytes(dir.filePath("Clip.ini.partial-xYz789"), "[Gene");
  // A rotation killed after moving rows 10..6 down: row 5 is the hole.
  QVERIFY(WriteSlot(h.ClipFiles.at(0), QStringLiteral("nuovo")));
  QVERIFY(RenameSlotFile(h.ClipFiles.at(10), Dati(dir) + "/Temp out.tox.tmp"));
  for (int n = 10; n >= 6; --n) QVERIFY(RenameSlotFile(h.ClipFiles.at(n - 1), h.ClipFiles.at(n)));
  QVERIFY(QFile::copy(h.ClipFiles.at(0), Dati(dir) + "/Temp in.tox.tmp"));

  HistoryState s = StartedHistory(dir, kRows);
  QCOMPARE(ClipRows(s), QStringList({"nuovo", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
  QCOMPARE(s.LastClipText, QStringLiteral("nuovo"));
  QVERIFY(QDir(Dati(dir)).entryList({"*.tmp", "*partial*"}, QDir::Files).isEmpty());
  RemovePartialFiles(dir.path());
  QVERIFY(!QFile::exists(dir.filePath("Clip.ini.partial-xYz789")));
}

// What the settings engine makes of files that are not what it writes. The
// defaults apply wherever nothing can be read; nothing crashes or hangs.
void TestHostileFiles::settingsFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("loads");
  QTest::addColumn<bool>("saves");
  QTest::newRow("folder") << "folder" << false << false;
  QTest::newRow("200 MB") << "huge" << false << true;
  QTest::newRow("NUL bytes") << "nul" << true << true;
  QTest::newRow("pipe") << "pipe" << false << true;
}

void TestHostileFiles::settingsFile() {
  QFETCH(QString, kind);
  QFETCH(bool, loads);
  QFETCH(bool, saves);
  QTemporaryDir dir;
  IniStore ini;
  ini.IniPath = dir.filePath(QStringLiteral("Clip.ini"));
  const QByteArray native = QFile::encodeName(ini.IniPath);
  if (kind == "folder") QVERIFY(QDir().mkdir(ini.IniPath));
  if (kind == "huge") MakeSparse(ini.IniPath, qint64{200} << 20, "[Generali]\r\nSuono=0\r\n");
  if (kind == "nul") PutBytes(ini.IniPath, QByteArray(4096, '\0'));
  if (kind == "pipe") QVERIFY(::mkfifo(native.constData(), 0600) == 0);
  QCOMPARE(SettingsFileTooLarge(ini.IniPath), kind == "huge");

  QCOMPARE(ini.LoadIni(), loads);
  QCOMPARE(ini.GetIniValue(QStringLiteral("Generali"), QStringLiteral("Suono")), QString());
  ini.SetIniValue(QStringLiteral("Generali"), QStringLiteral("Suono"), QStringLiteral("1"));
  QCOMPARE(ini.SaveIni(), saves);
  if (saves) {
    QVERIFY(ini.LoadIni());
    QCOMPARE(ini.GetIniValue(QStringLiteral("Generali"), QStringLiteral("Suono")), QStringLiteral("1"));
    QVERIFY(QFileInfo(ini.IniPath).size() < 4200);  // never grows from what was refused
  }
}

// A link at Clip.ini is followed only when it is the user's own, in a folder only
// the user can write, and leads to an existing file; then both reading and saving
// go to that file (the link stays a link). Otherwise the defaults apply and
// nothing is written through it or created at its target.
void TestHostileFiles::settingsLinkPolicy_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("followed");
  QTest::newRow("own link, private folder") << "private" << true;
  QTest::newRow("link in a folder others can write") << "shared" << false;
  QTest::newRow("dangling link") << "dangling" << false;
}

void TestHostileFiles::settingsLinkPolicy() {
  QFETCH(QString, kind);
  QFETCH(bool, followed);
  QTemporaryDir app;
  QTemporaryDir dotfiles;
  QVERIFY(::chmod(QFile::encodeName(app.path()).constData(), kind == "shared" ? 0777 : 0700) == 0);
  const QString target = dotfiles.filePath(QStringLiteral("Clip.ini"));
  if (kind != "dangling") PutBytes(target, "[Generali]\r\nSuono=0\r\n");
  IniStore ini;
  ini.IniPath = app.filePath(QStringLiteral("Clip.ini"));
  QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(ini.IniPath).constData()) == 0);

  QCOMPARE(ini.LoadIni(), followed);
  QCOMPARE(ini.GetIniValue(QStringLiteral("Generali"), QStringLiteral("Suono")), followed ? "0" : "");
  ini.SetIniValue(QStringLiteral("Generali"), QStringLiteral("Suono"), QStringLiteral("1"));
  QCOMPARE(ini.SaveIni(), followed);
  QVERIFY(QFileInfo(ini.IniPath).isSymLink());
  if (kind == "dangling") QVERIFY(!QFile::exists(target));
  else QCOMPARE(FileBytes(target), followed ? QByteArray("[Generali]\r\nSuono=1\r\n") : QByteArray("[Generali]\r\nSuono=0\r\n"));
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "test_hostilefiles.moc"
