// The Wayland clipboard on a real compositor (sway headless, with no X server):
// what a read costs, our own text served to another program, and a compositor
// that goes away under the program. Skips, saying why, where sway cannot run.

#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "e2e/Desktop.h"
#include "e2e/WaylandSession.h"
#include "fakes/FakeClipboard.h"
#include "platform/ClipboardRules.h"
#include "platform/wayland/PipeTransfer.h"
#include "platform/wayland/WaylandClipboard.h"

using tess::Clipboard;
using tess::WaylandClipboard;
using tess::e2e::Desktop;
using tess::e2e::WaylandSession;

namespace {

constexpr int kWaitMs = 10000;

void Pump() { QCoreApplication::processEvents(); }

}  // namespace

class WaylandClipboardTest : public QObject {
  Q_OBJECT

  std::unique_ptr<WaylandSession> session_;

  // A session of its own for each test: one of them ends its compositor.
  void startSession() {
    session_ = std::make_unique<WaylandSession>(WaylandSession::Kind::Sway);
    const QString why = session_->start();
    if (!why.isEmpty()) QSKIP(qPrintable(QStringLiteral("no sway session: ") + why));
    const QProcessEnvironment env = session_->environment();
    for (const char* name : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
      qputenv(name, env.value(QLatin1String(name)).toUtf8());
  }

  Clipboard::Status read(Clipboard& clipboard, QString& text) {
    return tess::ReadWithRetry(clipboard, text, Pump);
  }

  // A read that takes more than a moment goes on behind: read until it is in.
  bool readsAs(Clipboard& clipboard, const QString& expected) {
    QString text;
    return Desktop::waitFor([&] { return read(clipboard, text) == Clipboard::Status::Ok && text == expected; },
                            kWaitMs);
  }

 private slots:
  void cleanup() { session_.reset(); }

  // The selection's types come before its content: an unchanged selection is
  // answered without a transfer, whatever its size; a changed one is read once.
  void aTextIsFetchedOnceForEachCopy() {
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    const QByteArray big(3 << 20, 'x');
    QCOMPARE(session_->run(QStringLiteral("wl-copy"), {QStringLiteral("--type"), QStringLiteral("text/plain")}, big), 0);
    QVERIFY(readsAs(clipboard, QString::fromLatin1(big)));
    QString text;
    const int fetches = clipboard.FetchCount();
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(read(clipboard, text), Clipboard::Status::Ok);
      QCOMPARE(text.size(), big.size());
    }
    QCOMPARE(clipboard.FetchCount(), fetches);
    QCOMPARE(session_->run(QStringLiteral("wl-copy"), {QStringLiteral("un altro")}), 0);
    QVERIFY(readsAs(clipboard, QStringLiteral("un altro")));
    QCOMPARE(clipboard.FetchCount(), fetches + 1);
  }

  // Our own text is served to another program from the event loop, and read
  // back by us without a transfer to ourselves; a clear empties the selection.
  void ownTextIsServedAndCleared() {
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    // Many pipe-fulls: the other program reads while our event loop writes.
    QString own;
    for (int i = 0; own.size() < 300000; ++i) own += QStringLiteral("riga %1 già €\n").arg(i);
    QCOMPARE(clipboard.PutText(own), Clipboard::Status::Ok);
    QByteArray pasted;
    QProcess paste;
    paste.setProcessEnvironment(session_->environment());
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    QVERIFY(Desktop::waitFor([&] { return paste.state() == QProcess::NotRunning; }, kWaitMs));
    QCOMPARE(QString::fromUtf8(paste.readAllStandardOutput()), own);
    QVERIFY(readsAs(clipboard, own));
    QCOMPARE(clipboard.FetchCount(), 0);

    QSignalSpy emptied(&clipboard, &WaylandClipboard::SelectionEmptied);
    QCOMPARE(tess::ClearWithRetry(clipboard, Pump), Clipboard::Status::Ok);
    QVERIFY(readsAs(clipboard, QString()));
    QTest::qWait(100);
    QCOMPARE(emptied.count(), 0);  // our own clear is no owner going away
  }

  // A program that stops reading our text is dropped after a bound, and
  // others are served meanwhile.
  void aReaderThatStopsReadingIsDropped() {
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    const QString own(1 << 20, QLatin1Char('z'));
    QCOMPARE(clipboard.PutText(own), Clipboard::Status::Ok);
    auto writers = [&] { return clipboard.findChildren<tess::PipeWriter*>().size(); };
    // wl-paste into a program that never reads: once that pipe is full,
    // wl-paste stops reading ours.
    QProcess stuck;
    QProcess sink;
    stuck.setProcessEnvironment(session_->environment());
    stuck.setStandardOutputProcess(&sink);
    sink.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    stuck.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    QVERIFY(Desktop::waitFor([&] { return writers() == 1; }, kWaitMs));

    QProcess paste;
    paste.setProcessEnvironment(session_->environment());
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    QVERIFY(Desktop::waitFor([&] { return paste.state() == QProcess::NotRunning; }, kWaitMs));
    QCOMPARE(paste.readAllStandardOutput().size(), own.size());

    QVERIFY2(Desktop::waitFor([&] { return writers() == 0; }, 3 * kWaitMs), "the stalled reader was never dropped");
    stuck.kill();
    sink.kill();
    stuck.waitForFinished();
    sink.waitForFinished();
  }

  // An owner that quits empties the selection: the signal a keeper of the
  // clipboard waits for.
  void anOwnerGoingAwayIsSignalled() {
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    QSignalSpy emptied(&clipboard, &WaylandClipboard::SelectionEmptied);
    QProcess* owner = session_->spawn(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("breve")},
                                      QProcess::SeparateChannels);
    QVERIFY(owner);
    QVERIFY(readsAs(clipboard, QStringLiteral("breve")));
    QVERIFY(Desktop::terminate(owner));
    QVERIFY(Desktop::waitFor([&] { Pump(); return emptied.count() == 1; }, kWaitMs));
    QVERIFY(readsAs(clipboard, QString()));
  }

  // Keeping: the text the watcher stored from an owner that went away is put
  // back, and a paste reads it; nothing when keeping is off or nothing was stored.
  void keptTextComesBackWhenItsOwnerQuits_data() {
    QTest::addColumn<bool>("keeping");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("after");
    QTest::newRow("kept") << true << true << QStringLiteral("breve");
    QTest::newRow("keeping off") << false << true << QString();
    QTest::newRow("not stored (a secret)") << true << false << QString();
  }
  void keptTextComesBackWhenItsOwnerQuits() {
    QFETCH(bool, keeping);
    QFETCH(bool, stored);
    QFETCH(QString, after);
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    clipboard.SetKeeping(keeping);
    QProcess* owner = session_->spawn(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("breve")},
                                      QProcess::SeparateChannels);
    QVERIFY(owner);
    QVERIFY(readsAs(clipboard, QStringLiteral("breve")));
    clipboard.Keep(stored ? QStringLiteral("breve") : QString());
    QVERIFY(Desktop::terminate(owner));
    // The first read after the owner left already finds what comes back.
    QTest::qWait(300);
    QVERIFY(readsAs(clipboard, after));
    // We serve it: our event loop runs while the other program reads.
    QProcess paste;
    paste.setProcessEnvironment(session_->environment());
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    QVERIFY(Desktop::waitFor([&] { return paste.state() == QProcess::NotRunning; }, kWaitMs));
    QCOMPARE(QString::fromUtf8(paste.readAllStandardOutput()), after);
  }

  // Another clipboard manager puts texts back too. Once it is seen filling the
  // selection right after our put-back, it goes first: the selection stays
  // empty for a moment after the next owner quits, and our text comes back
  // only if that manager left it empty.
  void anotherKeeperGoesFirst() {
    startSession();
    WaylandClipboard clipboard;
    QVERIFY(clipboard.Available());
    clipboard.SetKeeping(true);
    auto types = [&] {
      QProcess list;
      list.setProcessEnvironment(session_->environment());
      list.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
      Desktop::waitFor([&] { Pump(); return list.state() == QProcess::NotRunning; }, kWaitMs);
      return QString::fromUtf8(list.readAllStandardOutput());
    };
    // The other manager: an owner of its own that comes just after an owner went.
    auto standIn = [&](const QString& text) {
      return session_->spawn(QStringLiteral(TESSALORO_WLSOURCE),
                             {QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8"),
                              QStringLiteral("--type"), QStringLiteral("application/x-stand-in"), text},
                             QProcess::SeparateChannels);
    };
    // Once the owner has gone the selection is empty, unless we or the stand-in refilled it.
    auto ours = [&] {
      const QString offered = types();
      return !offered.trimmed().isEmpty() && !offered.contains(QStringLiteral("application/x-stand-in"));
    };
    auto ownerQuits = [&](const QString& text) {
      QProcess* owner = session_->spawn(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text},
                                        QProcess::SeparateChannels);
      if (!owner || !readsAs(clipboard, text)) return false;
      clipboard.Keep(text);
      return Desktop::terminate(owner);
    };

    // Not known yet: the text comes back at once, and the manager takes it from us.
    QVERIFY(ownerQuits(QStringLiteral("uno")));
    QTest::qWait(200);
    QVERIFY(ours());
    QVERIFY(standIn(QStringLiteral("uno")));
    QVERIFY(Desktop::waitFor([&] { return types().contains(QStringLiteral("application/x-stand-in")); }, kWaitMs));

    // Known now: it is left the moment to come first, and does.
    QVERIFY(ownerQuits(QStringLiteral("due")));
    QTest::qWait(200);
    QVERIFY(!ours());
    QVERIFY(standIn(QStringLiteral("due")));
    QVERIFY(Desktop::waitFor([&] { return types().contains(QStringLiteral("application/x-stand-in")); }, kWaitMs));
    QTest::qWait(1000);
    QVERIFY(!ours());

    // It does not come: the text comes back all the same.
    QVERIFY(ownerQuits(QStringLiteral("tre")));
    QVERIFY(Desktop::waitFor(ours, kWaitMs));
    QVERIFY(readsAs(clipboard, QStringLiteral("tre")));
  }

  // The compositor ends: said once, and every operation from then on goes to
  // the stand-in where there is one, or fails without touching the dead
  // connection where there is none.
  void aLostCompositorIsSaidOnce_data() {
    QTest::addColumn<bool>("withFallback");
    QTest::newRow("no stand-in") << false;
    QTest::newRow("a stand-in") << true;
  }

  void aLostCompositorIsSaidOnce() {
    QFETCH(bool, withFallback);
    startSession();
    auto fallback = std::make_unique<tess::fake::FakeClipboard>();
    fallback->text = QStringLiteral("dal ripiego");
    WaylandClipboard clipboard(withFallback ? std::move(fallback) : nullptr);
    QVERIFY(clipboard.Available());
    QSignalSpy lost(&clipboard, &Clipboard::ConnectionLost);
    QVERIFY(readsAs(clipboard, QString()));
    QString text;

    session_.reset();  // the compositor ends
    const Clipboard::Status expected = withFallback ? Clipboard::Status::Ok : Clipboard::Status::Failed;
    QVERIFY(Desktop::waitFor([&] { return read(clipboard, text) == expected; }, kWaitMs));
    QVERIFY(Desktop::waitFor([&] { Pump(); return lost.count() == 1; }, kWaitMs));
    QCOMPARE(lost.at(0).at(0).toBool(), withFallback);
    if (withFallback) QCOMPARE(text, QStringLiteral("dal ripiego"));
    QCOMPARE(clipboard.PutText(QStringLiteral("nuovo")), expected);
    QCOMPARE(clipboard.Clear(), expected);
    QCOMPARE(read(clipboard, text), expected);
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
  }
};

QTEST_GUILESS_MAIN(WaylandClipboardTest)
#include "test_waylandclipboard.moc"
