// A copied text stays on the clipboard when the program that copied it quits:
// real programs copy and quit (xclip ended, featherpad and a GTK program that
// hand their clipboard over at exit), and a later paste must still read the
// text, while the history gains exactly one entry for it. A clipboard without
// text, or one the user emptied, stays empty when its owner goes.
// Around that: a password offered again without its mark once its owner quit,
// a new copy made while the program was too busy to see the old owner go, and
// another clipboard manager that puts texts back too.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kWaitMs = 10000;
constexpr int kTwoTicksMs = 3200;
using tess::e2e::kClipX;
using tess::e2e::RowY;

QString BigText() {
  // 5 MB in UTF-8, not ASCII, so any re-encoding on the way shows.
  QString piece = QStringLiteral("riga già copiata %1; ");
  QString text;
  for (int i = 0; text.size() < 5'000'000; ++i) text += piece.arg(i);
  return text;
}

}  // namespace

class KeeperTest : public tess::e2e::DesktopTest {
  Q_OBJECT

  QTemporaryDir files_;

  QByteArray Slot(int n) const { return ReadAll(desktop_.appPath(QStringLiteral("Dati/Testo %1.tox").arg(n))); }

  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

  QString Paste() const {
    QString out;
    desktop_.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-o")},
                 &out, 20000);
    return out;
  }

  QString Targets() const {
    QString out;
    desktop_.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")},
                 &out);
    return out;
  }

  bool Stored(const QString& text) const {
    return Desktop::waitFor([&] { return Slot(1) == text.toUtf8() + "\r\n"; }, kWaitMs);
  }

  // An xclip that owns the clipboard with the file's content as type.
  QProcess* XclipOwner(const QString& file, const QString& type = {}) {
    QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                     QStringLiteral("-quiet")};
    if (!type.isEmpty()) args << QStringLiteral("-t") << type;
    return desktop_.startTool(QStringLiteral("xclip"), args << file);
  }

  // Whether no entry holds text.
  bool NowhereStored(const QString& text) const {
    for (int n = 0; n <= 30; ++n)
      if (Slot(n).contains(text.toUtf8())) return false;
    return true;
  }

  QString FeatherpadWindow(qint64 pid) const {
    QStringList shown;
    Desktop::waitFor([&] { return !(shown = desktop_.findWindows(QString(), pid)).isEmpty(); }, kWaitMs);
    return shown.value(0);
  }

  // Right click on the history's first row, then the menu's "&Cancella Clipboard".
  bool CancellaClipboard(qint64 pid) {
    const QString window = desktop_.showMainWindow(pid, tess::e2e::kMainWindowSize);
    if (window.isEmpty()) return false;
    if (desktop_.run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(kClipX),
                      QString::number(RowY(1)), QStringLiteral("sleep"), QStringLiteral("0.2"),
                      QStringLiteral("click"), QStringLiteral("3"), QStringLiteral("sleep"), QStringLiteral("0.5"),
                      QStringLiteral("key"), QStringLiteral("c")}) != 0)
      return false;
    return Desktop::waitFor([&] { return Paste().isEmpty(); }, kWaitMs);
  }

 private slots:
  void ownerQuits_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");  // a later paste reads the text; otherwise nothing

    QTest::newRow("xclip ended") << QStringLiteral("xclip") << QStringLiteral("da xclip, già finito") << true;
    QTest::newRow("featherpad quits after ctrl+c") << QStringLiteral("featherpad") << QStringLiteral("da featherpad") << true;
    QTest::newRow("gtk stores at exit") << QStringLiteral("gtk") << QStringLiteral("da gtk, àèìòù") << true;
    QTest::newRow("gtk hands over 5 MB at exit") << QStringLiteral("gtk") << BigText() << true;
    QTest::newRow("picture only, owner ended") << QStringLiteral("image") << QString() << false;
    QTest::newRow("Cancella Clipboard, then the owner ends") << QStringLiteral("cancella") << QStringLiteral("da cancellare")
                                                             << false;
  }
  void ownerQuits() {
    QFETCH(QString, client);
    QFETCH(QString, text);
    QFETCH(bool, kept);
    QVERIFY(files_.isValid());
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    const QString first = QStringLiteral("prima");
    QVERIFY(desktop_.setClipboard(first));
    QVERIFY(Stored(first));

    const QString file = WriteFile(QStringLiteral("copied.txt"), text.toUtf8());
    QVERIFY(!file.isEmpty());
    if (client == QLatin1String("xclip") || client == QLatin1String("cancella")) {
      QProcess* owner = XclipOwner(file);
      QVERIFY(owner);
      QVERIFY(Desktop::waitFor([&] { return Paste() == text; }, kWaitMs));
      QVERIFY(Stored(text));
      if (client == QLatin1String("cancella")) QVERIFY(CancellaClipboard(app->processId()));
      QVERIFY(Desktop::terminate(owner));
    } else if (client == QLatin1String("featherpad")) {
      QProcess* editor = desktop_.startTool(QStringLiteral("featherpad"), {file});
      QVERIFY(editor);
      const QString window = FeatherpadWindow(editor->processId());
      QVERIFY(!window.isEmpty());
      QVERIFY(desktop_.activate(window));
      QVERIFY(desktop_.key(QStringLiteral("ctrl+a")));
      QVERIFY(desktop_.key(QStringLiteral("ctrl+c")));
      QVERIFY(Desktop::waitFor([&] { return Paste() == text; }, kWaitMs));
      QVERIFY(Stored(text));
      QVERIFY(desktop_.key(QStringLiteral("ctrl+q")));
      QVERIFY2(editor->waitForFinished(kWaitMs), "featherpad did not quit");
    } else if (client == QLatin1String("gtk")) {
      // It quits 300 ms after copying, before the watcher need have seen the text.
      QProcess* gtk = desktop_.startTool(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral(TESSALORO_GTK_COPY), file, QStringLiteral("300")});
      QVERIFY(gtk);
      QVERIFY2(gtk->waitForFinished(30000), "the GTK program did not quit");
      QCOMPARE(gtk->exitCode(), 0);
    } else if (client == QLatin1String("image")) {
      const QString picture = WriteFile(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n not text"));
      QProcess* owner = XclipOwner(picture, QStringLiteral("image/png"));
      QVERIFY(owner);
      QVERIFY(Desktop::waitFor([&] { return Targets().contains(QStringLiteral("image/png")); }, kWaitMs));
      QTest::qWait(kTwoTicksMs);  // the watcher has seen a clipboard without text
      QVERIFY(Desktop::terminate(owner));
    }

    if (kept) {
      QVERIFY2(Desktop::waitFor([&] { return Paste() == text; }, kWaitMs), "the text did not stay");
      QVERIFY(Stored(text));
    } else {
      QTest::qWait(1000);
      QCOMPARE(Paste(), QString());
    }
    // A tick or two later: one entry for the text, none duplicated, no empty one.
    QTest::qWait(kTwoTicksMs);
    if (kept || !text.isEmpty()) {
      QCOMPARE(Slot(1), text.toUtf8() + "\r\n");
      QCOMPARE(Slot(2), first.toUtf8() + "\r\n");
      QCOMPARE(Slot(3), QByteArray("\r\n"));
    } else {
      QCOMPARE(Slot(1), first.toUtf8() + "\r\n");
      QCOMPARE(Slot(2), QByteArray("\r\n"));
    }
    QCOMPARE(Paste(), kept ? text : QString());
    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }

  // A password manager's text, marked secret, is not stored. GNOME's own keeper
  // offers it again without the mark once the password manager quits: it is
  // still the password, neither stored nor put back when that owner goes.
  void secretOfferedAgainWithoutItsMark() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    const QString first = QStringLiteral("prima");
    QVERIFY(desktop_.setClipboard(first));
    QVERIFY(Stored(first));

    const QString secret = QStringLiteral("parola d'ordine 4242");
    QProcess* manager = desktop_.startTool(QStringLiteral(TESSALORO_PLATFORM_HELPER),
                                           {QStringLiteral("own-clipboard"), secret, QStringLiteral("--secret")});
    QVERIFY(manager);
    QVERIFY(Desktop::waitFor([&] { return Targets().contains(QStringLiteral("x-kde-passwordManagerHint")); }, kWaitMs));
    QTest::qWait(kTwoTicksMs);  // the watcher has seen the secret
    QVERIFY(Desktop::terminate(manager));

    const QString file = WriteFile(QStringLiteral("again.txt"), secret.toUtf8());
    QVERIFY(!file.isEmpty());
    QProcess* keeper = XclipOwner(file);
    QVERIFY(keeper);
    QVERIFY(Desktop::waitFor([&] { return Paste() == secret; }, kWaitMs));
    QTest::qWait(kTwoTicksMs);
    QVERIFY(NowhereStored(secret));
    QCOMPARE(Slot(1), first.toUtf8() + "\r\n");
    QVERIFY(Desktop::terminate(keeper));
    QTest::qWait(1000);
    QCOMPARE(Paste(), QString());  // not put back either

    // Any other text is stored as before.
    const QString next = QStringLiteral("dopo la parola d'ordine");
    QVERIFY(desktop_.setClipboard(next));
    QVERIFY(Stored(next));
    QVERIFY(Desktop::terminate(app));
  }

  // An owner quits; 20 ms later another program copies, while the program is
  // too busy to look (held here by SIGSTOP). Putting the old text back must not
  // take the clipboard from the new owner: its text stays and is stored.
  void laterCopyWinsOverThePutBack() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    const QString old = QStringLiteral("vecchio testo");
    QProcess* first = XclipOwner(WriteFile(QStringLiteral("old.txt"), old.toUtf8()));
    QVERIFY(first);
    QVERIFY(Stored(old));
    QTest::qWait(500);  // the tick that stored it has ended

    const QString fresh = QStringLiteral("testo nuovo, copiato subito dopo");
    const QString freshFile = WriteFile(QStringLiteral("new.txt"), fresh.toUtf8());
    QVERIFY(::kill(static_cast<pid_t>(app->processId()), SIGSTOP) == 0);
    QVERIFY(Desktop::terminate(first));
    QTest::qWait(20);
    QProcess* second = XclipOwner(freshFile);
    QVERIFY(second);
    QTest::qWait(300);
    const QString pastedWhileHeld = Paste();
    QVERIFY(::kill(static_cast<pid_t>(app->processId()), SIGCONT) == 0);
    QCOMPARE(pastedWhileHeld, fresh);

    QVERIFY2(Stored(fresh), Slot(1).constData());
    QCOMPARE(Paste(), fresh);
    QVERIFY(second->state() == QProcess::Running);  // xclip quits once it loses the clipboard
    QCOMPARE(Slot(2), old.toUtf8() + "\r\n");
    QVERIFY(Desktop::terminate(app));
  }

  // Another clipboard manager (a stand-in for a desktop's own keeper) holds the
  // role and puts back the text of an owner that quit. The program leaves it
  // to it: the clipboard is still empty when that manager comes to it, and the
  // program never takes it away afterwards.
  void anotherManagerPutsBackFirst() {
    const QString said = files_.filePath(QStringLiteral("manager.out"));
    QProcess* other = desktop_.startTool(QStringLiteral(TESSALORO_PLATFORM_HELPER),
                                         {QStringLiteral("manager"), QStringLiteral("100")}, {}, said);
    QVERIFY(other);
    QVERIFY(Desktop::waitFor([&] { return ReadAll(said).contains("manager"); }, kWaitMs));
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));

    const QString text = QStringLiteral("tenuto dall'altro gestore");
    QProcess* owner = XclipOwner(WriteFile(QStringLiteral("kept.txt"), text.toUtf8()));
    QVERIFY(owner);
    QVERIFY(Stored(text));
    QVERIFY(Desktop::terminate(owner));
    // It says how it found the clipboard, unless the program has taken it (then it leaves it be).
    Desktop::waitFor([&] { return !ReadAll(said).trimmed().endsWith("manager"); }, kTwoTicksMs);
    QTest::qWait(kTwoTicksMs);
    QCOMPARE(ReadAll(said), QByteArray("manager\nempty\n"));
    QCOMPARE(Paste(), text);
    QCOMPARE(Slot(1), text.toUtf8() + "\r\n");
    QCOMPARE(Slot(2), QByteArray("\r\n"));

    // Once the other manager has gone, with the clipboard, the program puts
    // texts back itself.
    QVERIFY(Desktop::terminate(other));
    QVERIFY2(Desktop::waitFor([&] { return Paste() == text; }, kWaitMs), "the manager's text did not stay");
    const QString later = QStringLiteral("senza l'altro gestore");
    owner = XclipOwner(WriteFile(QStringLiteral("later.txt"), later.toUtf8()));
    QVERIFY(owner);
    QVERIFY(Stored(later));
    QVERIFY(Desktop::terminate(owner));
    QVERIFY2(Desktop::waitFor([&] { return Paste() == later; }, kWaitMs), "the text did not stay");
    QVERIFY(Desktop::terminate(app));
  }
};

QTEST_GUILESS_MAIN(KeeperTest)
#include "test_keeper.moc"
