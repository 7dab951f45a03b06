// The real instance lock and sound player, without a display.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/LockFileInstance.h"
#include "platform/EventSoundPlayer.h"

using tess::LockFileInstance;
using tess::EventSoundPlayer;

class DesktopPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void lockRefusesSecondHolderUntilReleased();
  void lockIsPerFolderAndOutsideIt();
  void lockOfAnotherProcess();
  void soundPlaysOutsideTheProgram();
  void soundHelperComesAndGoes();
  void soundSilentWithoutAPlayableFile_data();
  void soundSilentWithoutAPlayableFile();
  void soundFailureIsNotRetriedAtOnce_data();
  void soundFailureIsNotRetriedAtOnce();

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

namespace {

// Points ALSA at a configuration whose default device writes what it plays to
// `sink` (through the null device), and makes the event-sound library use ALSA:
// a test can then see that a sound really went out, with no sound card at all.
// The player's helper inherits both.
void UseAlsaFileSink(const QTemporaryDir& dir, const QString& sink) {
  const QString config = dir.filePath(QStringLiteral("asound.conf"));
  QFile file(config);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral("pcm.!default { type file slave.pcm \"sink\" file \"%1\" format \"raw\" }\n"
                            "pcm.sink { type null }\n")
                 .arg(sink)
                 .toUtf8());
  file.close();
  qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
  qputenv("CANBERRA_DRIVER", "alsa");
}

// Whether a shared library whose name contains `part` is mapped into this process.
bool Mapped(const QString& part) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && QString::fromLatin1(maps.readAll()).contains(part);
}

qint64 SinkSize(const QString& sink) { return QFileInfo(sink).size(); }

}  // namespace

void DesktopPlatformTest::soundPlaysOutsideTheProgram() {
  QTemporaryDir dir;
  const QString sink = dir.filePath(QStringLiteral("played.raw"));
  UseAlsaFileSink(dir, sink);

  EventSoundPlayer player(QStringLiteral(TESSALORO_SOUND_HELPER));
  player.Open(QStringLiteral(TESSALORO_CLIP_WAV));
  QVERIFY(!player.Playing());  // opening a file plays nothing
  QCOMPARE(player.HelperProcessId(), 0);
  player.Play();
  QVERIFY(player.Playing());
  QTRY_VERIFY_WITH_TIMEOUT(SinkSize(sink) > 0, 10'000);
  QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 10'000);  // told when the sound has ended
  // The audio stack never entered this process.
  QVERIFY(!Mapped(QStringLiteral("libcanberra")));
  QVERIFY(!Mapped(QStringLiteral("libasound")));

  // The next sound goes to the same helper, and a rewind stops it at once.
  const qint64 helper = player.HelperProcessId();
  QVERIFY(helper != 0);
  QVERIFY(QFile::remove(sink));  // each sound writes the sink afresh
  player.Play();
  QTRY_VERIFY_WITH_TIMEOUT(SinkSize(sink) > 0, 10'000);
  QCOMPARE(player.HelperProcessId(), helper);
  player.Prev();
  QVERIFY(!player.Playing());
  player.Close();
  QCOMPARE(player.FileName(), QStringLiteral(TESSALORO_CLIP_WAV));  // the options dialog reads it back
}

void DesktopPlatformTest::soundHelperComesAndGoes() {
  QTemporaryDir dir;
  const QString sink = dir.filePath(QStringLiteral("played.raw"));
  UseAlsaFileSink(dir, sink);

  // The helper ends after a while without sounds, and comes back for the next.
  EventSoundPlayer player(QStringLiteral(TESSALORO_SOUND_HELPER), std::chrono::milliseconds(300));
  player.Open(QStringLiteral(TESSALORO_CLIP_WAV));
  player.Play();
  const qint64 first = player.HelperProcessId();
  QVERIFY(first != 0);
  QTRY_VERIFY_WITH_TIMEOUT(player.HelperProcessId() == 0, 10'000);
  QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(first)), 5'000);  // not left behind
  player.Play();
  QVERIFY(player.HelperProcessId() != 0);
  QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 10'000);
  QVERIFY(!player.PlayFailed());

  // A helper killed between sounds is replaced at the next, with no sound lost.
  EventSoundPlayer steady(QStringLiteral(TESSALORO_SOUND_HELPER));
  steady.Open(QStringLiteral(TESSALORO_CLIP_WAV));
  steady.Play();
  QTRY_VERIFY_WITH_TIMEOUT(!steady.Playing(), 10'000);
  const qint64 killed = steady.HelperProcessId();
  QVERIFY(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(killed)}) == 0);
  QTRY_VERIFY_WITH_TIMEOUT(steady.HelperProcessId() == 0, 10'000);
  QVERIFY(!steady.PlayFailed());
  QVERIFY(QFile::remove(sink));
  steady.Play();
  QVERIFY(steady.HelperProcessId() != killed);
  QTRY_VERIFY_WITH_TIMEOUT(SinkSize(sink) > 0, 10'000);
}

void DesktopPlatformTest::soundSilentWithoutAPlayableFile_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("missing file") << QStringLiteral("/nonexistent/Clip.wav");
  QTest::newRow("not a wave") << QStringLiteral(__FILE__);
  QTest::newRow("closed") << QString();
}

void DesktopPlatformTest::soundSilentWithoutAPlayableFile() {
  QFETCH(QString, file);
  EventSoundPlayer player(QStringLiteral(TESSALORO_SOUND_HELPER));
  player.Open(file.isNull() ? QStringLiteral(TESSALORO_CLIP_WAV) : file);
  if (file.isNull()) player.Close();
  player.Play();
  QVERIFY(!player.Playing());
  QVERIFY(!player.PlayFailed());
}

void DesktopPlatformTest::soundFailureIsNotRetriedAtOnce_data() {
  QTest::addColumn<QString>("helper");
  QTest::addColumn<QByteArray>("alsaConfig");
  QTest::newRow("no sound card") << QStringLiteral(TESSALORO_SOUND_HELPER)
                                 << QByteArray("pcm.!default { type hw card 99 }\n");
  QTest::newRow("no helper") << QStringLiteral("/nonexistent/tessaloro-sound") << QByteArray();
}

void DesktopPlatformTest::soundFailureIsNotRetriedAtOnce() {
  QFETCH(QString, helper);
  QFETCH(QByteArray, alsaConfig);
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("asound.conf"));
  QFile file(config);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(alsaConfig);
  file.close();
  qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
  qputenv("CANBERRA_DRIVER", "alsa");

  EventSoundPlayer player(helper);
  player.Open(QStringLiteral(TESSALORO_CLIP_WAV));
  player.Play();
  QTRY_VERIFY_WITH_TIMEOUT(player.PlayFailed(), 10'000);
  QTRY_VERIFY_WITH_TIMEOUT(!player.Playing(), 10'000);
  player.Play();  // a capture a moment later does not start the helper again
  QVERIFY(!player.Playing());
}

QTEST_GUILESS_MAIN(DesktopPlatformTest)
#include "test_desktopplatform.moc"
