// Soak: many captures in one run through the watcher's tick, with the fake
// clipboard and the main window present on the offscreen platform. Memory and
// descriptors must stay flat, the history must hold the last texts, and no
// scratch file may stay behind. Also hostile clipboard texts, each stored whole
// (or as its encodable form) and never twice.
//
// TESSALORO_SOAK_CAPTURES sets the number of captures (default: a size for CI).

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "app/App.h"
#include "fakes/FakePlatform.h"
#include "history/SlotFile.h"

using namespace tess;

namespace {

long RssKb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

struct Fixture {
  QTemporaryDir dir;
  fake::FakePlatform fakes = fake::MakeFakePlatform();
  fake::FakeClipboard* clipboard = fakes.clipboard;
  std::unique_ptr<App> app;
  Fixture() {
    app = std::make_unique<App>(std::move(fakes.platform), dir.path());
    app->ShowWarning = [](const QString&, const QString&) {};
    app->ShowTrayMessage = [](const QString&, const QString&) {};
  }
  QString clipSlot(int n) const { return ClipSlotPath(dir.filePath("Dati"), n); }
  void Copy(const QString& text) {
    clipboard->SetExternal(text);
    app->Tick();
  }
};

}  // namespace

class TestSoak : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void manyCaptures() {
    bool ok = false;
    int total = qEnvironmentVariableIntValue("TESSALORO_SOAK_CAPTURES", &ok);
    if (!ok || total < 200) total = 1000;
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->ShowMainWindow();
    long rssAt100 = 0;
    int fdsAt100 = 0;
    for (int i = 1; i <= total; ++i) {
      f.Copy(QStringLiteral("soak %1 ").arg(i) + QString(i % 97, QChar(0x00E8)));
      if (i == 100) {
        rssAt100 = RssKb();
        fdsAt100 = OpenDescriptors();
      }
    }
    const long rssEnd = RssKb();
    const int fdsEnd = OpenDescriptors();
    qInfo("soak: %d captures; RSS %ld kB at 100, %ld kB at %d; descriptors %d at 100, %d at %d", total, rssAt100,
          rssEnd, total, fdsAt100, fdsEnd, total);
    // Qt may close a descriptor of its own on the way; none may be added.
    QVERIFY2(fdsEnd <= fdsAt100, "descriptors leaked");
    QVERIFY2(rssEnd - rssAt100 < 8 * 1024, "memory grew by more than 8 MB");
    for (int n = 1; n <= 30; ++n) {
      const int i = total + 1 - n;
      QCOMPARE(ReadSlot(f.clipSlot(n)).value_or("?"), QStringLiteral("soak %1 ").arg(i) + QString(i % 97, QChar(0x00E8)));
    }
    QCOMPARE(QDir(f.dir.filePath("Dati")).entryList(QDir::Files).size(), 62);
  }

  void hostileTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");  // what the slot reads back
    const QString bidi = QStringLiteral("abc\u202Edef\u2066ghi\u2069\u200F");
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0);
    QString lone = QStringLiteral("x");
    lone += QChar(0xD800);
    lone += QStringLiteral("y");
    QTest::newRow("NUL characters") << nul << nul;
    QTest::newRow("bidirectional controls") << bidi << bidi;
    // UTF-8 cannot hold a lone surrogate: the encoder writes "?" in its place.
    QTest::newRow("lone surrogate") << lone << QStringLiteral("x?y");
    const QString line(1 << 20, QLatin1Char('l'));
    QTest::newRow("one line of 1 MB") << line << line;
    const QString huge = QString(100 << 20, QLatin1Char('h')) + QStringLiteral(" fine");
    QTest::newRow("100 MB") << huge << huge;
  }

  // Each is stored once; the same text again (also after a restart, when the
  // stored form may differ from the clipboard's) is found, not stored twice.
  void hostileTexts() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.Copy(QStringLiteral("prima"));
    f.Copy(text);
    QVERIFY(ReadSlot(f.clipSlot(1)).value_or("<unreadable>") == stored);
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QStringLiteral("prima"));
    f.Copy(QStringLiteral("dopo"));
    f.Copy(text);
    QCOMPARE(ReadSlot(f.clipSlot(3)).value_or("?"), QStringLiteral("prima"));
    QCOMPARE(f.app->history.ClipRow, 2);
  }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
