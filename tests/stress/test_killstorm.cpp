// Kill storm on the real program: distinct texts go onto the real X clipboard
// through xclip while the program is killed with SIGKILL at random moments (some
// in the middle of a 10 MB capture) and started again. After every restart the
// files must hold a whole history: every slot present and readable, nothing but
// slot files in the data folder, every text one that was put there whole, the
// texts captured since the last look on top in the order they were put, and
// every entry seen before still there, pushed down by exactly that many rows.
//
// TESSALORO_STRESS_CAPTURES sets how many captures to reach (default: a size
// for CI); the kills are at least a tenth of that. The figures are printed.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <utility>

#include "e2e/DesktopTest.h"

using namespace tess::e2e;

namespace {

constexpr int kRows = 30;

int EnvInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok && v > 0 ? v : fallback;
}

QByteArray ReadFile(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  return *ok ? f.readAll() : QByteArray();
}

}  // namespace

class TestKillStorm : public DesktopTest {
  Q_OBJECT

  struct Figures {
    int captures = 0, kills = 0, verified = 0, lost = 0, partial = 0, strays = 0, bigKills = 0;
  };

  QString dati() const { return desktop_.appPath(QStringLiteral("Dati")); }

  // The rows once the folder is whole: all slots there and nothing half done.
  // Start-up makes it whole after a kill in the middle of a step; reading
  // happens before the restarted program's first tick (1.5 s after start-up).
  bool readWhole(QStringList* rows, QStringList* strays) {
    static const QRegularExpression slot(QStringLiteral("^Testo (\\d+)\\.(tox|mox)$"));
    return Desktop::waitFor(
        [&] {
          rows->clear();
          strays->clear();
          for (const QString& name : QDir(dati()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!slot.match(name).hasMatch()) *strays << name;
          }
          if (!strays->isEmpty()) return false;
          for (int n = 1; n <= kRows; ++n) {
            bool ok = false;
            const QByteArray bytes = ReadFile(dati() + QStringLiteral("/Testo %1.tox").arg(n), &ok);
            if (!ok || !bytes.endsWith("\r\n")) return false;
            *rows << QString::fromUtf8(bytes.chopped(2));
          }
          return true;
        },
        8000);
  }

 private slots:
  // Owners that offer no text: an image only, a file list only. The program
  // reads them as a clipboard without text (the empty text: with an empty row
  // in the list it only becomes current, nothing is stored), stays alive, and
  // captures the next real text.
  void ownersWithoutText() {
    QProcess* app = desktop_.startAppWithIcon();
    QVERIFY(app);
    QVERIFY(desktop_.setClipboard(QStringLiteral("prima")));
    QStringList rows, strays;
    QVERIFY(Desktop::waitFor([&] { return readWhole(&rows, &strays) && rows.first() == "prima"; }, 10000));
    const QString file = desktop_.appPath(QStringLiteral("offered"));
    for (const auto& [type, bytes] : {std::pair{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n")},
                                      std::pair{QStringLiteral("text/uri-list"), QByteArray("file:///etc/hostname\r\n")}}) {
      {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
      }
      QProcess owner;
      owner.setProcessEnvironment(desktop_.environment());
      owner.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", type, "-i", "-quiet", file});
      QVERIFY(owner.waitForStarted(5000));
      QTest::qWait(3500);  // two ticks
      QCOMPARE(app->state(), QProcess::Running);
      QVERIFY(readWhole(&rows, &strays));
      QCOMPARE(rows.first(), QStringLiteral("prima"));
      QCOMPARE(rows.at(1), QString());
      owner.kill();
      owner.waitForFinished(5000);
    }
    QVERIFY(desktop_.setClipboard(QStringLiteral("dopo")));
    QVERIFY(Desktop::waitFor([&] { return readWhole(&rows, &strays) && rows.first() == "dopo"; }, 10000));
    QCOMPARE(rows.at(1), QStringLiteral("prima"));
    QVERIFY(Desktop::terminate(app));
  }

  void killStorm() {
    const int targetCaptures = EnvInt("TESSALORO_STRESS_CAPTURES", 40);
    const int targetKills = std::max(4, targetCaptures / 10);
    QRandomGenerator rng(EnvInt("TESSALORO_STRESS_SEED", 1));
    Figures fig;
    QHash<QString, int> known;  // every text put, whole
    QStringList model(kRows, QString());
    QStringList pending;        // texts put since the last look, oldest first
    int serial = 0;
    QElapsedTimer clock;
    clock.start();

    QProcess* app = desktop_.startAppWithIcon();
    QVERIFY(app);
    while (fig.captures < targetCaptures || fig.kills < targetKills) {
      // A few texts, each held long enough for a tick or not, then a kill.
      const int texts = 1 + rng.bounded(5);
      for (int i = 0; i < texts; ++i) {
        const bool big = rng.bounded(12) == 0;
        QString text = QStringLiteral("tempesta %1 ").arg(++serial);
        if (big) text += QString(10 << 20, QLatin1Char('x'));
        known.insert(text, serial);
        // Under load, xclip may serve a 10 MB text later than the harness waits;
        // that is the tool's time, not the program's: try again.
        bool taken = false;
        for (int attempt = 0; attempt < 3 && !taken; ++attempt) taken = desktop_.setClipboard(text);
        QVERIFY2(taken, "xclip did not take the clipboard");
        pending << text;
        QTest::qWait(i + 1 < texts ? 400 + rng.bounded(1600) : rng.bounded(2200));
        if (big && i + 1 == texts) ++fig.bigKills;
      }
      app->kill();
      QVERIFY(app->waitForFinished(5000));
      ++fig.kills;

      app = desktop_.startApp();
      QVERIFY(app);
      QStringList rows, strays;
      if (!readWhole(&rows, &strays)) {
        fig.strays += strays.size();
        QFAIL(qPrintable("the folder did not become whole after a restart: " + strays.join(", ")));
      }
      // Texts captured since the last look: on top, newest first, in the order put.
      QStringList expected;
      for (auto it = pending.crbegin(); it != pending.crend(); ++it) {
        if (rows.contains(*it)) expected << *it;
      }
      fig.captures += expected.size();
      expected += model;
      expected = expected.mid(0, kRows);
      for (int r = 0; r < kRows; ++r) {
        if (!rows[r].isEmpty() && !known.contains(rows[r])) ++fig.partial;
        if (!expected[r].isEmpty()) ++fig.verified;
        if (rows[r] != expected[r]) {
          ++fig.lost;
          qWarning("row %d: found %s, expected %s", r + 1, qPrintable(rows[r].left(24)),
                   qPrintable(expected[r].left(24)));
        }
      }
      model = rows;
      // The text still on the clipboard may be captured by the restarted program.
      const QString last = pending.isEmpty() ? QString() : pending.last();
      pending.clear();
      if (!last.isEmpty() && !rows.contains(last)) pending << last;
    }
    QVERIFY(Desktop::terminate(app));
    QStringList rows, strays;
    QVERIFY2(readWhole(&rows, &strays), qPrintable(strays.join(", ")));

    qInfo("kill storm: %d captures, %d kills (%d right after a 10 MB text), %d entries verified, %d lost, "
          "%d partial, %d stray files, %lld s",
          fig.captures, fig.kills, fig.bigKills, fig.verified, fig.lost, fig.partial, fig.strays,
          clock.elapsed() / 1000);
    QCOMPARE(fig.lost, 0);
    QCOMPARE(fig.partial, 0);
  }
};

QTEST_GUILESS_MAIN(TestKillStorm)
#include "test_killstorm.moc"
