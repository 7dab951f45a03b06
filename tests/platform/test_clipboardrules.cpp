// The retry contract of the clipboard access rules, driven through the fake.

#include <functional>

#include <QTest>

#include "fakes/FakeClipboard.h"
#include "fakes/FakePlatform.h"
#include "platform/ClipboardRules.h"

using tess::Clipboard;
using tess::fake::FakeClipboard;
using Status = tess::Clipboard::Status;
using Statuses = QList<Status>;

// Lets a Status travel through a QTest data column and QFETCH; the QList<Status> column works once
// Status itself is a metatype.
Q_DECLARE_METATYPE(Status)

namespace {

// Picks which of the three retry helpers a row drives, so one table covers read, put and clear.
enum class Op { Read, Put, Clear };

}  // namespace

// Needed for the same reason as Status: Op is a data column of retryLoop.
Q_DECLARE_METATYPE(Op)

class ClipboardRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void retryLoop_data();
  void retryLoop();
  void readKeepsTextUnlessOk_data();
  void readKeepsTextUnlessOk();
  void pumpRunsBeforeEachAttempt();
};

// Each op gets the same four rows. In the "free" row an empty queue still yields Ok after one
// attempt.
void ClipboardRulesTest::retryLoop_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<Statuses>("queued");
  QTest::addColumn<Status>("result");
  QTest::addColumn<int>("attempts");

  const struct {
    const char* name;
    Op op;
  } ops[] = {{"read", Op::Read}, {"put", Op::Put}, {"clear", Op::Clear}};
  for (const auto& [name, op] : ops) {
    QTest::addRow("%s: free", name) << op << Statuses{} << Status::Ok << 1;
    QTest::addRow("%s: busy x3 then free", name)
        << op << Statuses{Status::Busy, Status::Busy, Status::Busy, Status::Ok} << Status::Ok << 4;
    QTest::addRow("%s: failure ends at once", name)
        << op << Statuses{Status::Failed, Status::Busy} << Status::Failed << 1;
    QTest::addRow("%s: busy then failure", name)
        << op << Statuses{Status::Busy, Status::Failed} << Status::Failed << 2;
  }
  // Secret ends the loop like Failed does: one Busy, then Secret, so the loop makes 2 attempts.
  QTest::addRow("read: secret returned as is")
      << Op::Read << Statuses{Status::Busy, Status::Secret} << Status::Secret << 2;
}

void ClipboardRulesTest::retryLoop() {
  QFETCH(Op, op);
  QFETCH(Statuses, queued);
  QFETCH(Status, result);
  QFETCH(int, attempts);

  FakeClipboard clipboard;
  clipboard.text = QStringLiteral("old");
  // The fake hands out one queued status per attempt, front first.
  clipboard.nextStatuses.assign(queued.begin(), queued.end());
  int pumps = 0;
  const std::function<void()> pump = [&] { ++pumps; };

  QString text = QStringLiteral("before");
  Status status = Status::Ok;
  // Points at the fake's count for the chosen op, so a single check covers all three ops.
  int* counter = nullptr;
  switch (op) {
    case Op::Read:
      status = tess::ReadWithRetry(clipboard, text, pump);
      counter = &clipboard.reads;
      break;
    case Op::Put:
      status = tess::PutWithRetry(clipboard, QStringLiteral("new"), pump);
      counter = &clipboard.puts;
      break;
    case Op::Clear:
      status = tess::ClearWithRetry(clipboard, pump);
      counter = &clipboard.clears;
      break;
  }

  QCOMPARE(status, result);
  QCOMPARE(*counter, attempts);
  // The pump runs three times per attempt. For example, busy x3 then free makes 4 attempts and 12
  // pumps.
  QCOMPARE(pumps, 3 * attempts);
  // Statuses queued behind the one that ended the loop are never consumed.
  QCOMPARE(int(clipboard.nextStatuses.size()), qMax(0, int(queued.size()) - attempts));
  if (op == Op::Put) {
    // The fake records a put only when the put returned Ok, so a failed put leaves the list empty.
    QCOMPARE(clipboard.putTexts, result == Status::Ok ? QStringList{"new"} : QStringList{});
  }
  // Only an Ok clear empties the text; otherwise the "old" text set above stays.
  if (op == Op::Clear) QCOMPARE(clipboard.text, result == Status::Ok ? QString() : "old");
}

void ClipboardRulesTest::readKeepsTextUnlessOk_data() {
  QTest::addColumn<Statuses>("queued");
  QTest::addColumn<bool>("secret");
  QTest::addColumn<QString>("expected");

  QTest::newRow("ok replaces") << Statuses{Status::Busy} << false << "clip";
  QTest::newRow("failed keeps") << Statuses{Status::Failed} << false << "previous";
  QTest::newRow("secret keeps") << Statuses{} << true << "previous";
}

void ClipboardRulesTest::readKeepsTextUnlessOk() {
  QFETCH(Statuses, queued);
  QFETCH(bool, secret);
  QFETCH(QString, expected);

  // SetExternal lets the text be flagged secret, which a plain status queue cannot do.
  auto fake = tess::fake::MakeFakePlatform();
  FakeClipboard& clipboard = *fake.clipboard;
  clipboard.SetExternal(QStringLiteral("clip"), secret);
  clipboard.nextStatuses.assign(queued.begin(), queued.end());
  QString text = QStringLiteral("previous");
  // The status is discarded here; retryLoop already checks it.
  static_cast<void>(tess::ReadWithRetry(clipboard, text, [] {}));  // the text is what is checked
  QCOMPARE(text, expected);
}

void ClipboardRulesTest::pumpRunsBeforeEachAttempt() {
  // The other program gets its three passes before every attempt, the first included.
  FakeClipboard clipboard;
  clipboard.nextStatuses = {Status::Busy, Status::Ok};
  QList<int> attemptsSeenByPump;
  QString text;
  QCOMPARE(tess::ReadWithRetry(clipboard, text, [&] { attemptsSeenByPump << clipboard.reads; }), Status::Ok);
  // Each entry is the read count when the pump ran. Three 0s come before the first read and three
  // 1s before the second.
  QCOMPARE(attemptsSeenByPump, (QList<int>{0, 0, 0, 1, 1, 1}));
  QCOMPARE(clipboard.reads, 2);
}

QTEST_GUILESS_MAIN(ClipboardRulesTest)
#include "test_clipboardrules.moc"
