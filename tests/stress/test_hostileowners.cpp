// Hostile clipboard owners on the real X clipboard, against the real program:
// an owner that never answers, one that dies in the middle of an incremental
// transfer, a storm of 200 changes a second for 10 s, one that streams without
// end, and a 100 MB text. The
// program must stay up, never store a half text, ask a hung owner only once,
// capture the last text once the storm ends, and keep its memory bounded.
//
// How long the program is frozen is measured from outside: a probe sends
// _NET_WM_PING to its tray icon every 20 ms and reports the longest wait for
// the answer. The figures are printed; nothing asserts on time.
//
// TESSALORO_XSOAK_CAPTURES=<n> (at least 100) also runs a soak of n captures
// through the real clipboard in one run of the program (1.5 s a capture at the
// least, so it is off by default; raise QTEST_FUNCTION_TIMEOUT for it).

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "e2e/DesktopTest.h"

using namespace tess::e2e;

namespace {

const QString kHelper = QStringLiteral(TESSALORO_HOSTILE_OWNER);

// A field of /proc/<pid>/status in kB, -1 when missing.
long StatusKb(qint64 pid, const QByteArray& field) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
  }
  return -1;
}

int OpenDescriptors(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// The lowest descriptor number the process does not use: with its limit
// there, it can open nothing (counting them would leave a free number below an
// inherited descriptor of a high number).
rlim_t LowestFreeDescriptor(qint64 pid) {
  QSet<int> used;
  for (const QString& name : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    used.insert(name.toInt());
  rlim_t lowest = 0;
  while (used.contains(int(lowest))) ++lowest;
  return lowest;
}

rlimit OpenFileLimit(qint64 pid) {
  rlimit limit{};
  static_cast<void>(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, nullptr, &limit));
  return limit;
}

struct ProbeResult {
  long maxMs = -1;     // longest wait for an answer
  int slow = -1;       // answers that took over a second
  long serverMs = -1;  // longest round trip to the X server alone meanwhile
};

}  // namespace

class TestHostileOwners : public DesktopTest {
  Q_OBJECT

  QList<QProcess*> helpers_;

  QString slot(int n) const { return desktop_.appPath(QStringLiteral("Dati/Testo %1.tox").arg(n)); }
  QByteArray slotBytes(int n) const { return ReadAll(slot(n)); }
  bool rowIs(int n, const QByteArray& text) const { return slotBytes(n) == text + "\r\n"; }

  QProcess* startHelper(const QStringList& args) { return startProgram(kHelper, args); }

  // Another program on the desktop, ended with the test function's helpers.
  QProcess* startProgram(const QString& program, const QStringList& args) {
    auto* p = new QProcess(this);
    p->setProcessEnvironment(desktop_.environment());
    p->start(program, args);
    if (!p->waitForStarted(5000)) {
      delete p;
      return nullptr;
    }
    helpers_ << p;
    return p;
  }

  // An owner that has taken the selection.
  QProcess* startOwner(const QStringList& args) {
    QProcess* p = startHelper(args);
    if (p && !Desktop::waitFor([p] { return p->canReadLine() || p->state() != QProcess::Running; }, 5000)) return nullptr;
    if (p && p->readLine().trimmed() != "owned") return nullptr;
    return p;
  }

  // The program's tray icon window, which answers pings while its event loop runs.
  QString iconWindow(qint64 pid) const {
    for (const QString& w : desktop_.findWindows(QString(), pid)) {
      if (Desktop::trayArea().contains(desktop_.windowGeometry(w))) return w;
    }
    return {};
  }

  QProcess* startProbe(qint64 pid, int ms) { return startHelper({"ping", iconWindow(pid), QString::number(ms)}); }

  static ProbeResult probeResult(QProcess* probe) {
    ProbeResult r;
    if (!probe->waitForFinished(90000)) return r;
    const QString out = QString::fromUtf8(probe->readAllStandardOutput());
    static const QRegularExpression maxMs(QStringLiteral("max_ms (\\d+)")), slow(QStringLiteral("slow (\\d+)")),
        serverMs(QStringLiteral("server_ms (\\d+)"));
    r.maxMs = maxMs.match(out).captured(1).toLong();
    r.slow = slow.match(out).captured(1).toInt();
    r.serverMs = serverMs.match(out).captured(1).toLong();
    return r;
  }

  static void end(QProcess* p) {
    if (p && p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(5000);
    }
  }

  // Only slot files in the data folder: nothing half written stays.
  QStringList strays() const {
    static const QRegularExpression slotName(QStringLiteral("^Testo \\d+\\.(tox|mox)$"));
    QStringList found;
    for (const QString& name : QDir(desktop_.appPath("Dati")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      if (!slotName.match(name).hasMatch()) found << name;
    }
    return found;
  }

  bool copyAndWait(const QString& text, int timeoutMs = 10000) {
    return desktop_.setClipboard(text) && Desktop::waitFor([&] { return rowIs(1, text.toUtf8()); }, timeoutMs);
  }

  // The program, started with its icon in the tray and "prima" captured.
  QProcess* startWithFirstText() {
    QProcess* app = desktop_.startAppWithIcon();
    if (!app || iconWindow(app->processId()).isEmpty() || !copyAndWait(QStringLiteral("prima"))) return nullptr;
    return app;
  }

  QString writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(desktop_.appPath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName() : QString();
  }

  // An xclip that owns the clipboard with the file's content.
  QProcess* xclipOwner(const QString& file) {
    return startProgram(QStringLiteral("xclip"), {"-selection", "clipboard", "-i", "-quiet", file});
  }

  // The program serves the text itself: another program copied it, it was
  // stored, and that program ended without handing it over.
  bool servedByProgram(const QByteArray& text) {
    QProcess* owner = xclipOwner(writeFile(QStringLiteral("servito.txt"), text));
    if (!owner || !Desktop::waitFor([&] { return rowIs(1, text); }, 30000)) return false;
    end(owner);
    return Desktop::waitFor([&] { return desktop_.readClipboard().toUtf8() == text; }, 10000);
  }

  // The next line a helper prints, up to timeoutMs; empty when none came.
  static QByteArray nextLine(QProcess* p, int timeoutMs) {
    if (!Desktop::waitFor([p] { return p->canReadLine() || p->state() != QProcess::Running; }, timeoutMs))
      return {};
    return p->readLine().trimmed();
  }

  // The program's answer to TIMESTAMP on the clipboard it owns: 0 when it took
  // the clipboard without a time from the server.
  quint32 ownerTimestamp() const {
    QProcess xclip;
    xclip.setProcessEnvironment(desktop_.environment());
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", "TIMESTAMP"});
    if (!xclip.waitForFinished(5000)) return 0;
    const QByteArray raw = xclip.readAllStandardOutput();
    quint32 stamp = 0;
    if (raw.size() >= 4) std::memcpy(&stamp, raw.constData(), 4);
    return stamp;
  }

  // Readers at once, each a program of its own; how many got the whole text.
  int readersServed(const QByteArray& text, const QList<QStringList>& targets) {
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    QList<QProcess*> readers;
    for (const QStringList& target : targets) {
      const QString command = QStringLiteral("xclip -selection clipboard -o %1 | md5sum").arg(target.join(' '));
      readers << startProgram(QStringLiteral("/bin/sh"), {"-c", command});
    }
    Desktop::waitFor(
        [&] { return std::all_of(readers.begin(), readers.end(), [](QProcess* p) { return !p || p->state() == QProcess::NotRunning; }); },
        120000);
    return int(std::count_if(readers.begin(), readers.end(),
                             [&](QProcess* p) { return p && p->readAllStandardOutput().startsWith(digest); }));
  }

  // What a save-stream owner printed: the answer to its hand-over, how much
  // one transfer took, whether it lost the clipboard. Waits up to timeoutMs
  // for the first two.
  struct SaveStreamLines {
    QByteArray answer, streamed;
    bool cleared = false;
  };
  static SaveStreamLines saveStreamLines(QProcess* owner, int timeoutMs) {
    SaveStreamLines lines;
    Desktop::waitFor(
        [&] {
          while (owner->canReadLine()) {
            const QByteArray line = owner->readLine().trimmed();
            if (line.startsWith("save ")) lines.answer = line;
            if (line.startsWith("streamed ")) lines.streamed = line;
            lines.cleared = lines.cleared || line == "cleared";
          }
          return !lines.answer.isEmpty() && !lines.streamed.isEmpty();
        },
        timeoutMs);
    return lines;
  }

  // Ends every helper of the test function, however it ends.
  auto helperGuard() {
    return qScopeGuard([this] {
      for (QProcess* p : std::as_const(helpers_)) end(p);
      qDeleteAll(helpers_);
      helpers_.clear();
    });
  }

 private slots:
  void hostileOwners() {
    const auto guard = helperGuard();
    QProcess* app = desktop_.startAppWithIcon();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    QVERIFY(!iconWindow(pid).isEmpty());
    QVERIFY(copyAndWait(QStringLiteral("prima")));

    // An owner that never answers: asked once (the read gives up after Qt's
    // timeout), then left alone until the clipboard changes again.
    {
      QProcess* probe = startProbe(pid, 10000);
      QProcess* owner = startOwner({"silent"});
      QVERIFY(owner);
      int requests = 0;
      QElapsedTimer clock;
      clock.start();
      // The first request, then time for several more ticks after Qt gave up on it.
      QVERIFY(Desktop::waitFor([&] { return owner->canReadLine(); }, 5000));
      QTest::qWait(8000);
      while (owner->canReadLine()) requests += owner->readLine().startsWith("request") ? 1 : 0;
      const ProbeResult r = probeResult(probe);
      qInfo("owner that never answers: %d requests in %lld s; longest freeze %ld ms, %d answers over 1 s", requests,
            clock.elapsed() / 1000, r.maxMs, r.slow);
      QCOMPARE(app->state(), QProcess::Running);
      // One ask (for its formats): neither the content nor any later tick asks it again.
      QCOMPARE(requests, 1);
      end(owner);
      QVERIFY(rowIs(1, "prima"));
      QVERIFY(copyAndWait(QStringLiteral("dopo il muto")));
      QVERIFY(rowIs(2, "prima"));
    }

    // An owner that ends in the middle of an incremental transfer: nothing of
    // the half text is stored, and the next text is captured.
    {
      QProcess* probe = startProbe(pid, 9000);
      QProcess* owner = startOwner({"incr-die", QString::number(5 << 20)});
      QVERIFY(owner);
      QVERIFY2(owner->waitForFinished(10000), "the program never asked for the text");
      QTest::qWait(6500);  // Qt's wait for the next chunk, then a tick
      const ProbeResult r = probeResult(probe);
      qInfo("owner that dies in the middle of a transfer: longest freeze %ld ms, %d answers over 1 s", r.maxMs,
            r.slow);
      QCOMPARE(app->state(), QProcess::Running);
      QVERIFY(rowIs(1, "dopo il muto"));
      QVERIFY(rowIs(2, "prima"));
      QVERIFY2(strays().isEmpty(), qPrintable(strays().join(", ")));
      QVERIFY(copyAndWait(QStringLiteral("dopo la morte")));
    }

    // 200 changes a second for 10 s, then the last text stays.
    {
      QProcess* probe = startProbe(pid, 13000);
      QProcess* owner = startOwner({"storm", "200", "10", "tempesta"});
      QVERIFY(owner);
      QVERIFY(Desktop::waitFor([&] { return owner->canReadLine(); }, 20000));
      const QByteArray changes = owner->readLine().trimmed();
      QVERIFY(Desktop::waitFor([&] { return rowIs(1, "tempesta fine"); }, 10000));
      const ProbeResult r = probeResult(probe);
      QStringList rows;
      int fromStorm = 0;
      static const QRegularExpression whole(QStringLiteral("^tempesta (\\d+|fine)$"));
      for (int n = 1; n <= 30; ++n) {
        const QString row = QString::fromUtf8(slotBytes(n).chopped(2));
        rows << row;
        if (row.startsWith(QLatin1String("tempesta"))) {
          ++fromStorm;
          QVERIFY2(whole.match(row).hasMatch(), qPrintable(row));
        }
      }
      qInfo("clipboard storm: %s; %d of its texts stored; longest freeze %ld ms, %d answers over 1 s",
            changes.constData(), fromStorm, r.maxMs, r.slow);
      QCOMPARE(rows.count(QStringLiteral("tempesta fine")), 1);
      QVERIFY(rows.contains(QStringLiteral("dopo la morte")));
      QCOMPARE(app->state(), QProcess::Running);
    }
    QVERIFY(Desktop::terminate(app));
  }

  // Owners that keep the clipboard and answer too slowly, by halves or too late.
  // Whatever they do, the program keeps answering at once (its own waits are 150 ms), stores
  // nothing of theirs (no half text, no empty row) and captures the next text.
  void slowOwnersNeverFreezeTheProgram_data() {
    QTest::addColumn<QStringList>("owner");
    QTest::addColumn<int>("watchMs");  // how long the owner is left to do its worst
    // An owner that keeps taking the clipboard back would take the next text's
    // too: it is ended before that copy.
    QTest::addColumn<bool>("retakes");
    // One byte every 700 ms for 21 s: the read's own deadline ends it.
    QTest::newRow("trickling INCR") << QStringList{"incr-slow", "30", "1", "700"} << 14000 << false;
    // Two pieces of a 1 MiB text, then nothing, the clipboard still held.
    QTest::newRow("stalled INCR") << QStringList{"incr-slow", "1048576", "65536", "0", "2"} << 9000 << false;
    // Never answers, and takes the clipboard again every second: each read is
    // given up for the next one.
    QTest::newRow("silent, re-takes the clipboard") << QStringList{"silent-retake", "1000"} << 12000 << true;
    // Answers 4 MiB in pieces, but only after the read has given up on it.
    QTest::newRow("late answer in pieces") << QStringList{"late", "4194304", "6500"} << 14000 << false;
  }

  void slowOwnersNeverFreezeTheProgram() {
    QFETCH(QStringList, owner);
    QFETCH(int, watchMs);
    QFETCH(bool, retakes);
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const QByteArray second = slotBytes(2);

    QProcess* probe = startProbe(pid, watchMs);
    QVERIFY(probe);
    QProcess* hostile = startOwner(owner);
    QVERIFY(hostile);
    const ProbeResult r = probeResult(probe);
    qInfo("%s: longest wait for the program %ld ms, %d answers over 1 s", QTest::currentDataTag(), r.maxMs, r.slow);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY2(r.maxMs >= 0, "the probe gave no figure");
    // Our own waits are 150 ms; a freeze by the owner lasts 5 s or more, so 3 s
    // tells the two apart and leaves margin for a loaded machine.
    QVERIFY2(r.maxMs < 3000, qPrintable(QStringLiteral("the program did not answer for %1 ms").arg(r.maxMs)));
    QVERIFY2(rowIs(1, "prima"), slotBytes(1).left(80).constData());
    QCOMPARE(slotBytes(2), second);
    QVERIFY2(strays().isEmpty(), qPrintable(strays().join(", ")));

    // The next text taken from the hostile owner is captured as usual.
    if (retakes) end(hostile);
    QVERIFY(copyAndWait(QStringLiteral("dopo")));
    QVERIFY(rowIs(2, "prima"));
    QVERIFY(Desktop::terminate(app));
  }

  // An owner that streams without end (a terabyte, in pieces of 4 MiB as
  // fast as they are taken): the read stops at the largest text the program
  // keeps. Nothing is stored, memory stays bounded, the program keeps
  // answering, and the next text is captured.
  void endlessOwnerIsCutOff() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const QByteArray second = slotBytes(2);
    QProcess* probe = startProbe(pid, 18000);  // past the watch below
    QVERIFY(probe);
    QProcess* owner = startOwner({"incr-slow", QString::number(qint64{1} << 40), "4194304", "0"});
    QVERIFY(owner);
    // Should the bound fail, the owner is ended before the program takes the
    // machine's memory.
    long rss = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && rss <= 2 * 1024 * 1024) {
      rss = std::max(rss, StatusKb(pid, "VmRSS"));
      QTest::qWait(50);
    }
    end(owner);
    const ProbeResult r = probeResult(probe);
    const long peak = StatusKb(pid, "VmHWM");
    qInfo("owner that streams without end: peak RSS %ld kB; longest wait for the program %ld ms, %d answers over 1 s",
          peak, r.maxMs, r.slow);
    QVERIFY2(rss <= 2 * 1024 * 1024, qPrintable(QStringLiteral("%1 kB resident while reading").arg(rss)));
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY2(r.maxMs >= 0 && r.maxMs < 3000, qPrintable(QStringLiteral("the program did not answer for %1 ms").arg(r.maxMs)));
    QVERIFY2(peak < 1024 * 1024, "over 1 GB resident for a read bounded at 128 MiB");
    QVERIFY2(rowIs(1, "prima"), slotBytes(1).left(80).constData());
    QCOMPARE(slotBytes(2), second);
    QVERIFY2(strays().isEmpty(), qPrintable(strays().join(", ")));
    QVERIFY(copyAndWait(QStringLiteral("dopo")));
    QVERIFY(rowIs(2, "prima"));
    QVERIFY(Desktop::terminate(app));
  }

  // 1100 idle connections to the --show socket of a program limited to 1024
  // descriptors and a capture during the flood; then a capture that cannot be
  // stored for want of descriptors, whose message goes out through the tray. The
  // program stays up, keeps answering and captures; the channel serves again.
  void showSocketFlood() {
    const auto guard = helperGuard();
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 2048) QSKIP("the flood needs more than 2048 descriptors of its own");
    rlimit low = saved;
    low.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QProcess* app = desktop_.startAppWithIcon();
    rlimit more = saved;
    more.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &more), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    QVERIFY(copyAndWait(QStringLiteral("prima")));

    const QDir runtime(desktop_.environment().value(QStringLiteral("XDG_RUNTIME_DIR")));
    const QStringList sockets = runtime.entryList({QStringLiteral("tessaloro-*.show")}, QDir::System);
    QCOMPARE(sockets.size(), 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(runtime.filePath(sockets.first())).constData(),
             sizeof address.sun_path);
    std::vector<int> flood;
    const auto closeFlood = qScopeGuard([&] {
      for (const int fd : flood) ::close(fd);
    });
    for (int i = 0; i < 1100; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      QVERIFY(fd >= 0);
      flood.push_back(fd);
      // The listener's queue may be full for a moment; a refused one is as good.
      static_cast<void>(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    }
    QProcess* probe = startProbe(pid, 14000);
    QVERIFY(probe);
    QVERIFY(copyAndWait(QStringLiteral("durante")));
    const int duringFlood = OpenDescriptors(pid);
    qInfo("descriptors open in the program during the flood: %d", duringFlood);
    QVERIFY2(duringFlood < 100, "the flood holds the program's descriptors");
    for (const int fd : flood) ::close(fd);
    flood.clear();
    QTest::qWait(1000);  // the last connections it kept run out of time

    // Then the program's descriptors run out (its limit is brought down to what
    // it holds): the next capture cannot be stored, and the tray says so, with a
    // message window whose painting must not need a descriptor either.
    const rlimit appSaved = OpenFileLimit(pid);
    rlimit none = appSaved;
    none.rlim_cur = LowestFreeDescriptor(pid);
    QCOMPARE(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &none, nullptr), 0);
    QVERIFY(desktop_.setClipboard(QStringLiteral("non salvabile")));
    QTest::qWait(4000);  // two ticks: the failed capture and its message
    QCOMPARE(::prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &appSaved, nullptr), 0);
    const ProbeResult r = probeResult(probe);
    qInfo("--show flood: longest wait for the program %ld ms", r.maxMs);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY2(r.maxMs >= 0 && r.maxMs < 3000, qPrintable(QString::number(r.maxMs)));
    QVERIFY(rowIs(1, "durante"));

    QVERIFY(copyAndWait(QStringLiteral("dopo")));
    QCOMPARE(desktop_.run(desktop_.programPath(), {QStringLiteral("--show")}), 0);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  // The program serving a big text: many readers at once, half of them asking
  // for Latin-1 (STRING). All are served, and the program keeps answering.
  void manyReadersOfABigText() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    QByteArray text;
    for (int i = 0; text.size() < 10'000'000; ++i) text += "riga " + QByteArray::number(i) + '\n';
    QVERIFY(servedByProgram(text));
    const long rssBefore = StatusKb(pid, "VmRSS");
    const long peakBefore = StatusKb(pid, "VmHWM");
    QProcess* probe = startProbe(pid, 25000);
    QVERIFY(probe);
    QList<QStringList> targets;
    for (int i = 0; i < 100; ++i) targets << (i % 2 == 0 ? QStringList{} : QStringList{"-t", "STRING"});
    QElapsedTimer clock;
    clock.start();
    const int served = readersServed(text, targets);
    const qint64 took = clock.elapsed();
    const ProbeResult r = probeResult(probe);
    qInfo("100 readers at once of a 10 MB text: %d served in %lld ms; longest wait for the program %ld ms (the X "
          "server alone %ld ms), %d answers over 1 s; RSS %ld kB before, %ld kB after; peak RSS %ld kB before, %ld kB "
          "after",
          served, took, r.maxMs, r.serverMs, r.slow, rssBefore, StatusKb(pid, "VmRSS"), peakBefore,
          StatusKb(pid, "VmHWM"));
    QCOMPARE(served, 100);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  // Readers that ask for the big text and never take a piece, from one
  // program, alive or gone: other programs' readers are still served.
  void stalledReadersLeaveRoomForOthers_data() {
    QTest::addColumn<QString>("stalled");
    QTest::newRow("stalling") << QStringLiteral("stay");
    QTest::newRow("ended") << QStringLiteral("die");
  }

  void stalledReadersLeaveRoomForOthers() {
    QFETCH(QString, stalled);
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const QByteArray text(1 << 20, 'b');
    QVERIFY(servedByProgram(text));
    QProcess* readers = startHelper({"stall-readers", "16", stalled});
    QVERIFY(readers);
    const QByteArray began = nextLine(readers, 15000);
    QVERIFY2(began.startsWith("incr "), began.constData());
    const int served = readersServed(text, QList<QStringList>(5));
    qInfo("16 readers that %s: %s; then %d of 5 other readers served", qPrintable(stalled), began.constData(),
          served);
    QCOMPARE(served, 5);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  // A request whose requestor is the program's own window must not cost the
  // program the time stamps it takes the clipboard with (a take without one
  // waits 2 s for it, and owns the clipboard with no time).
  void requestInTheNameOfTheProgram() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    QVERIFY(servedByProgram(QByteArray(1 << 20, 'c')));
    QProcess* crafted = startHelper({"request-for-owner"});
    QVERIFY(crafted);
    QCOMPARE(nextLine(crafted, 10000), QByteArray("requested"));
    // Past the time a stalled transfer is dropped.
    QTest::qWait(14000);
    QProcess* probe = startProbe(pid, 8000);
    QVERIFY(probe);
    QVERIFY(servedByProgram("dopo la richiesta"));
    const quint32 stamp = ownerTimestamp();
    const ProbeResult r = probeResult(probe);
    qInfo("a take of the clipboard after a request in the program's name: longest freeze %ld ms; owned at time %u",
          r.maxMs, stamp);
    QVERIFY2(stamp != 0, "the program took the clipboard without a time stamp");
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  // Only the program that owns the clipboard may hand it over.
  void handOverFromAProgramThatDoesNotOwn() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    QProcess* owner = xclipOwner(writeFile(QStringLiteral("owner.txt"), "di xclip"));
    QVERIFY(owner);
    QVERIFY(Desktop::waitFor([&] { return rowIs(1, "di xclip"); }, 10000));
    QProcess* stranger = startHelper({"save-foreign"});
    QVERIFY(stranger);
    const QByteArray answer = nextLine(stranger, 15000);
    QTest::qWait(1000);
    qInfo("hand-over asked by a program that does not own the clipboard: %s; the owner %s", answer.constData(),
          owner->state() == QProcess::Running ? "still owns it" : "lost it");
    QCOMPARE(answer, QByteArray("save refused"));
    QCOMPARE(owner->state(), QProcess::Running);
    QCOMPARE(desktop_.readClipboard(), QStringLiteral("di xclip"));
    QVERIFY(Desktop::terminate(app));
  }

  // An owner asks for a hand-over and then serves nothing; a GTK program
  // copies and quits meanwhile, handing its text over: that text stays.
  void handOverReplacesAStalledOne() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    QProcess* stalled = startOwner({"save-stall"});
    QVERIFY(stalled);
    QCOMPARE(nextLine(stalled, 10000), QByteArray("asked"));
    const QString file = writeFile(QStringLiteral("gtk.txt"), "da gtk, dopo lo stallo");
    QProcess* gtk = startProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSALORO_GTK_COPY), file, "100"});
    QVERIFY(gtk);
    QVERIFY2(gtk->waitForFinished(30000), "the GTK program did not quit");
    QCOMPARE(gtk->exitCode(), 0);
    const bool kept =
        Desktop::waitFor([&] { return desktop_.readClipboard() == QStringLiteral("da gtk, dopo lo stallo"); }, 10000);
    qInfo("a hand-over while a stalled one is pending: the text %s", kept ? "stayed" : "was lost");
    QVERIFY(kept);
    QVERIFY(Desktop::waitFor([&] { return rowIs(1, "da gtk, dopo lo stallo"); }, 10000));
    QVERIFY(Desktop::terminate(app));
  }

  // An owner asks for a hand-over and then streams its text without end: the
  // read stops at the largest text the program keeps, nothing of it is
  // stored or taken over, and the memory it took is given back.
  void handOverThatStreamsWithoutEnd() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const QByteArray second = slotBytes(2);
    const long rssBefore = StatusKb(pid, "VmRSS");
    QProcess* probe = startProbe(pid, 20000);
    QVERIFY(probe);
    // 1 GiB stands for no end; it spares the machine should the bound fail.
    QProcess* owner = startOwner({"save-stream", QString::number(qint64{1} << 30), "0"});
    QVERIFY(owner);
    QElapsedTimer clock;
    clock.start();
    const SaveStreamLines lines = saveStreamLines(owner, 90000);
    const qint64 stoppedMs = clock.elapsed();
    QTest::qWait(3500);  // two ticks after the stream stopped
    const ProbeResult r = probeResult(probe);
    const long rssAfter = StatusKb(pid, "VmRSS");
    const long peak = StatusKb(pid, "VmHWM");
    qInfo("hand-over that streams without end: %s; %s bytes sent to one reader, which stopped asking after %lld "
          "ms; RSS %ld kB before, %ld kB after, peak %ld kB; longest freeze %ld ms",
          lines.answer.isEmpty() ? "no answer" : lines.answer.constData(), lines.streamed.mid(9).constData(),
          stoppedMs, rssBefore, rssAfter, peak, r.maxMs);
    QVERIFY2(!lines.streamed.isEmpty(), "the read went on for 90 s");
    QCOMPARE(lines.answer, QByteArray("save refused"));
    QVERIFY(!lines.cleared);
    QVERIFY2(peak < 1024 * 1024, "over 1 GB resident for a read bounded at 128 MiB");
    QVERIFY2(rssAfter - rssBefore < 64 * 1024, "the memory of the stopped read was kept");
    QVERIFY2(rowIs(1, "prima"), slotBytes(1).left(80).constData());
    QCOMPARE(slotBytes(2), second);
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  // An owner asks for a hand-over and gives its text too slowly: the answer
  // "not saved" goes out in time, and the text read after it does not take
  // the clipboard from that owner.
  void handOverAnsweredNoTakesNothing() {
    const auto guard = helperGuard();
    QProcess* app = startWithFirstText();
    QVERIFY2(app, qPrintable(desktop_.error()));
    // 1 MiB in four pieces, 3 s apart: whole after 12 s, well past the 4 s
    // answer even when a loaded machine runs the program's timers late.
    QProcess* owner = startOwner({"save-stream", QString::number(1 << 20), "3000"});
    QVERIFY(owner);
    SaveStreamLines lines = saveStreamLines(owner, 30000);
    QTest::qWait(2000);
    lines.cleared = lines.cleared || owner->readAll().contains("cleared");
    qInfo("hand-over answered late: %s; the owner %s the clipboard", lines.answer.constData(),
          lines.cleared ? "lost" : "kept");
    QCOMPARE(lines.answer, QByteArray("save refused"));
    QVERIFY2(!lines.cleared, "the program took the clipboard after answering that it did not");
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  void hugeTextPeakMemory() {
    const auto guard = helperGuard();
    QProcess* app = desktop_.startAppWithIcon();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const long before = StatusKb(pid, "VmHWM");
    const qint64 size = qint64{100} << 20;
    const QString file = desktop_.appPath(QStringLiteral("grande.txt"));
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      const QByteArray block(1 << 20, 'g');
      for (qint64 i = 0; i < size / block.size(); ++i) QVERIFY(f.write(block) == block.size());
      QVERIFY(f.write("fine") == 4);
    }
    QProcess* probe = startProbe(pid, 20000);
    auto* xclip = new QProcess(this);
    helpers_ << xclip;
    xclip->setProcessEnvironment(desktop_.environment());
    xclip->setStandardOutputFile(QProcess::nullDevice());
    xclip->start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i", "-quiet", file});
    QVERIFY(xclip->waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(Desktop::waitFor([&] { return QFileInfo(slot(1)).size() == size + 4 + 2; }, 90000),
             "the 100 MB text was not captured");
    const qint64 took = clock.elapsed();
    const ProbeResult r = probeResult(probe);
    const long peak = StatusKb(pid, "VmHWM");
    qInfo("100 MB text on the real clipboard: captured in %lld ms; peak RSS %ld kB (%ld kB before); RSS now %ld kB; "
          "longest freeze %ld ms",
          took, peak, before, StatusKb(pid, "VmRSS"), r.maxMs);
    QVERIFY(ReadAll(slot(1)).endsWith("gfine\r\n"));
    // The text is held a few times over (bytes from the owner, characters, the
    // encoded form written): bounded, however large the text.
    QVERIFY2(peak < 1024 * 1024, "over 1 GB resident for a 100 MB text");
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }

  void realClipboardSoak() {
    bool ok = false;
    const int total = qEnvironmentVariableIntValue("TESSALORO_XSOAK_CAPTURES", &ok);
    if (!ok || total < 100) QSKIP("set TESSALORO_XSOAK_CAPTURES=300 for the soak on the real clipboard");
    QProcess* app = desktop_.startAppWithIcon();
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    long rssAt100 = 0;
    int fdsAt100 = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= total; ++i) {
      const QString text = QStringLiteral("ammollo %1 ").arg(i) + QString(i % 89, QChar(0x00E0));
      // xclip may be slow to serve on a loaded machine: that is the tool's time.
      bool captured = false;
      for (int attempt = 0; attempt < 3 && !captured; ++attempt) captured = copyAndWait(text);
      QVERIFY2(captured, qPrintable(QStringLiteral("capture %1 not seen").arg(i)));
      if (i == 100) {
        rssAt100 = StatusKb(pid, "VmRSS");
        fdsAt100 = OpenDescriptors(pid);
        qInfo("real clipboard soak: 100 captures in %lld s", clock.elapsed() / 1000);
      }
    }
    const long rssEnd = StatusKb(pid, "VmRSS");
    const int fdsEnd = OpenDescriptors(pid);
    qInfo("real clipboard soak: %d captures in %lld s; RSS %ld kB at 100, %ld kB at %d; descriptors %d at 100, %d "
          "at %d; peak RSS %ld kB",
          total, clock.elapsed() / 1000, rssAt100, rssEnd, total, fdsAt100, fdsEnd, total, StatusKb(pid, "VmHWM"));
    QVERIFY2(fdsEnd <= fdsAt100, "descriptors leaked");
    QVERIFY2(rssEnd - rssAt100 < 8 * 1024, "memory grew by more than 8 MB");
    QVERIFY2(strays().isEmpty(), qPrintable(strays().join(", ")));
    QCOMPARE(app->state(), QProcess::Running);
    QVERIFY(Desktop::terminate(app));
  }
};

QTEST_GUILESS_MAIN(TestHostileOwners)
#include "test_hostileowners.moc"
