// The real instance lock and sound player, without a display.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/LockFileInstance.h"
#include "platform/QtSoundPlayer.h"

using tess::LockFileInstance;
using tess::QtSoundPlayer;

class DesktopPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void lockRefusesSecondHolderUntilReleased();
  void lockIsPerFolderAndOutsideIt();
  void lockOfAnotherProcess();
  void soundOpenThenPlayDoesNotWait_data();
  void soundOpenThenPlayDoesNotWait();
  void soundPrevAndCloseKeepFileName();

 private:
  // Starts the helper holding the lock of appDir; returns once it has answered.
  static bool StartLockHolder(QProcess& helper, const QString& appDir);
};

void DesktopPlatformTest::lockRefusesSecondHolderUntilReleased() {
  QTemporaryDir app;
  auto first = std::make_unique<LockFileInstance>();
  QVERIFY(first->TryAcquire(app.path()));
  QVERIFY(first->TryAcquire(app.path()));  // asking again keeps it

  LockFileInstance second;
  QVERIFY(!second.TryAcquire(app.path()));
  // The same folder written another way is still the same folder.
  QVERIFY(!second.TryAcquire(app.path() + QStringLiteral("/./")));

  first.reset();
  QVERIFY(second.TryAcquire(app.path()));
}

void DesktopPlatformTest::lockIsPerFolderAndOutsideIt() {
  QTemporaryDir parent;
  const QString appA = parent.filePath(QStringLiteral("a"));
  const QString appB = parent.filePath(QStringLiteral("b"));
  const QString link = parent.filePath(QStringLiteral("link-to-a"));
  QVERIFY(QDir().mkdir(appA));
  QVERIFY(QDir().mkdir(appB));
  QVERIFY(QFile::link(appA, link));

  LockFileInstance lockA;
  LockFileInstance lockB;
  QVERIFY(lockA.TryAcquire(appA));
  QVERIFY(lockB.TryAcquire(appB));
  QCOMPARE(LockFileInstance::LockPathFor(link), LockFileInstance::LockPathFor(appA));
  QVERIFY(!LockFileInstance().TryAcquire(link));

  // Nothing appears in the application folder.
  QVERIFY(QDir(appA).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  QVERIFY(!LockFileInstance::LockPathFor(appA).startsWith(parent.path()));
  QVERIFY(QFileInfo::exists(LockFileInstance::LockPathFor(appA)));
}

bool DesktopPlatformTest::StartLockHolder(QProcess& helper, const QString& appDir) {
  helper.start(QStringLiteral(TESSALORO_PLATFORM_HELPER), {QStringLiteral("lock"), appDir});
  if (!helper.waitForStarted(10'000)) return false;
  while (!helper.canReadLine()) {
    if (!helper.waitForReadyRead(10'000)) return false;
  }
  return helper.readLine().trimmed() == "locked";
}

void DesktopPlatformTest::lockOfAnotherProcess() {
  QTemporaryDir app;
  QProcess helper;
  QVERIFY(StartLockHolder(helper, app.path()));

  QVERIFY(!LockFileInstance().TryAcquire(app.path()));

  // Killed without a chance to clean up: its lock file stays, and is taken over.
  helper.kill();
  QVERIFY(helper.waitForFinished(10'000));
  QVERIFY(QFileInfo::exists(LockFileInstance::LockPathFor(app.path())));
  LockFileInstance next;
  QVERIFY(next.TryAcquire(app.path()));
}

void DesktopPlatformTest::soundOpenThenPlayDoesNotWait_data() {
  QTest::addColumn<QString>("file");

  QTest::newRow("our sound") << QStringLiteral(TESSALORO_CLIP_WAV);
  QTest::newRow("missing file") << QStringLiteral("/nonexistent/Clip.wav");
  // Never handed to the backend, which would keep it "loading" for ever.
  QTest::newRow("not a wave") << QStringLiteral(__FILE__);
}

void DesktopPlatformTest::soundOpenThenPlayDoesNotWait() {
  QFETCH(QString, file);

  QtSoundPlayer player;
  player.Open(file);
  player.Play();
  QCOMPARE(player.FileName(), file);
  // The pending play is resolved one way or the other, and the loader is idle again.
  QTRY_VERIFY_WITH_TIMEOUT(!player.PlayPending() && !player.Loading(), 10'000);
  player.Prev();
  player.Play();
  player.Close();
  QCOMPARE(player.PlayPending(), false);
}

void DesktopPlatformTest::soundPrevAndCloseKeepFileName() {
  QtSoundPlayer player;
  player.Open(QStringLiteral(TESSALORO_CLIP_WAV));
  player.Play();
  player.Prev();  // a rewind drops a play still waiting for the file
  QVERIFY(!player.PlayPending());
  // The backend's loader thread must be idle when the test program ends.
  QTRY_VERIFY_WITH_TIMEOUT(!player.Loading(), 10'000);
  player.Close();
  QCOMPARE(player.FileName(), QStringLiteral(TESSALORO_CLIP_WAV));
  player.Play();  // closed: nothing to play, nothing pending
  QVERIFY(!player.PlayPending());
}

QTEST_GUILESS_MAIN(DesktopPlatformTest)
#include "test_desktopplatform.moc"
