// The clipboard watcher of the real program, fed by another X client (xclip):
// new texts become the newest history entry and push the others down, a text
// already held is not stored twice, and the history survives a restart.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kCaptureMs = 10000;   // several 1.5 s ticks
constexpr int kEndMs = 10000;

}  // namespace

class CaptureTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void capturesRotatesAndKeepsHistoryAcrossRestart() {
    QProcess* app = startReady();
    QVERIFY(app);

    QVERIFY(desktop_.setClipboard(QStringLiteral("primo testo")));
    QVERIFY2(waitSlot(1, "primo testo\r\n"), qPrintable(slot(1)));
    QCOMPARE(slot(0), QByteArray("primo testo\r\n"));

    // Not ASCII, more than one line: stored as UTF-8 with the line breaks kept.
    const QString second = QStringLiteral("già visto\nseconda riga");
    QVERIFY(desktop_.setClipboard(second));
    QVERIFY2(waitSlot(1, second.toUtf8() + "\r\n"), qPrintable(slot(1)));
    QCOMPARE(slot(2), QByteArray("primo testo\r\n"));

    // A text the history holds already only becomes current: no new entry.
    QVERIFY(desktop_.setClipboard(QStringLiteral("primo testo")));
    QVERIFY(waitSlot(0, "primo testo\r\n"));
    QTest::qWait(2000);   // past the next tick, in case a rotation were to follow
    QCOMPARE(slot(1), second.toUtf8() + "\r\n");
    QCOMPARE(slot(2), QByteArray("primo testo\r\n"));
    QCOMPARE(slot(3), QByteArray("\r\n"));

    app->terminate();
    QVERIFY2(app->waitForFinished(kEndMs), "SIGTERM did not end the program");
    QCOMPARE(app->exitCode(), 0);

    // After a restart the clipboard still holds "primo testo", which the history
    // has: the first tick must not store it again.
    app = startReady();
    QVERIFY(app);
    QTest::qWait(4000);   // start-up is over (the icon is shown): a tick or two
    QCOMPARE(slot(1), second.toUtf8() + "\r\n");
    QCOMPARE(slot(2), QByteArray("primo testo\r\n"));
    QCOMPARE(slot(3), QByteArray("\r\n"));

    // The watcher goes on from the stored history.
    QVERIFY(desktop_.setClipboard(QStringLiteral("terzo")));
    QVERIFY2(waitSlot(1, "terzo\r\n"), qPrintable(slot(1)));
    QCOMPARE(slot(2), second.toUtf8() + "\r\n");
    QCOMPARE(slot(3), QByteArray("primo testo\r\n"));
    QCOMPARE(slot(4), QByteArray("\r\n"));
  }

  // An entry the older single-byte program wrote (Windows-1252) is the same text
  // as the clipboard's UTF-8: neither the window's load nor a later copy of the
  // text stores it a second time, and its file stays as it was.
  void singleByteEntryNotStoredAgain() {
    const QByteArray old("caff\xe8 \x80 \x93" "citazione\x94\r\n");
    QVERIFY(QDir().mkpath(desktop_.appPath(QStringLiteral("Dati"))));
    QFile file(desktop_.appPath(QStringLiteral("Dati/Testo 1.tox")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    file.close();

    QProcess* app = startReady({QStringLiteral("--show")});
    QVERIFY(app);
    QVERIFY(Desktop::waitFor([&] { return !desktop_.windowsOutsideTray(app->processId()).isEmpty(); }, kStartMs));
    QVERIFY(desktop_.setClipboard(QString::fromUtf8("caffè € “citazione”")));
    QVERIFY(waitSlot(0, QString::fromUtf8("caffè € “citazione”\r\n").toUtf8()));
    QTest::qWait(2000);   // past the next tick, in case a rotation were to follow
    QCOMPARE(slot(1), old);
    QCOMPARE(slot(2), QByteArray("\r\n"));
  }

 private:
  QByteArray slot(int n) const { return ReadAll(desktop_.appPath(QStringLiteral("Dati/Testo %1.tox").arg(n))); }

  bool waitSlot(int n, const QByteArray& bytes) const {
    return Desktop::waitFor([&] { return slot(n) == bytes; }, kCaptureMs);
  }

  // Starts the program and waits until its slot files exist (start-up done).
  QProcess* startReady(const QStringList& args = {}) {
    QProcess* app = desktop_.startApp(args);
    if (!app) {
      qWarning("%s", qPrintable(desktop_.error()));
      return nullptr;
    }
    // The tray icon is shown at the start of start-up and the slot files are
    // prepared near its end.
    const QString lastSlot = desktop_.appPath(QStringLiteral("Dati/Testo 30.mox"));
    const bool ready = Desktop::waitFor(
        [&] {
          return QFileInfo::exists(lastSlot) &&
                 !desktop_.findWindows(QString(), app->processId()).isEmpty();
        },
        kStartMs);
    if (!ready) qWarning("start-up did not finish: no slot files or no tray icon");
    return ready ? app : nullptr;
  }

};

QTEST_GUILESS_MAIN(CaptureTest)
#include "test_capture.moc"
