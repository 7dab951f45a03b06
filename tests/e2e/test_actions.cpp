// The item actions in the real program: a double click puts an entry on the
// real clipboard, a text dragged from another program lands in the pouch, and
// the hand-off pastes entries into a real editor, reusing it the second time.

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kWaitMs = 10000;
using tess::e2e::kClipX;
using tess::e2e::kMarsX;
using tess::e2e::Pointer;
using tess::e2e::RowY;

}  // namespace

class ActionsTest : public tess::e2e::DesktopTest {
  Q_OBJECT

  QByteArray Slot(const char* ext, int n) const {
    return ReadAll(desktop_.appPath(QStringLiteral("Dati/Testo %1.%2").arg(n).arg(QLatin1String(ext))));
  }

  // Shown windows of the editor, found by its class: its title names the document.
  QStringList EditorWindows() const {
    QString out;
    desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), QStringLiteral("featherpad")}, &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  // Starts the program with three entries captured and its window shown at 500 x 400.
  QString StartWithEntries(QProcess** app) {
    *app = desktop_.startAppWithIcon(kStartMs);
    if (!*app) return {};
    for (const char* text : {"uno", "due", "tre"}) {
      if (!desktop_.setClipboard(QString::fromLatin1(text))) return {};
      if (!Desktop::waitFor([&] { return Slot("tox", 1) == QByteArray(text) + "\r\n"; }, kWaitMs)) return {};
    }
    return desktop_.showMainWindow((*app)->processId(), tess::e2e::kMainWindowSize);
  }

 private slots:
  void recallAndDropFromAnotherProgram() {
    QProcess* app = nullptr;
    const QString window = StartWithEntries(&app);
    QVERIFY2(!window.isEmpty(), qPrintable(desktop_.error()));

    // Entry 3 ("uno") back on the clipboard; the history keeps its order.
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, kClipX, RowY(3))
                                                         << QStringLiteral("click") << QStringLiteral("--repeat")
                                                         << QStringLiteral("2") << QStringLiteral("1")),
             0);
    QVERIFY2(Desktop::waitFor([&] { return desktop_.readClipboard() == QStringLiteral("uno"); }, kWaitMs),
             qPrintable(desktop_.readClipboard()));
    QTest::qWait(2000);  // a tick or more: nothing new is stored
    QCOMPARE(Slot("tox", 1), QByteArray("tre\r\n"));
    QCOMPARE(Slot("tox", 3), QByteArray("uno\r\n"));
    // Slot 0 holds what the clipboard holds, and Ctrl+V in the pouch inserts it.
    QCOMPARE(Slot("tox", 0), QByteArray("uno\r\n"));
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, kMarsX, RowY(1))
                                                         << QStringLiteral("click") << QStringLiteral("1")),
             0);
    QVERIFY(desktop_.key(QStringLiteral("ctrl+v")));
    QVERIFY2(Desktop::waitFor([&] { return Slot("mox", 1) == "uno\r\n"; }, kWaitMs), Slot("mox", 1).constData());

    // A text dragged from another program and released over pouch row 1.
    QProcess source;
    source.setProcessEnvironment(desktop_.environment());
    source.start(QStringLiteral(TESSALORO_DRAGSOURCE), {QStringLiteral("dal mondo esterno")});
    QVERIFY(source.waitForStarted());
    QStringList sourceWindows;
    QVERIFY(Desktop::waitFor([&] { return !(sourceWindows = desktop_.findWindows(QStringLiteral("^dragsource$"),
                                                                                  source.processId())).isEmpty(); },
                             kWaitMs));
    QTest::qWait(300);
    QStringList drag = Pointer(sourceWindows.first(), 100, 50);
    drag << QStringLiteral("mousedown") << QStringLiteral("1");
    drag << Pointer(sourceWindows.first(), 120, 60);
    for (int i = 1; i <= 6; ++i) drag << Pointer(window, kMarsX - 60 + 10 * i, RowY(1));
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), drag), 0);
    QVERIFY(Desktop::waitFor([&] { return Slot("mox", 1) == "dal mondo esterno\r\n"; }, kWaitMs));
    QCOMPARE(Slot("mox", 2), QByteArray("uno\r\n"));
    QVERIFY(source.waitForFinished(kWaitMs));
    QCOMPARE(source.readAllStandardOutput().trimmed(), QByteArray("copy"));
    QCOMPARE(desktop_.readClipboard(), QStringLiteral("uno"));

    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }

  // A text dragged from a GTK program, then a selection of the program's own
  // text box, each released where the pointer rests on the bar that marks a
  // row's upper border: each lands where the bar shows.
  void dropOnTheBarFromGtkAndFromText1() {
    QProcess* app = nullptr;
    const QString window = StartWithEntries(&app);
    QVERIFY2(!window.isEmpty(), qPrintable(desktop_.error()));
    // Onto row 3's middle, where the bar comes to its upper border, then onto the bar.
    const auto ontoTheBar = [&](QStringList& drag) {
      for (int i = 1; i <= 6; ++i) drag << Pointer(window, kMarsX - 60 + 10 * i, RowY(3));
      drag << Pointer(window, kMarsX, RowY(3) - 8) << QStringLiteral("sleep") << QStringLiteral("1");
      drag << QStringLiteral("mouseup") << QStringLiteral("1");
    };

    QProcess gtk;
    gtk.setProcessEnvironment(desktop_.environment());
    gtk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TESSALORO_GTK_DRAG), QStringLiteral("trascinato da GTK")});
    QVERIFY(gtk.waitForStarted());
    struct End {
      QProcess& process;
      ~End() { Desktop::terminate(&process); }
    } endGtk{gtk};
    QByteArray said;
    QVERIFY(Desktop::waitFor([&] { return (said += gtk.readAllStandardOutput()).contains("ready"); }, kWaitMs));
    QStringList gtkWindows;
    QVERIFY(Desktop::waitFor([&] { return !(gtkWindows = desktop_.findWindows(QStringLiteral("^gtkdrag$"),
                                                                               gtk.processId())).isEmpty(); },
                             kWaitMs));
    QStringList drag = Pointer(gtkWindows.first(), 30, 30);
    drag << QStringLiteral("mousedown") << QStringLiteral("1");
    for (int i = 1; i <= 3; ++i) drag << Pointer(gtkWindows.first(), 30 + 10 * i, 30 + 5 * i);
    ontoTheBar(drag);
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), drag), 0);
    // Before row 3; the first hole, row 1, closes up, so it stands at row 2.
    QVERIFY2(Desktop::waitFor([&] { return Slot("mox", 2) == "trascinato da GTK\r\n"; }, kWaitMs),
             Slot("mox", 2).constData());

    // Text1 shows "tre": a double click selects it, and the selection is dragged.
    drag = Pointer(window, 12, 14);
    drag << QStringLiteral("click") << QStringLiteral("--repeat") << QStringLiteral("2") << QStringLiteral("1");
    drag << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mousedown") << QStringLiteral("1");
    for (int i = 1; i <= 3; ++i) drag << Pointer(window, 12 + 10 * i, 14 + 5 * i);
    ontoTheBar(drag);
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), drag), 0);
    QVERIFY2(Desktop::waitFor([&] { return Slot("mox", 2) == "tre\r\n"; }, kWaitMs), Slot("mox", 2).constData());
    QCOMPARE(Slot("mox", 1), QByteArray("trascinato da GTK\r\n"));

    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }

  void handoffToTheEditor() {
    QFile ini(desktop_.appPath(QStringLiteral("Clip.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Generali]\r\nPathEditor=featherpad\r\n");
    ini.close();
    QProcess* app = nullptr;
    const QString window = StartWithEntries(&app);
    QVERIFY2(!window.isEmpty(), qPrintable(desktop_.error()));

    // Entry 2 ("due") by the keyboard, then entry 3 ("uno") into the same editor.
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, kClipX, RowY(2))
                                                         << QStringLiteral("click") << QStringLiteral("1")),
             0);
    QVERIFY(desktop_.key(QStringLiteral("ctrl+e")));
    QStringList editors;
    QVERIFY(Desktop::waitFor([&] { return !(editors = EditorWindows()).isEmpty(); }, kWaitMs * 4));
    QString editorPid;
    desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), editors.first()}, &editorPid);
    editorPid = editorPid.trimmed();
    QVERIFY(!editorPid.isEmpty());
    // The editor was started by the program, not by the desktop: end it here, by its id.
    struct EndEditor {
      QString pid;
      ~EndEditor() { QProcess::execute(QStringLiteral("kill"), {pid}); }
    } endEditor{editorPid};
    // The main window comes back to the front.
    QVERIFY(Desktop::waitFor([&] {
      QString active;
      desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
      return active.trimmed() == window;
    }, kWaitMs * 4));

    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, kClipX, RowY(3))
                                                         << QStringLiteral("click") << QStringLiteral("1")),
             0);
    QVERIFY(desktop_.key(QStringLiteral("ctrl+e")));
    QTest::qWait(1500);

    // The editor holds both, pasted one after the other; no second editor was started.
    QCOMPARE(EditorWindows(), editors);
    QVERIFY(desktop_.activate(editors.first()));
    QVERIFY(desktop_.key(QStringLiteral("ctrl+a")));
    QVERIFY(desktop_.key(QStringLiteral("ctrl+c")));
    QVERIFY2(Desktop::waitFor([&] { return desktop_.readClipboard() == QStringLiteral("dueuno"); }, kWaitMs),
             qPrintable(desktop_.readClipboard()));

    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(ActionsTest)
#include "test_actions.moc"
