// The real clipboard on a private Xvfb display, driven by other programs (xclip and
// the helper) as a user's programs would.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include "platform/x11/ReaderThread.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11EditorHandoff.h"

using tess::X11Clipboard;
using Status = tess::Clipboard::Status;

namespace {

constexpr int kWaitMs = 10'000;

// A private X server. Xvfb picks a free display itself (-displayfd), which avoids
// racing other tests for a number.
class Xvfb {
 public:
  ~Xvfb() { Stop(); }

  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&pfd, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(100'000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

class X11ClipboardTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void readsOwnersText_data();
  void readsOwnersText();
  void readsWhatQtReads_data();
  void readsWhatQtReads();
  void unchangedClipboardIsNotFetchedAgain_data();
  void unchangedClipboardIsNotFetchedAgain();
  void calledOffReadLeavesTheOwnerServing_data();
  void calledOffReadLeavesTheOwnerServing();
  void passwordHintMakesSecret_data();
  void passwordHintMakesSecret();
  void putAndClearReachOtherPrograms();
  void pictureOnlyReadsAsEmpty();
  void silentOwnerIsAFailureNotAnEmptyClipboard();
  void ownerThatKeepsTheSelectionIsReadWhenItsStampMoves();
  void stampThatMovesAtEveryAskIsNotFollowed();
  void ourTextReachesEveryReader_data();
  void ourTextReachesEveryReader();
  void readStopsPastTheLargestText_data();
  void readStopsPastTheLargestText();
  void reconnectForgetsTheWindowsOfTheOldConnection();
  void readerReconnectsAfterItsConnectionBroke();
  void characterAcrossAPieceBoundaryReachesTk_data();
  void characterAcrossAPieceBoundaryReachesTk();
  void editorHandoffIsOnQtsDisplay();

 private:
  // Another program takes the clipboard with these bytes, offered as target.
  void OfferWithXclip(const QByteArray& bytes, const QString& target = {});
  void OfferWithHelper(const QString& text, const QStringList& flags);
  // A bridge owner (see the helper) serving text; Change() gives it a new one.
  void OfferWithBridge(const QString& text, const QStringList& flags = {});
  void ChangeBridgeText(const QByteArray& text);
  // What another program reads from the clipboard; nullopt when it gets nothing.
  std::optional<QByteArray> PasteWithXclip();
  // The same through another program, its script on standard input.
  std::optional<QByteArray> PasteWith(const QString& program, const QStringList& args,
                                      const QByteArray& script = {});
  QString Read(Status* status = nullptr);

  std::unique_ptr<X11Clipboard> clipboard_;
  std::vector<std::unique_ptr<QProcess>> owners_;
};

void X11ClipboardTest::init() { clipboard_ = std::make_unique<X11Clipboard>(); }

void X11ClipboardTest::cleanup() {
  clipboard_.reset();
  for (auto& owner : owners_) {
    if (owner->state() != QProcess::NotRunning) {
      owner->kill();
      owner->waitForFinished(kWaitMs);
    }
  }
  owners_.clear();
}

void X11ClipboardTest::OfferWithXclip(const QByteArray& bytes, const QString& target) {
  auto xclip = std::make_unique<QProcess>();
  QStringList args{QStringLiteral("-quiet"), QStringLiteral("-selection"),
                   QStringLiteral("clipboard"), QStringLiteral("-i")};
  if (!target.isEmpty()) args << QStringLiteral("-t") << target;
  // -quiet keeps xclip in the foreground, so its pid is the one serving the clipboard.
  xclip->start(QStringLiteral("xclip"), args);
  QVERIFY(xclip->waitForStarted(kWaitMs));
  xclip->write(bytes);
  xclip->closeWriteChannel();
  owners_.push_back(std::move(xclip));
}

void X11ClipboardTest::OfferWithHelper(const QString& text, const QStringList& flags) {
  auto helper = std::make_unique<QProcess>();
  helper->start(QStringLiteral(TESSALORO_PLATFORM_HELPER),
                QStringList{QStringLiteral("own-clipboard"), text} + flags);
  QVERIFY(helper->waitForStarted(kWaitMs));
  QTRY_VERIFY_WITH_TIMEOUT(helper->canReadLine(), kWaitMs);
  QCOMPARE(helper->readLine().trimmed(), QByteArray("owned"));
  owners_.push_back(std::move(helper));
}

void X11ClipboardTest::OfferWithBridge(const QString& text, const QStringList& flags) {
  auto helper = std::make_unique<QProcess>();
  helper->start(QStringLiteral(TESSALORO_PLATFORM_HELPER),
                QStringList{QStringLiteral("bridge"), text} + flags);
  QVERIFY(helper->waitForStarted(kWaitMs));
  QTRY_VERIFY_WITH_TIMEOUT(helper->canReadLine(), kWaitMs);
  QCOMPARE(helper->readLine().trimmed(), QByteArray("owned"));
  owners_.push_back(std::move(helper));
}

void X11ClipboardTest::ChangeBridgeText(const QByteArray& text) {
  QProcess& bridge = *owners_.back();
  bridge.write(text + '\n');
  QTRY_VERIFY_WITH_TIMEOUT(bridge.canReadLine(), kWaitMs);
  QCOMPARE(bridge.readLine().trimmed(), QByteArray("changed"));
}

std::optional<QByteArray> X11ClipboardTest::PasteWithXclip() {
  return PasteWith(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

std::optional<QByteArray> X11ClipboardTest::PasteWith(const QString& program, const QStringList& args,
                                                      const QByteArray& script) {
  QProcess xclip;
  xclip.start(program, args);
  if (!script.isEmpty()) xclip.write(script);
  xclip.closeWriteChannel();
  // We may be the owner, so keep serving our own clipboard while xclip asks.
  QDeadlineTimer deadline(kWaitMs);
  while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(20);
  if (xclip.state() != QProcess::NotRunning) {
    xclip.kill();
    xclip.waitForFinished(kWaitMs);
    return std::nullopt;
  }
  if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) return std::nullopt;
  return xclip.readAllStandardOutput();
}

QString X11ClipboardTest::Read(Status* status) {
  QString text = QStringLiteral("<untouched>");
  const Status result = clipboard_->ReadText(text);
  if (status != nullptr) *status = result;
  return text;
}

void X11ClipboardTest::readsOwnersText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("expected");

  QTest::newRow("plain") << QByteArray("alfa beta") << QStringLiteral("alfa beta");
  QTest::newRow("accents and lines") << QByteArray("perch\xc3\xa9\r\nciao\n")
                                     << QStringLiteral("perché\r\nciao\n");
  // The slot files count bytes, so a NUL inside a text is kept as it is.
  QTest::newRow("nul inside") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString();
  QTest::newRow("invalid utf-8") << QByteArray("x\xffy") << QStringLiteral("x\ufffdy");
}

void X11ClipboardTest::readsOwnersText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, expected);

  OfferWithXclip(bytes);
  QTRY_COMPARE_WITH_TIMEOUT(Read(), expected, kWaitMs);
  Status status = Status::Failed;
  Read(&status);
  QCOMPARE(status, Status::Ok);
}

namespace {

// Text whose multi-byte sequences fall across every position of a boundary.
QByteArray MixedUtf8(int size) {
  static const QByteArray kUnits[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  QByteArray out;
  out.reserve(size + 4);
  for (int i = 0; out.size() < size; ++i) out += kUnits[i % 4];
  return out;
}

}  // namespace

// The text is read in pieces over a connection of our own where the owner gives
// UTF-8; what comes out must be what Qt's clipboard gives for the same bytes.
void X11ClipboardTest::readsWhatQtReads_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("target");

  const QString utf8 = QStringLiteral("UTF8_STRING");
  QTest::newRow("trailing nul") << QByteArray("ab\0", 3) << utf8;
  QTest::newRow("two trailing nuls") << QByteArray("ab\0\0", 4) << utf8;
  QTest::newRow("cut sequence at the end") << QByteArray("ab\xe2\x82") << utf8;
  QTest::newRow("stray continuations") << QByteArray("x\xf0\x82\x82\x82y\x80") << utf8;
  QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" "bom") << utf8;
  for (const int size : {(1 << 20) - 1, (1 << 20) + 1, (3 << 20) + 2})
    QTest::addRow("mixed %d bytes", size) << MixedUtf8(size) << utf8;
  // No UTF-8 form offered: Qt's own conversion reads it.
  QTest::newRow("latin-1 STRING") << QByteArray("perch\xe9") << QStringLiteral("STRING");
}

void X11ClipboardTest::readsWhatQtReads() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, target);

  OfferWithXclip(bytes, target);
  QClipboard* qt = QGuiApplication::clipboard();
  QTRY_VERIFY_WITH_TIMEOUT(!qt->mimeData()->text().isEmpty(), 3 * kWaitMs);
  const QString expected = qt->mimeData()->text();
  // A big text takes longer than a read waits: a later read gives it.
  Status status = Status::Failed;
  QString text;
  QTRY_VERIFY_WITH_TIMEOUT((text = Read(&status), status == Status::Ok), kWaitMs);
  QCOMPARE(text.size(), expected.size());
  QVERIFY(text == expected);
}

void X11ClipboardTest::unchangedClipboardIsNotFetchedAgain_data() {
  QTest::addColumn<QByteArray>("first");

  QTest::newRow("short") << QByteArray("uno");
  QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, 'x');
}

void X11ClipboardTest::unchangedClipboardIsNotFetchedAgain() {
  QFETCH(QByteArray, first);

  OfferWithXclip(first);
  QTRY_COMPARE_WITH_TIMEOUT(Read().size(), first.size(), 3 * kWaitMs);
  // The change notice may come in after the text was already read once; that read
  // is repeated, once. From then on the clipboard is unchanged.
  QTest::qWait(200);
  QTRY_COMPARE_WITH_TIMEOUT(Read().size(), first.size(), kWaitMs);
  const int fetches = clipboard_->FetchCount();

  // Polls with events in between, as the watcher's ticks would.
  for (int tick = 0; tick < 5; ++tick) {
    QTest::qWait(50);
    QCOMPARE(Read().size(), first.size());
  }
  QCOMPARE(clipboard_->FetchCount(), fetches);

  OfferWithXclip("due");
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("due"), kWaitMs);
  QVERIFY(clipboard_->FetchCount() > fetches);
}

// A clipboard change calls off the read under way, which may be in the middle of
// the owner's answer. The owner must come out of it whole and serve the next
// read: xclip, for one, quits on the error of writing to a window that has gone,
// and serves no one else while an answer of its own is open.
void X11ClipboardTest::calledOffReadLeavesTheOwnerServing_data() {
  QTest::addColumn<int>("afterMs");
  for (const int ms : {10, 60, 200, 500}) QTest::addRow("called off after %d ms", ms) << ms;
}

void X11ClipboardTest::calledOffReadLeavesTheOwnerServing() {
  QFETCH(int, afterMs);
  const QByteArray text(10 * 1024 * 1024, 'y');
  OfferWithXclip(text);
  QTRY_COMPARE_WITH_TIMEOUT(Read().size(), text.size(), 3 * kWaitMs);

  tess::ReaderThread reader(tess::XConnection::QtDisplayName());
  reader.Start(tess::SelectionState(), 1);
  QTest::qWait(afterMs);
  reader.CallOff();
  reader.Start(tess::SelectionState(), 2);
  tess::SelectionState read;
  bool took = false;  // Take hands the outcome over once
  QTRY_VERIFY_WITH_TIMEOUT(took || (took = reader.Take(50, 2, read)), 3 * kWaitMs);
  QCOMPARE(read.status, Status::Ok);
  QCOMPARE(read.text.size(), text.size());
  QCOMPARE(owners_.back()->state(), QProcess::Running);
}

void X11ClipboardTest::passwordHintMakesSecret_data() {
  QTest::addColumn<bool>("secret");
  QTest::newRow("hinted") << true;
  QTest::newRow("plain") << false;
}

void X11ClipboardTest::passwordHintMakesSecret() {
  QFETCH(bool, secret);

  OfferWithXclip("before");
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("before"), kWaitMs);
  OfferWithHelper(QStringLiteral("hunter2"),
                  secret ? QStringList{QStringLiteral("--secret")} : QStringList{});
  if (secret) {
    Status status = Status::Ok;
    QTRY_VERIFY_WITH_TIMEOUT((Read(&status), status == Status::Secret), kWaitMs);
    QCOMPARE(Read(), QStringLiteral("<untouched>"));
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("hunter2"), kWaitMs);
  }
}

void X11ClipboardTest::putAndClearReachOtherPrograms() {
  OfferWithHelper(QStringLiteral("hunter2"), {QStringLiteral("--secret")});
  Status status = Status::Ok;
  QTRY_VERIFY_WITH_TIMEOUT((Read(&status), status == Status::Secret), kWaitMs);

  // Our text replaces every format, the password hint included.
  QCOMPARE(clipboard_->PutText(QStringLiteral("gamma è")), Status::Ok);
  QCOMPARE(Read(&status), QStringLiteral("gamma è"));
  QCOMPARE(status, Status::Ok);
  QCOMPARE(PasteWithXclip(), std::optional<QByteArray>("gamma \xc3\xa8"));

  QCOMPARE(clipboard_->Clear(), Status::Ok);
  QCOMPARE(Read(&status), QString());
  QCOMPARE(status, Status::Ok);
  QCOMPARE(PasteWithXclip().value_or(QByteArray()), QByteArray());
}

void X11ClipboardTest::pictureOnlyReadsAsEmpty() {
  OfferWithXclip("testo");
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("testo"), kWaitMs);
  OfferWithXclip(QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("image/png"));
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QString(), kWaitMs);
}

void X11ClipboardTest::silentOwnerIsAFailureNotAnEmptyClipboard() {
  OfferWithXclip("kept");
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("kept"), kWaitMs);

  OfferWithHelper(QStringLiteral("never served"), {QStringLiteral("--frozen")});
  // No read waits long for it: each call comes back at once (well within the
  // second allowed here), Failed while the owner is asked and after it has been
  // given up on, and the caller's text untouched.
  Status status = Status::Ok;
  QString text = QStringLiteral("kept");
  QDeadlineTimer deadline(4 * kWaitMs);
  qint64 longest = 0;
  while (status == Status::Ok && text == "kept" && !deadline.hasExpired()) {
    QTest::qWait(20);
    QElapsedTimer call;
    call.start();
    text = Read(&status);
    longest = std::max(longest, call.elapsed());
  }
  QCOMPARE(status, Status::Failed);
  QCOMPARE(text, QStringLiteral("<untouched>"));
  // Past the answer's deadline: the owner is given up on, and asked no more
  // while it holds the clipboard.
  deadline.setRemainingTime(7000);
  while (!deadline.hasExpired()) {
    QTest::qWait(100);
    QElapsedTimer call;
    call.start();
    QCOMPARE(Read(&status), QStringLiteral("<untouched>"));
    longest = std::max(longest, call.elapsed());
    QCOMPARE(status, Status::Failed);
  }
  // The program's own wait is 150 ms; an owner that held it up would take the
  // whole 5 s answer bound, so 3 s leaves a loaded machine its margin.
  QVERIFY2(longest < 3000, qPrintable(QStringLiteral("a read took %1 ms").arg(longest)));
  const int fetches = clipboard_->FetchCount();
  QCOMPARE(Read(&status), QStringLiteral("<untouched>"));
  QCOMPARE(status, Status::Failed);
  QCOMPARE(clipboard_->FetchCount(), fetches);

  // Once it is gone the clipboard is empty, and that is read as such.
  owners_.back()->kill();
  QVERIFY(owners_.back()->waitForFinished(kWaitMs));
  deadline.setRemainingTime(4 * kWaitMs);
  do {
    QTest::qWait(20);
    text = Read(&status);
  } while (status != Status::Ok && !deadline.hasExpired());
  QCOMPARE(status, Status::Ok);
  QCOMPARE(text, QString());
}

void X11ClipboardTest::ownerThatKeepsTheSelectionIsReadWhenItsStampMoves() {
  OfferWithBridge(QStringLiteral("uno"));
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("uno"), kWaitMs);
  QTest::qWait(200);   // a late change notice causes one more fetch, as above
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("uno"), kWaitMs);
  int fetches = clipboard_->FetchCount();

  // Idle: the stamp is asked, the content is not fetched again.
  for (int tick = 0; tick < 5; ++tick) {
    QTest::qWait(50);
    QCOMPARE(Read(), QStringLiteral("uno"));
  }
  QCOMPARE(clipboard_->FetchCount(), fetches);

  // New texts under the same owner, no change reported: each is read at the
  // first poll after it, with one fetch.
  for (const char* text : {"due", "tre", "tre, di nuovo"}) {
    ChangeBridgeText(text);
    QTRY_COMPARE_WITH_TIMEOUT(Read(), QString::fromUtf8(text), kWaitMs);
    QCOMPARE(clipboard_->FetchCount(), ++fetches);
  }
}

void X11ClipboardTest::stampThatMovesAtEveryAskIsNotFollowed() {
  OfferWithBridge(QStringLiteral("uno"), {QStringLiteral("--clock-stamp")});
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("uno"), kWaitMs);
  QTest::qWait(200);
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("uno"), kWaitMs);
  const int fetches = clipboard_->FetchCount();
  // Once found out (at most one more fetch), such an owner costs no full reads.
  for (int tick = 0; tick < 5; ++tick) {
    QTest::qWait(50);
    QCOMPARE(Read(), QStringLiteral("uno"));
  }
  QVERIFY2(clipboard_->FetchCount() <= fetches + 1,
           qPrintable(QStringLiteral("%1 fetches").arg(clipboard_->FetchCount() - fetches)));

  // A real change of owner is still followed.
  OfferWithXclip("quattro");
  QTRY_COMPARE_WITH_TIMEOUT(Read(), QStringLiteral("quattro"), kWaitMs);
}

void X11ClipboardTest::ourTextReachesEveryReader_data() {
  QTest::addColumn<QString>("reader");
  QTest::addColumn<int>("size");
  // Tk takes no property over a few hundred KiB: a big text must come in pieces.
  for (const char* reader : {"xclip", "tk"}) {
    for (int size : {12, 2 << 20}) {
      QTest::addRow("%s, %d characters", reader, size) << QString::fromLatin1(reader) << size;
    }
  }
}

void X11ClipboardTest::ourTextReachesEveryReader() {
  QFETCH(QString, reader);
  QFETCH(int, size);
  QString text;
  text.reserve(size);
  while (text.size() < size) text += QStringLiteral("già letto %1 ").arg(text.size());
  text.truncate(size);
  QCOMPARE(clipboard_->PutText(text), Status::Ok);
  std::optional<QByteArray> pasted;
  if (reader == QLatin1String("xclip")) {
    pasted = PasteWithXclip();
  } else {
    pasted = PasteWith(QStringLiteral("wish"), {},
                       "fconfigure stdout -encoding utf-8 -translation lf\n"
                       "puts -nonewline [clipboard get]\n"
                       "exit\n");
  }
  QVERIFY(pasted.has_value());
  QCOMPARE(pasted->size(), text.toUtf8().size());
  QVERIFY(*pasted == text.toUtf8());
}

// The bound on a read, at and just past it, for an answer in one property and
// one in pieces (xclip sends a text of megabytes incrementally).
void X11ClipboardTest::readStopsPastTheLargestText_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("largest");
  for (const int size : {1000, 3 << 20}) {
    QTest::addRow("%d bytes, bound %d", size, size) << size << size;
    QTest::addRow("%d bytes, bound %d", size, size - 1) << size << size - 1;
  }
}

void X11ClipboardTest::readStopsPastTheLargestText() {
  QFETCH(int, size);
  QFETCH(int, largest);
  const QByteArray bytes = MixedUtf8(size).left(size);
  OfferWithXclip(bytes);
  QTRY_COMPARE_WITH_TIMEOUT(Read().size(), QString::fromUtf8(bytes).size(), 3 * kWaitMs);

  tess::SelectionRequestor requestor(tess::XConnection::QtDisplayName());
  QVERIFY(requestor.Connect());
  requestor.SetLargestBytes(largest);
  QVERIFY(requestor.Begin(QDeadlineTimer::current().deadline() + kWaitMs, nullptr));
  tess::SelectionRequestor::Offer offer;
  QCOMPARE(requestor.Offered(offer), tess::SelectionRequestor::Outcome::Done);
  QString text;
  const tess::SelectionRequestor::Outcome outcome = requestor.ReadText(offer, text);
  requestor.End();
  if (largest >= size) {
    QCOMPARE(outcome, tess::SelectionRequestor::Outcome::Done);
    QVERIFY(text == QString::fromUtf8(bytes));
  } else {
    QCOMPARE(outcome, tess::SelectionRequestor::Outcome::TooBig);
  }
  // The owner came out of it whole and serves the next reader.
  QCOMPARE(PasteWithXclip().value_or(QByteArray()).size(), bytes.size());
}

namespace {

// An owner of the clipboard on a connection of the test's own that never
// answers, and tells which window asked.
class SilentOwner {
 public:
  explicit SilentOwner(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr)) {
    if (xcb_connection_has_error(c_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const char name[] = "CLIPBOARD";
    const tess::XcbReply<xcb_intern_atom_reply_t> clipboard(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr));
    if (!clipboard) return;
    const xcb_window_t window = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c_, window, clipboard->atom, XCB_CURRENT_TIME);
    // A round trip: the server may otherwise take a reader's question for the
    // owner before it has taken this claim, and the reader then asks no one.
    const tess::XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard->atom), nullptr));
    owns_ = owner && owner->owner == window;
  }
  ~SilentOwner() { xcb_disconnect(c_); }
  SilentOwner(const SilentOwner&) = delete;
  SilentOwner& operator=(const SilentOwner&) = delete;

  bool Owns() const { return owns_; }
  xcb_connection_t* Connection() const { return c_; }
  xcb_window_t Root() const { return root_; }
  // The window of the next request; none when no request came in time.
  xcb_window_t Requestor() const {
    QDeadlineTimer wait(kWaitMs);
    while (!wait.hasExpired()) {
      const tess::XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(c_));
      if (!event) QTest::qWait(10);
      else if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST)
        return reinterpret_cast<xcb_selection_request_event_t*>(event.get())->requestor;
    }
    return XCB_NONE;
  }
  // The server ends the connection that made window.
  void KillClientOf(xcb_window_t window) const {
    xcb_kill_client(c_, window);
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
  bool owns_ = false;
};

}  // namespace

// A connection that broke is made anew. The windows kept aside on the old one
// went with it, and the server may give their numbers to another program: a
// window of that program must not be destroyed as one of ours.
void X11ClipboardTest::reconnectForgetsTheWindowsOfTheOldConnection() {
  const QByteArray display = tess::XConnection::QtDisplayName();
  const SilentOwner owner(display);
  QVERIFY(owner.Owns());
  std::vector<xcb_connection_t*> others;
  const auto closeOthers = qScopeGuard([&] {
    for (xcb_connection_t* c : others) xcb_disconnect(c);
  });

  tess::SelectionRequestor requestor(display);
  QVERIFY(requestor.Connect());
  const std::atomic<bool> now{true};
  // A read left unanswered, given up at once: its window is kept aside.
  auto unanswered = [&] {
    if (!requestor.Begin(QDeadlineTimer::current().deadline() + 50, nullptr)) return false;
    tess::SelectionRequestor::Offer offer;
    const bool timedOut = requestor.Offered(offer) == tess::SelectionRequestor::Outcome::TimedOut;
    requestor.End(&now);
    return timedOut;
  };
  QVERIFY(unanswered());
  const xcb_window_t asideWindow = owner.Requestor();
  QVERIFY(asideWindow != XCB_NONE);

  // The connection is ended by the server; the next read finds it broken.
  owner.KillClientOf(asideWindow);
  QTRY_VERIFY_WITH_TIMEOUT((static_cast<void>(unanswered()), !requestor.Connected()), kWaitMs);

  // Another program is given the old connection's numbers and makes the
  // window that had the kept-aside number.
  const uint32_t oldBase = asideWindow & ~xcb_get_setup(owner.Connection())->resource_id_mask;
  xcb_connection_t* victim = nullptr;
  for (int i = 0; i < 32 && victim == nullptr; ++i) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    others.push_back(c);
    if (xcb_connection_has_error(c) == 0 && xcb_get_setup(c)->resource_id_base == oldBase) victim = c;
  }
  if (victim == nullptr) QSKIP("the server gave no new connection the old one's numbers");
  xcb_window_t made = XCB_NONE;
  for (int i = 0; i < 64 && made != asideWindow; ++i) {
    made = xcb_generate_id(victim);
    xcb_create_window(victim, XCB_COPY_FROM_PARENT, made, owner.Root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
  }
  xcb_flush(victim);
  QCOMPARE(made, asideWindow);

  // A new connection, and as many reads kept aside as make the oldest go.
  QVERIFY(requestor.Connect());
  for (int i = 0; i < 20; ++i) QVERIFY(unanswered());
  tess::XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(victim, xcb_get_window_attributes(victim, asideWindow), nullptr));
  QVERIFY2(attributes, "the other program's window was destroyed");
}

// The reader's connection is killed in the middle of a read: that read fails,
// and a later one, on a connection made anew, reads the next text.
void X11ClipboardTest::readerReconnectsAfterItsConnectionBroke() {
  tess::ReaderThread reader(tess::XConnection::QtDisplayName());
  tess::SelectionState read;
  {
    const SilentOwner owner(tess::XConnection::QtDisplayName());
    QVERIFY(owner.Owns());
    reader.Start(tess::SelectionState(), 1);
    const xcb_window_t asking = owner.Requestor();
    QVERIFY(asking != XCB_NONE);
    owner.KillClientOf(asking);
    bool took = false;
    QTRY_VERIFY_WITH_TIMEOUT(took || (took = reader.Take(50, 1, read)), kWaitMs);
    // No text, and not taken for no X server (which would leave it to Qt for good).
    QVERIFY(read.ownerHung);
    QVERIFY(!read.noServer);
  }
  OfferWithXclip("di nuovo");
  uint64_t generation = 1;
  // Read until xclip has taken the clipboard.
  QTRY_VERIFY_WITH_TIMEOUT((reader.Start(tess::SelectionState(), ++generation),
                            reader.Take(kWaitMs, generation, read) && read.status == Status::Ok &&
                                read.text == QStringLiteral("di nuovo")),
                           kWaitMs);
}

// Tk decodes each piece of an incremental transfer by itself: a character whose
// bytes fell on both sides of a piece's end would reach it as Latin-1 garbage.
void X11ClipboardTest::characterAcrossAPieceBoundaryReachesTk_data() {
  QTest::addColumn<int>("before");  // of the character's four bytes, how many end the first piece
  for (const int before : {1, 2, 3}) QTest::addRow("%d|%d", before, 4 - before) << before;
}

void X11ClipboardTest::characterAcrossAPieceBoundaryReachesTk() {
  QFETCH(int, before);
  // Pieces are 64 KiB; a text of 300 KiB goes in pieces. The character sits
  // across the end of the first piece and of the third.
  constexpr int kPiece = 64 << 10;
  QByteArray bytes(300 << 10, 'a');
  const QByteArray face("\xf0\x9f\x98\x80");  // U+1F600
  for (const int end : {kPiece, 3 * kPiece}) bytes.replace(end - before, face.size(), face);
  const QString text = QString::fromUtf8(bytes);
  QCOMPARE(clipboard_->PutText(text), Status::Ok);
  const std::optional<QByteArray> pasted =
      PasteWith(QStringLiteral("wish"), {},
                "fconfigure stdout -encoding utf-8 -translation lf\n"
                "puts -nonewline [clipboard get -type UTF8_STRING]\n"
                "exit\n");
  QVERIFY(pasted.has_value());
  QCOMPARE(pasted->size(), bytes.size());
  for (const int end : {kPiece, 3 * kPiece}) QCOMPARE(pasted->mid(end - before, face.size()).toHex(), face.toHex());
  QVERIFY(*pasted == bytes);
}

void X11ClipboardTest::editorHandoffIsOnQtsDisplay() {
  // The program's windows are where Qt put them, whatever $DISPLAY says by now.
  const QByteArray display = qgetenv("DISPLAY");
  const auto restore = qScopeGuard([&] { qputenv("DISPLAY", display); });
  qputenv("DISPLAY", ":nowhere");
  tess::X11EditorHandoff handoff;
  QVERIFY(handoff.ModifiersReleased());  // no key is held on Xvfb
  QVERIFY(handoff.SendPaste());
}

int main(int argc, char** argv) {
  Xvfb xvfb;
  if (!xvfb.Start()) {
    std::fprintf(stderr, "test_x11clipboard: Xvfb did not start\n");
    return 1;
  }
  // Set before the application object exists; children (xclip, the helper) inherit it.
  qputenv("DISPLAY", QByteArray::fromStdString(xvfb.Display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    X11ClipboardTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  xvfb.Stop();
  return result;
}

#include "test_x11clipboard.moc"
