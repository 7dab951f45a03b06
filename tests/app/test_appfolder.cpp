// Where the program keeps the user's data and finds its own files: beside
// itself only in a folder marked portable, never in an installed one, even a
// writable one (every folder is writable for root); its helper and sound
// beside it, or where an installation put them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "app/AppFolder.h"
#include "platform/ProgramFiles.h"

using namespace tess;

namespace {

// Creates an empty file at path, or empties an existing one, and fails the test with the path as
// its message if the file cannot be opened for writing.
void Touch(const QString& path) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

}  // namespace

class TestAppFolder : public QObject {
  Q_OBJECT

 private:
  // Holds every folder the tests make and lives for the whole test case, so the data home set in
  // initTestCase stays valid until the end.
  QTemporaryDir tmp_;
  QString dataHome_;

 private slots:
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    dataHome_ = tmp_.filePath(QStringLiteral("data-home"));
    // Set before any test runs, so the user folder is expected at dataHome_/tessaloro and the real
    // home folder is never written.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_));
  }

  // Only the first row is portable: the marker must be a plain file and the program folder must be
  // writable.
  void chooseAppFolder_data() {
    QTest::addColumn<QString>("marker");  // "file", "folder" or none
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("portable");
    QTest::newRow("marked and writable: a build tree or an unpacked copy") << "file" << false << true;
    QTest::newRow("unmarked and writable: an installation run by root") << "" << false << false;
    QTest::newRow("marked, not writable") << "file" << true << false;
    QTest::newRow("a folder in the marker's place") << "folder" << false << false;
  }

  void chooseAppFolder() {
    QFETCH(QString, marker);
    QFETCH(bool, readOnly);
    QFETCH(bool, portable);
    // Root ignores permission bits, so this row's read-only folder would still be writable and the
    // expected answer would not hold.
    if (readOnly && ::geteuid() == 0) QSKIP("root writes into read-only folders");
    QTemporaryDir programDir(tmp_.filePath(QStringLiteral("program-XXXXXX")));
    QVERIFY(programDir.isValid());
    const QString dir = programDir.path();
    // An empty file under the program's name, so the folder holds one entry before any marker is
    // added.
    Touch(dir + QStringLiteral("/tessaloro"));
    const QString markerPath = dir + QLatin1Char('/') + QString::fromLatin1(kPortableMarker);
    if (marker == QLatin1String("file")) Touch(markerPath);
    if (marker == QLatin1String("folder")) QVERIFY(QDir().mkdir(markerPath));
    // Owner read and execute only: the folder can be listed but nothing can be created in it.
    if (readOnly) QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));

    const QString chosen = ChooseAppFolder(dir);
    // Write permission is restored before any comparison can end the test, so the temporary folder
    // can still be removed.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString userFolder = dataHome_ + QStringLiteral("/tessaloro");
    QCOMPARE(chosen, portable ? dir : userFolder);
    if (!portable) {
      QVERIFY(QFileInfo(userFolder).isDir());
      const QStringList beside = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
      // Proves nothing was written beside the program: only the program file, plus the marker when
      // there is one.
      QVERIFY2(beside.size() == (marker.isEmpty() ? 1 : 2), qPrintable(beside.join(u' ')));
    }
  }

  void chooseAppFolderWithoutProgramFolder() {
    // With no program folder the user folder is chosen.
    QCOMPARE(ChooseAppFolder(QString()), dataHome_ + QStringLiteral("/tessaloro"));
  }

  // The installed layout: <prefix>/bin/tessaloro, its helper under libexec and
  // its sound under share; a portable folder holds both beside the program.
  void shippedFiles() {
    QTemporaryDir prefix(tmp_.filePath(QStringLiteral("prefix-XXXXXX")));
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("libexec/tessaloro"))));
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("share/tessaloro"))));
    const QString helper = prefix.filePath(QStringLiteral("libexec/tessaloro/tessaloro-sound"));
    const QString sound = prefix.filePath(QStringLiteral("share/tessaloro/Clip.wav"));
    Touch(helper);
    Touch(sound);
    // Given the bin folder, both files are found under the prefix's libexec/tessaloro and
    // share/tessaloro.
    QCOMPARE(ProgramHelper(bin, QStringLiteral("tessaloro-sound")), helper);
    QCOMPARE(ProgramDataFile(bin, QStringLiteral("Clip.wav")), sound);

    QTemporaryDir portable(tmp_.filePath(QStringLiteral("portable-XXXXXX")));
    QVERIFY(portable.isValid());
    Touch(portable.filePath(QStringLiteral("tessaloro-sound")));
    Touch(portable.filePath(QStringLiteral("Clip.wav")));
    // In a portable folder both files are found directly in the folder given.
    QCOMPARE(ProgramHelper(portable.path(), QStringLiteral("tessaloro-sound")),
             portable.filePath(QStringLiteral("tessaloro-sound")));
    QCOMPARE(ProgramDataFile(portable.path(), QStringLiteral("Clip.wav")),
             portable.filePath(QStringLiteral("Clip.wav")));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAppFolder)
#include "test_appfolder.moc"
