// How stored bytes become text and how files are replaced.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "log/Log.h"

using namespace tess;

class TestTextFile : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs stored bytes with the text DecodeText must give. Bytes that form valid UTF-8
  // decode as UTF-8; otherwise every byte is read alone as Windows-1252, so 0x80 gives the euro
  // sign and 0x93/0x94 give curly quotes.
  void decode_data();
  void decode();
  void encodeIsUtf8();
  void atomicWriteIsPrivate();
  void atomicWriteFailureKeepsNothingHalfDone();
  void privateDir();
  void failedWriteIsLoggedOnlyWhenAsked();
  void folderScopeLocatesOnlyItsOwnFiles_data();
  void folderScopeLocatesOnlyItsOwnFiles();
  void folderScopeOperationsReachTheFiles();
};

void TestTextFile::decode_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("ASCII") << QByteArray("abc") << QString("abc");
  QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QString::fromUtf8("café €");
  QTest::newRow("euro byte") << QByteArray("\x80") << QString(QChar(0x20AC));
  // Bytes with no Windows-1252 character, such as 0x81 and 0x8d, become the C1 code point of the
  // same value instead of a replacement mark.
  QTest::newRow("undefined byte keeps C1") << QByteArray("\x81\x8d") << QString::fromUtf16(u"\u0081\u008d");
  QTest::newRow("Latin-1 range") << QByteArray("\xe0\xff") << QString::fromUtf8("àÿ");
  QTest::newRow("curly quotes") << QByteArray("\x93x\x94") << QString::fromUtf16(u"\u201cx\u201d");
  // One invalid byte makes the whole text single-byte, valid sequences included.
  QTest::newRow("mixed") << QByteArray("\xc3\xa9\xe9") << QString::fromUtf8("Ã©é");
  // A sequence cut off at the end is invalid too, so "ab" plus two single-byte characters results
  // rather than "ab" and a dropped tail.
  QTest::newRow("truncated sequence") << QByteArray("ab\xe2\x82") << QString::fromUtf8("abâ‚");
}

void TestTextFile::decode() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(DecodeText(bytes), text);
}

void TestTextFile::encodeIsUtf8() {
  const QString text = QString::fromUtf8("Città € \xf0\x9f\x98\x80");
  QCOMPARE(EncodeText(text), text.toUtf8());
  // The round trip only holds because UTF-8 output is always valid and so never falls back to
  // single-byte reading.
  QCOMPARE(DecodeText(EncodeText(text)), text);
}

// The old file is longer than the new bytes: an exact match afterwards shows the file was
// replaced, not overwritten in place with an old tail left behind.
void TestTextFile::atomicWriteIsPrivate() {
  QTemporaryDir dir;
  const QString path = dir.filePath("Testo 1.tox");
  {
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents, longer than the new ones");
  }
  // These flags also grant read access to group and others; the check below shows the replacement
  // does not inherit them and ends up owner read/write only.
  QFile::setPermissions(path, QFile::Permissions(0x6644));
  QVERIFY(WriteFileAtomic(path, "new\r\n"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("new\r\n"));
  // User flags depend on who runs the test, so they are masked out and only the owner and other
  // bits are compared.
  QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
           QFile::ReadOwner | QFile::WriteOwner);

  const QString fresh = dir.filePath("Clip.ini");
  // Empty content still creates a zero-byte file with the same private mode.
  QVERIFY(WriteFileAtomic(fresh, QByteArray()));
  QCOMPARE(QFileInfo(fresh).size(), 0);
  QCOMPARE(QFile::permissions(fresh) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
           QFile::ReadOwner | QFile::WriteOwner);
  // Hidden entries are counted too, so a temporary file left beside either target would make
  // three.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

void TestTextFile::atomicWriteFailureKeepsNothingHalfDone() {
  QTemporaryDir dir;
  // A missing parent folder makes the write fail, and the folder is not created on the way.
  QVERIFY(!WriteFileAtomic(dir.filePath("missing/Clip.ini"), "x"));
  QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

void TestTextFile::privateDir() {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/Dati");
  // Intermediate folder "a" is created as well; the final folder gets mode 0700.
  QVERIFY(EnsurePrivateDir(path));
  QVERIFY(QFileInfo(path).isDir());
  QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
           QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QVERIFY(EnsurePrivateDir(path));  // existing folder
  QFile blocker(dir.filePath("file"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // An existing regular file at the path is a failure, not a folder to reuse.
  QVERIFY(!EnsurePrivateDir(dir.filePath("file")));
}

void TestTextFile::failedWriteIsLoggedOnlyWhenAsked() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("manca/Clip.ini"));
  // Silent by default: the user never sees developers' messages.
  QVERIFY(!lcFiles().isWarningEnabled());
  // QTest::ignoreMessage fails the test if the warning is not emitted, so this proves the failed
  // write logs once the category is enabled.
  QLoggingCategory::setFilterRules(QStringLiteral("tessaloro.*=true"));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write .*manca/Clip.ini")));
  QVERIFY(!WriteFileAtomic(path, "x"));
  // Clearing the rules restores the silent default, checked next, so later tests are not affected.
  QLoggingCategory::setFilterRules(QString());
  QVERIFY(!lcFiles().isWarningEnabled());
}

void TestTextFile::folderScopeLocatesOnlyItsOwnFiles_data() {
  QTest::addColumn<QString>("relative");
  QTest::addColumn<QString>("name");  // empty: the whole path is used
  QTest::newRow("file in the folder") << "Dati/Testo 1.tox" << "Testo 1.tox";
  QTest::newRow("non-ASCII name") << QString::fromUtf8("Dati/perché") << QString::fromUtf8("perché");
  QTest::newRow("file in a subfolder") << "Dati/sub/Testo 1.tox" << "";
  QTest::newRow("folder with the same start") << "Dati2/Testo 1.tox" << "";
  QTest::newRow("the folder with a slash") << "Dati/" << "";
  QTest::newRow("another folder") << "Altro/Testo 1.tox" << "";
}

void TestTextFile::folderScopeLocatesOnlyItsOwnFiles() {
  QFETCH(QString, relative);
  QFETCH(QString, name);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("Dati"));
  const QString path = dir.filePath(relative);
  QCOMPARE(LocateFile(path).dir, AT_FDCWD);
  {
    // While the scope is open, a path directly inside Dati resolves to a descriptor for that
    // folder plus the bare encoded name; any other path keeps AT_FDCWD and its whole path.
    const FolderScope scope(dir.filePath("Dati"));
    {
      // Nested, and one for another folder while it is open: neither changes it.
      const FolderScope again(dir.filePath("Dati"));
      const FolderScope other(dir.filePath("Altro"));
    }
    const FileAt at = LocateFile(path);
    QCOMPARE(at.dir != AT_FDCWD, !name.isEmpty());
    QCOMPARE(at.name, QFile::encodeName(name.isEmpty() ? path : name));
  }
  // Closing the outermost scope brings every path back to AT_FDCWD.
  QCOMPARE(LocateFile(path).dir, AT_FDCWD);
}

// Every operation of the layer does inside a scope what it does on whole paths.
void TestTextFile::folderScopeOperationsReachTheFiles() {
  QTemporaryDir dir;
  const QString data = dir.filePath("Dati");
  QVERIFY(QDir(dir.path()).mkpath("Dati"));
  const QString a = data + "/a";
  const QString b = data + "/b";
  const QString c = data + "/c";
  const FolderScope scope(data);
  QVERIFY(WriteFileAtomic(a, "uno"));
  QVERIFY(LinkFile(a, b));
  QVERIFY(RenameFile(b, c));
  QVERIFY(NameTaken(a) && NameTaken(c) && !NameTaken(b));
  // b no longer exists after the rename, so renaming it fails and a is untouched.
  QVERIFY(!RenameFile(b, a));
  const int fd = OpenRegularForRead(c);
  QVERIFY(fd >= 0);
  char bytes[8] = {};
  // Exactly three bytes: WriteFileAtomic stores the bytes as given, with no line ending added.
  QCOMPARE(::read(fd, bytes, sizeof bytes), ssize_t{3});
  ::close(fd);
  QCOMPARE(QByteArray(bytes), QByteArray("uno"));
  // The parent of Dati is a directory, which this open refuses.
  QCOMPARE(OpenRegularForRead(data + "/.."), -1);  // a folder, not a file
  // RemoveFile(b) succeeds although b is already gone, so removing a missing file counts as
  // success.
  QVERIFY(RemoveFile(a) && RemoveFile(c) && RemoveFile(b));
  QCOMPARE(QDir(data).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  // A file outside the folder is reached by its whole path.
  const QString outside = dir.filePath("fuori");
  // The outside file is written and renamed by its whole path, and the rename can land inside the
  // scoped folder.
  QVERIFY(WriteFileAtomic(outside, "due") && RenameFile(outside, a) && NameTaken(a));
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_textfile.moc"
