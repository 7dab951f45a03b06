// The program in a Wayland session, one compositor per run (TESSALORO_COMPOSITOR:
// weston, sway-xwayland, sway or kwin; see WaylandSession.h). Native Wayland
// programs copy (wl-copy, and a small data-control owner of our own) and paste
// (wl-paste); the program must capture every text byte for byte, put a recalled
// entry where wl-paste reads it, leave a password manager's text alone, and
// store nothing of an owner that quits in the middle of a transfer or writes
// without end.
// Skips, saying why, when the machine cannot run the compositor.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "e2e/Desktop.h"
#include "e2e/WaylandSession.h"

using tess::e2e::Desktop;
using tess::e2e::WaylandSession;

namespace {

constexpr int kStartMs = 30000;
constexpr int kCaptureMs = 10000;  // a tick comes every 1.5 s; room for a loaded machine
constexpr int kBigCaptureMs = 30000;
const QString kTextType = QStringLiteral("text/plain;charset=utf-8");

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Lines of numbered text with accents, to size bytes or a little more.
QByteArray BigText(const char* word, qsizetype bytes) {
  QByteArray text;
  text.reserve(bytes + 100);
  for (int line = 1; text.size() < bytes; ++line)
    text += QByteArray(word) + " riga " + QByteArray::number(line) + ": però già così, 10 € è più\n";
  return text;
}

// A field of /proc/<pid>/status in kB, -1 when missing.
long StatusKb(qint64 pid, const QByteArray& field) {
  for (const QByteArray& line : ReadAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
    if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
  }
  return -1;
}

QString Shown(const QByteArray& bytes) {
  return bytes.size() > 80 ? QStringLiteral("<%1 bytes>").arg(bytes.size()) : QString::fromUtf8(bytes);
}

}  // namespace

class WaylandTest : public QObject {
  Q_OBJECT

  std::unique_ptr<WaylandSession> session_;
  QString appDir_;
  QProcess* app_ = nullptr;
  QString programLog_;

  QString slot(int n) const { return appDir_ + QStringLiteral("/Dati/Testo %1.tox").arg(n); }

  // Copies text with wl-copy, which stays as the owner until another copy.
  bool copy(const QByteArray& text) {
    QProcess* owner = session_->spawn(QStringLiteral("wl-copy"),
                                      {QStringLiteral("--foreground"), QStringLiteral("--type"), kTextType},
                                      QProcess::SeparateChannels);
    if (!owner) return false;
    owner->write(text);
    owner->closeWriteChannel();
    return true;
  }

  bool captured(const QByteArray& text, int timeoutMs = kCaptureMs) {
    return Desktop::waitFor([&] { return ReadAll(slot(1)) == text + "\r\n"; }, timeoutMs);
  }

  // Whether wl-paste reads text within the capture time; pasted is what it read last.
  bool wlPasteReads(const QByteArray& text, QByteArray& pasted) {
    return Desktop::waitFor(
        [&] {
          return session_->run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, {}, &pasted) == 0 &&
                 pasted == text;
        },
        kCaptureMs);
  }

  bool dataControl() const { return session_->kind() != WaylandSession::Kind::Weston; }

  // Our data-control owner (wlsource) with these arguments, once its selection is set.
  QProcess* offer(const QStringList& args) {
    QProcess* owner = session_->spawn(QStringLiteral(TESSALORO_WLSOURCE), args, QProcess::SeparateChannels);
    if (owner && !Desktop::waitFor([&] { return owner->canReadLine(); }, kCaptureMs)) return nullptr;
    if (owner) owner->readLine();  // "ready"
    return owner;
  }

 private slots:
  void initTestCase() {
    WaylandSession::Kind kind;
    const QString name = qEnvironmentVariable("TESSALORO_COMPOSITOR", QStringLiteral("weston"));
    QVERIFY2(WaylandSession::KindFromName(name, kind), qPrintable(QStringLiteral("unknown compositor ") + name));
    session_ = std::make_unique<WaylandSession>(kind);
    const QString why = session_->start();
    if (!why.isEmpty()) QSKIP(qPrintable(QStringLiteral("no %1 session: %2").arg(name, why)));

    const QString binary = qEnvironmentVariable("TESSALORO_BINARY");
    QVERIFY2(QFileInfo::exists(binary), "TESSALORO_BINARY does not name the program");
    appDir_ = session_->makeFolder(QStringLiteral("app"));
    const QString program = appDir_ + QStringLiteral("/tessaloro");
    QVERIFY(QFile::copy(binary, program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile marker(appDir_ + QStringLiteral("/portable"));  // its data stays in this folder
    QVERIFY(marker.open(QIODevice::WriteOnly));
    session_->own(program);
    session_->setVariable(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaloro.clipboard.info=true"));
    programLog_ = session_->makeFolder(QStringLiteral("logs")) + QStringLiteral("/tessaloro.log");
    app_ = session_->spawn(program, {}, QProcess::SeparateChannels, programLog_);
    QVERIFY2(app_, "the program did not start");
    QVERIFY2(Desktop::waitFor([&] { return QFileInfo::exists(slot(30)); }, kStartMs),
             qPrintable(QStringLiteral("start-up did not prepare the slot files; its log:\n") +
                        QString::fromUtf8(ReadAll(programLog_))));
    // The backend chosen for this compositor, as the log names it.
    const QByteArray backend = dataControl() ? "clipboard backend: Wayland data-control" : "clipboard backend: X11";
    QVERIFY2(Desktop::waitFor([&] { return ReadAll(programLog_).contains(backend); }, kStartMs),
             ReadAll(programLog_).constData());
    QVERIFY2(session_->waitForBridge(), qPrintable(session_->log()));

    if (!dataControl()) {
      // Weston's bridge often drops the first copy of its session (the README
      // says so): copy until one gets through; from then on every copy must.
      bool through = false;
      for (int attempt = 1; attempt <= 4 && !through; ++attempt) {
        const QByteArray text = "primo passaggio " + QByteArray::number(attempt);
        QVERIFY(copy(text));
        through = captured(text);
      }
      QVERIFY2(through, qPrintable(QStringLiteral("no Wayland copy reached the program; the compositor's log ends:\n") +
                                   session_->log()));
    }
  }

  void everyCopyIsCaptured_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("copiato su Wayland");
    QTest::newRow("accents and euro") << QByteArray("perché così? Costa 5 € più l'IVA, già");
    QTest::newRow("emoji and CJK") << QByteArray("🙂 emoji, 漢字とかな, 한국어 e 🇮🇹");
    QTest::newRow("CR LF line ends") << QByteArray("prima riga\r\nseconda riga\r\nterza riga\r\n");
    QTest::newRow("spaces around") << QByteArray("   spazi in testa e in coda   ");
    QTest::newRow("tabs") << QByteArray("colonna\tseconda\tterza");
    QTest::newRow("Greek and Cyrillic") << QByteArray("Ελληνικά и кириллица");
    // Many pipe-fulls, with multibyte letters cut between them.
    QTest::newRow("2 MB text") << BigText("grande", 2 << 20);
    QTest::newRow("one letter") << QByteArray("è");
    QTest::newRow("after the big one") << QByteArray("di nuovo un testo breve");
  }

  void everyCopyIsCaptured() {
    QFETCH(QByteArray, text);
    if (!dataControl() && text.size() > 65536)
      QSKIP("Weston 10's bridge never finishes passing a text over 64 KiB to XWayland (see the README)");
    QVERIFY(copy(text));
    QVERIFY2(captured(text, text.size() > 100000 ? kBigCaptureMs : kCaptureMs),
             qPrintable(QStringLiteral("not captured: %1; slot 1 holds %2; the compositor's log ends:\n%3")
                            .arg(Shown(text), Shown(ReadAll(slot(1))), session_->log())));
    QVERIFY2(app_->state() == QProcess::Running, qPrintable(session_->log()));
  }

  // The way back for an X program: a text it owns on XWayland is what a
  // Wayland program pastes, and the program captures it as any other copy.
  // Weston passes it across always; KWin and wlroots only while one of the X
  // program's windows has the focus, which xclip has none of.
  void xwaylandOwnerReachesWlPaste() {
    if (session_->kind() != WaylandSession::Kind::Weston)
      QSKIP("this compositor passes an X copy to Wayland only from a focused X window");
    QProcess* owner = session_->spawn(QStringLiteral("xclip"),
                                      {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                       QStringLiteral("clipboard"), QStringLiteral("-i")},
                                      QProcess::SeparateChannels);
    QVERIFY(owner);
    const QByteArray text = "da XWayland à Wayland";
    owner->write(text);
    owner->closeWriteChannel();
    QByteArray pasted;
    QVERIFY2(wlPasteReads(text, pasted), pasted.constData());
    QVERIFY(captured(text));
  }

  // wl-copy ended: a later paste still reads its text, which stays the newest
  // entry, stored once.
  void copiedTextStaysWhenItsOwnerEnds() {
    if (!dataControl()) QSKIP("without data-control the X11 clipboard keeps the text");
    const QByteArray before = ReadAll(slot(1));
    const QByteArray text = "resta dopo wl-copy";
    QProcess* owner = session_->spawn(QStringLiteral("wl-copy"),
                                      {QStringLiteral("--foreground"), QStringLiteral("--type"), kTextType},
                                      QProcess::SeparateChannels);
    QVERIFY(owner);
    owner->write(text);
    owner->closeWriteChannel();
    QVERIFY(captured(text));
    QVERIFY(Desktop::terminate(owner));
    QByteArray pasted;
    QVERIFY2(wlPasteReads(text, pasted), pasted.constData());
    QTest::qWait(3200);  // two ticks: no entry added, none duplicated
    QCOMPARE(ReadAll(slot(1)), text + "\r\n");
    QCOMPARE(ReadAll(slot(2)), before);
    // The compositor and the program are still there.
    QVERIFY2(wlPasteReads(text, pasted), qPrintable(session_->log()));
    QVERIFY2(app_->state() == QProcess::Running, qPrintable(session_->log()));
  }

  // An entry recalled from the main window is what a Wayland program pastes.
  void recalledEntryReachesWlPaste() {
    const QByteArray second = ReadAll(slot(2)).chopped(2);
    QVERIFY(!second.isEmpty());
    QCOMPARE(session_->run(appDir_ + QStringLiteral("/tessaloro"), {QStringLiteral("--show")}), 0);
    QTest::qWait(1500);  // the window shown and given the focus, its grid on entry 1
    // Down to entry 2, Enter recalls it.
    if (session_->hasX())
      QCOMPARE(session_->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                                         QStringLiteral("150"), QStringLiteral("Down"),
                                                         QStringLiteral("Return")}),
               0);
    else
      // wtype's keyboard is new to the compositor at each run: a first key sent
      // at once may come before the program took its key map.
      QCOMPARE(session_->run(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("500"),
                                                       QStringLiteral("-k"), QStringLiteral("Down"),
                                                       QStringLiteral("-s"), QStringLiteral("150"),
                                                       QStringLiteral("-k"), QStringLiteral("Return")}),
               0);
    QByteArray pasted;
    QVERIFY2(wlPasteReads(second, pasted),
             qPrintable(QStringLiteral("wl-paste read %1, not %2").arg(Shown(pasted), Shown(second))));
    QTest::qWait(3000);  // two ticks: the recalled text is not stored again
    QCOMPARE(ReadAll(slot(2)), second + "\r\n");
  }

  // An X program's text on XWayland stays when it quits. KWin goes on offering
  // the text of the X program that is gone, and reports no change to the
  // selection: the program must see the X owner go itself. The compositor
  // passes an X copy to Wayland while an X window has the focus: the
  // program's own window, shown by the test before. Weston's own keeper puts
  // the text back too: the two must not take the clipboard from each other
  // (Weston crashed of it).
  void xOwnerTextStaysWhenItQuits() {
    if (!session_->hasX()) QSKIP("no X programs in this session");
    const QByteArray before = ReadAll(slot(1));
    QCOMPARE(session_->run(appDir_ + QStringLiteral("/tessaloro"), {QStringLiteral("--show")}), 0);
    QTest::qWait(1000);
    // A few in a row: two keepers that fought would bring Weston down within them.
    constexpr int kRounds = 3;
    QByteArray text;
    for (int round = 1; round <= kRounds; ++round) {
      text = "da xclip su XWayland, poi chiuso " + QByteArray::number(round);
      QProcess* owner = session_->spawn(QStringLiteral("xclip"),
                                        {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                         QStringLiteral("clipboard"), QStringLiteral("-i")},
                                        QProcess::SeparateChannels);
      QVERIFY(owner);
      owner->write(text);
      owner->closeWriteChannel();
      QVERIFY2(captured(text), "the X program's copy was not captured");
      QTest::qWait(500);  // the tick that stored it has ended
      QVERIFY(Desktop::terminate(owner));
      QByteArray pasted;
      QVERIFY2(wlPasteReads(text, pasted), qPrintable(QString::fromUtf8(pasted) + session_->log()));
      // Weston's bridge takes the X clipboard for its keeper's copy and then
      // serves X programs nothing (the README says so).
      if (dataControl())
        QVERIFY2(Desktop::waitFor(
                     [&] {
                       return session_->run(QStringLiteral("xclip"),
                                            {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                             QStringLiteral("-o")},
                                            {}, &pasted, 3000) == 0 &&
                              pasted == text;
                     },
                     kCaptureMs),
                 pasted.constData());
    }
    QTest::qWait(3200);  // two ticks: no entry added, none duplicated
    QCOMPARE(ReadAll(slot(1)), text + "\r\n");
    QCOMPARE(ReadAll(slot(kRounds + 1)), before);
    // The compositor and the program are still there.
    QByteArray pasted;
    QVERIFY2(wlPasteReads(text, pasted), qPrintable(session_->log()));
    QVERIFY2(app_->state() == QProcess::Running, qPrintable(session_->log()));
  }

  // Where a notification area runs (swaybar's here), the tray icon is a
  // StatusNotifierItem registered with its watcher; elsewhere --show, used
  // above, is the way in.
  void trayItemRegistersWithTheWatcher() {
    if (session_->kind() != WaylandSession::Kind::Sway) QSKIP("no StatusNotifierItem host in this session");
    QByteArray items;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   session_->run(QStringLiteral("dbus-send"),
                                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                  QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                                  QStringLiteral("/StatusNotifierWatcher"),
                                  QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                  QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                                  QStringLiteral("string:RegisteredStatusNotifierItems")},
                                 {}, &items);
                   return items.contains("/StatusNotifierItem");
                 },
                 kCaptureMs),
             items.constData());
  }

  void passwordManagerTextIsNotStored() {
    if (!dataControl()) QSKIP("Weston has no data-control: a text with the password hint needs an owner of our own");
    const QByteArray before = ReadAll(slot(1));
    const QByteArray secret = "parola segreta 4242";
    QProcess* owner = session_->spawn(
        QStringLiteral(TESSALORO_WLSOURCE),
        {QStringLiteral("--type"), kTextType, QStringLiteral("--type"), QStringLiteral("x-kde-passwordManagerHint"),
         QString::fromUtf8(secret)},
        QProcess::SeparateChannels);
    QVERIFY(owner);
    QVERIFY2(Desktop::waitFor([&] { return owner->canReadLine(); }, kCaptureMs),
             owner->readAllStandardError().constData());
    QTest::qWait(4000);  // two ticks and more
    QCOMPARE(ReadAll(slot(1)), before);
    for (int n = 0; n <= 30; ++n) QVERIFY(!ReadAll(slot(n)).contains(secret));
    // Its owner quits and another offers the same text without the mark, as
    // GNOME's own keeper does: still the secret, neither stored nor put back.
    QVERIFY(Desktop::terminate(owner));
    QProcess* again = session_->spawn(QStringLiteral("wl-copy"),
                                      {QStringLiteral("--foreground"), QStringLiteral("--type"), kTextType},
                                      QProcess::SeparateChannels);
    QVERIFY(again);
    again->write(secret);
    again->closeWriteChannel();
    QByteArray pasted;
    QVERIFY2(wlPasteReads(secret, pasted), pasted.constData());
    QTest::qWait(4000);
    for (int n = 0; n <= 30; ++n) QVERIFY2(!ReadAll(slot(n)).contains(secret), qPrintable(QString::number(n)));
    QVERIFY(Desktop::terminate(again));
    QTest::qWait(1000);
    QVERIFY(session_->run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, {}, &pasted, 3000) != 0 ||
            pasted != secret);
    // And the next ordinary copy is captured as usual.
    QVERIFY(copy("dopo il segreto"));
    QVERIFY(captured("dopo il segreto"));
  }

  // An owner offering UTF-8 and Latin-1 bytes under different types: the
  // types that say UTF-8 come first, whatever the owner's order; Latin-1
  // alone is read as Latin-1.
  void textTypesAreTakenInOrderOfPreference_data() {
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QByteArray>("text");
    const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
    const QString latin1 = QStringLiteral("--latin1");
    QTest::newRow("Latin-1 text/plain offered first")
        << QStringList{latin1, QStringLiteral("text/plain"), QStringLiteral("--type"), utf8}
        << QByteArray("misto àè N, prima il Latin-1");
    QTest::newRow("UTF-8 offered first") << QStringList{QStringLiteral("--type"), utf8, latin1, QStringLiteral("text/plain")}
                                          << QByteArray("misto àè N, prima l'UTF-8");
    QTest::newRow("Latin-1 STRING before UTF8_STRING")
        << QStringList{latin1, QStringLiteral("STRING"), QStringLiteral("--type"), QStringLiteral("UTF8_STRING")}
        << QByteArray("misto àè N, STRING e UTF8_STRING");
    QTest::newRow("Latin-1 STRING alone") << QStringList{latin1, QStringLiteral("STRING")}
                                          << QByteArray("misto àè N, solo STRING");
  }

  void textTypesAreTakenInOrderOfPreference() {
    QFETCH(QStringList, types);
    QFETCH(QByteArray, text);
    if (!dataControl()) QSKIP("Weston has no data-control: the owner is a data-control client");
    QVERIFY2(offer(types + QStringList{QString::fromUtf8(text)}), "the owner did not take the clipboard");
    QVERIFY2(captured(text), qPrintable(QStringLiteral("slot 1 holds %1").arg(Shown(ReadAll(slot(1))))));
  }

  // Any program may offer the type our own texts once carried: its text is
  // captured like any other, and no empty entry stands in for it.
  void anOwnerOfferingAnyTypeIsNotTakenForUs() {
    if (!dataControl()) QSKIP("Weston has no data-control: the owner is a data-control client");
    const QByteArray before = ReadAll(slot(1));
    const QByteArray text = "non sono il programma";
    QVERIFY(offer({QStringLiteral("--type"), kTextType, QStringLiteral("--type"),
                   QStringLiteral("application/x-tessaloro-own"), QString::fromUtf8(text)}));
    QVERIFY2(captured(text), qPrintable(QStringLiteral("slot 1 holds %1").arg(Shown(ReadAll(slot(1))))));
    QCOMPARE(ReadAll(slot(2)), before);
  }

  // An owner that writes without end: the read stops at the largest text the
  // program keeps, nothing of it is stored, memory stays bounded, and the next
  // copy is captured.
  void anEndlessWriterIsCutOff() {
    if (!dataControl()) QSKIP("Weston has no data-control: the endless owner is a data-control client");
    const QByteArray before = ReadAll(slot(1));
    const qint64 pid = app_->processId();
    QElapsedTimer clock;
    clock.start();
    QProcess* owner = offer({QStringLiteral("--endless"), QString::fromUtf8(BigText("senza fine", 60000))});
    QVERIFY(owner);
    // The owner says when its reader closed the pipe. Should the bound fail,
    // the owner is ended before the program takes the machine's memory.
    long rss = 0;
    const bool cut = Desktop::waitFor(
        [&] {
          rss = std::max(rss, StatusKb(pid, "VmRSS"));
          if (rss > 2 * 1024 * 1024) owner->kill();
          return owner->state() != QProcess::Running || owner->canReadLine();
        },
        kBigCaptureMs);
    const QByteArray said = owner->readLine().trimmed();
    QVERIFY2(rss <= 2 * 1024 * 1024, qPrintable(QStringLiteral("%1 kB resident while reading").arg(rss)));
    QVERIFY2(cut && said.startsWith("closed after"), said.constData());
    const long peak = StatusKb(pid, "VmHWM");
    std::printf("endless writer (%s): %s bytes in %lld ms before the program closed the pipe; peak RSS %ld kB\n",
                qPrintable(qEnvironmentVariable("TESSALORO_COMPOSITOR")), said.mid(13).constData(),
                static_cast<long long>(clock.elapsed()), peak);
    std::fflush(stdout);
    QVERIFY2(peak < 1024 * 1024, "over 1 GB resident for a read bounded at 128 MiB");
    QTest::qWait(3200);  // two ticks: not asked again, nothing stored
    QCOMPARE(ReadAll(slot(1)), before);
    QVERIFY(app_->state() == QProcess::Running);
    QVERIFY(copy("dopo lo scrittore senza fine"));
    QVERIFY(captured("dopo lo scrittore senza fine"));
  }

  void ownerQuittingMidTransferLeavesNoHalfText() {
    if (!dataControl()) QSKIP("Weston has no data-control: the cut owner is a data-control client");
    const QByteArray before = ReadAll(slot(1));
    const QString file = session_->makeFolder(QStringLiteral("texts")) + QStringLiteral("/cut.txt");
    QFile big(file);
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(BigText("tagliato", 2 << 20));
    big.close();
    session_->own(file);
    QProcess* owner = session_->spawn(QStringLiteral(TESSALORO_WLSOURCE),
                                      {QStringLiteral("--cut"), QStringLiteral("300000"), QStringLiteral("--file"), file},
                                      QProcess::SeparateChannels);
    QVERIFY(owner);
    // It ends once the program has read its first 300000 bytes.
    QVERIFY2(owner->waitForFinished(kBigCaptureMs), "the program never read from the owner");
    QTest::qWait(4000);  // two ticks and more
    QCOMPARE(ReadAll(slot(1)), before);
    QVERIFY(app_->state() == QProcess::Running);
    QVERIFY(copy("dopo il proprietario sparito"));
    QVERIFY(captured("dopo il proprietario sparito"));
  }

  // Not a check: the figure for the benchmark, printed when asked for.
  void idleCostWithTenMegabytes() {
    if (qEnvironmentVariableIsEmpty("TESSALORO_IDLE_BENCH")) QSKIP("set TESSALORO_IDLE_BENCH=1 to measure");
    if (!dataControl()) QSKIP("Weston passes no text over 64 KiB to XWayland; bench/idle-cost.sh measures X11");
    const QByteArray text = BigText("dieci", 10 << 20);
    QVERIFY(copy(text));
    QVERIFY(captured(text, 60000));
    QTest::qWait(3000);  // the capture's own work done
    auto cpu = [&] {
      const QList<QByteArray> fields = ReadAll(QStringLiteral("/proc/%1/stat").arg(app_->processId())).split(' ');
      return fields.size() > 15 ? fields[13].toLongLong() + fields[14].toLongLong() : 0;
    };
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const qint64 start = cpu();
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(15000);
    const double seconds = static_cast<double>(cpu() - start) / static_cast<double>(ticksPerSecond);
    std::printf("idle CPU with a 10 MB text on the clipboard (%s): %.2f %% of one core over %.0f s\n",
                qPrintable(qEnvironmentVariable("TESSALORO_COMPOSITOR", QStringLiteral("weston"))),
                100.0 * seconds / (static_cast<double>(timer.elapsed()) / 1000.0),
                static_cast<double>(timer.elapsed()) / 1000.0);
    std::fflush(stdout);
  }

  void cleanupTestCase() {
    if (app_) {
      app_->terminate();
      QVERIFY2(app_->waitForFinished(10000), "SIGTERM did not end the program");
      QCOMPARE(app_->exitCode(), 0);
    }
    session_.reset();
  }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "test_wayland.moc"
