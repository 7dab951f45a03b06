// A real small file system under the application folder (a tmpfs of 512 KB,
// mounted by the test; it skips, saying why, where it cannot mount): a full
// disk and a folder that turns read-only while the program runs.

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "actions/ItemActions.h"
#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

namespace {

bool Run(const QString& program, const QStringList& args, QString* error = nullptr) {
  QProcess p;
  p.start(program, args);
  const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  if (!ok && error) *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return ok;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The texts of the tray's messages, without their titles.
QStringList TrayTexts(const fake::TestApp& t) {
  QStringList out;
  for (const QString& m : t.trayMessages) out << m.section(QLatin1Char('|'), 1);
  return out;
}

}  // namespace

class TestFullDisk : public QObject {
  Q_OBJECT

  QTemporaryDir outer_;
  QString mount_;
  bool mounted_ = false;

  // The program started in the small folder, the given texts captured; warnings are recorded.
  void startWith(fake::TestApp& t, const QStringList& captured) const {
    fake::AppSetup{.appDir = mount_, .start = fake::Start::StartUp, .captured = captured}.Into(t);
  }
  QString clipSlot(int n) const { return ClipSlotPath(mount_ + "/Dati", n); }
  QStringList rows() const {
    QStringList out;
    for (int n = 1; n <= 30; ++n) out << ReadSlot(clipSlot(n)).value_or("<unreadable>");
    return out;
  }
  // Takes what space is left.
  void fill() {
    QFile filler(mount_ + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }

 private slots:
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    mount_ = outer_.filePath("small");
    QVERIFY(QDir().mkdir(mount_));
    QString why;
    if (!Run("mount", {"-t", "tmpfs", "-o", "size=512k,mode=0700", "tmpfs", mount_}, &why)) {
      QSKIP(qPrintable("cannot mount a small file system here (needs root): " + why));
    }
    mounted_ = true;
  }

  void cleanupTestCase() {
    if (mounted_) Run("umount", {"-l", mount_});
  }

  // Nothing stored is lost, nothing is pretended stored, the program keeps
  // watching, and once space is back the next text is captured.
  void fullDisk() {
    fake::TestApp t;
    startWith(t, {"uno", "due", "tre"});
    App& app = *t.app;
    fake::FakeClipboard* clipboard = t.clipboard;
    app.ShowMainWindow();
    const QStringList before = rows();
    const QByteArray iniBefore = ReadAll(mount_ + "/Clip.ini");
    fill();

    clipboard->SetExternal(QString(20000, QLatin1Char('z')));
    app.Tick();
    QCOMPARE(rows(), before);
    QCOMPARE(t.trayMessages.size(), 1);
    QCOMPARE(app.history.LastClipText, QStringLiteral("tre"));
    QVERIFY(app.WatcherOn());
    // The window's unload saves its geometry: the settings file stays as it was.
    app.UnloadMainWindow();
    QCoreApplication::processEvents();
    QCOMPARE(ReadAll(mount_ + "/Clip.ini"), iniBefore);
    QVERIFY(QDir(mount_ + "/Dati").entryList({"*partial*", "*.tmp"}, QDir::Files).isEmpty());

    QVERIFY(QFile::remove(mount_ + "/filler"));
    clipboard->SetExternal(QStringLiteral("quattro"));
    app.Tick();
    QCOMPARE(rows().mid(0, 4), QStringList({"quattro", "tre", "due", "uno"}));
    app.QuitApp();
    QVERIFY(ReadAll(mount_ + "/Clip.ini").contains("Sospendi=False"));
  }

  // The folder turning read-only while the program runs: captures fail and are
  // told once; made writable again, the program captures again.
  void folderTurnsReadOnly() {
    fake::TestApp t;
    startWith(t, {"cinque"});
    App& app = *t.app;
    fake::FakeClipboard* clipboard = t.clipboard;
    const QStringList before = rows();
    QVERIFY(Run("mount", {"-o", "remount,ro", mount_}));
    for (const char* text : {"sei", "sette"}) {
      clipboard->SetExternal(QString::fromLatin1(text));
      app.Tick();
    }
    QVERIFY(Run("mount", {"-o", "remount,rw", mount_}));
    QCOMPARE(rows(), before);
    QCOMPARE(t.trayMessages.size(), 1);
    clipboard->SetExternal(QStringLiteral("otto"));
    app.Tick();
    QCOMPARE(rows().first(), QStringLiteral("otto"));
    QCOMPARE(rows().at(1), QStringLiteral("cinque"));
  }

  // Changes to the lists on a read-only folder: none is made, and the tray says
  // so once however many fail in a row; after one has succeeded, the next
  // failure is told again.
  void listChangesOnAReadOnlyFolder() {
    fake::TestApp t;
    startWith(t, {"nove", "dieci", "undici"});
    App& app = *t.app;
    app.ShowMainWindow();
    Tessaloro& window = *app.MainWindow();
    ItemActions& actions = *window.findChild<ItemActions*>();
    Grid& grid = *window.MSFlexGrid1();
    const QStringList before = rows();

    QVERIFY(Run("mount", {"-o", "remount,ro", mount_}));
    grid.SetCurrentCell(2, 1);
    actions.DeleteClipEntry();
    grid.SetCurrentCell(2, 1);
    actions.CopyToMars();
    grid.SetCurrentCell(2, 1);
    actions.ClearList();
    QVERIFY(Run("mount", {"-o", "remount,rw", mount_}));
    QCOMPARE(rows(), before);
    QCOMPARE(TrayTexts(t), QStringList{kListFailureText});

    grid.SetCurrentCell(3, 1);
    actions.DeleteClipEntry();
    QCOMPARE(rows().mid(0, 2), QStringList({"undici", "dieci"}));
    QVERIFY(Run("mount", {"-o", "remount,ro", mount_}));
    grid.SetCurrentCell(1, 1);
    actions.DeleteClipEntry();
    QVERIFY(Run("mount", {"-o", "remount,rw", mount_}));
    QCOMPARE(TrayTexts(t), QStringList({kListFailureText, kListFailureText}));
    app.QuitApp();
  }
};

QTEST_MAIN(TestFullDisk)
#include "test_fulldisk.moc"
