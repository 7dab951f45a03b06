// Moving an entry with the mouse and editing the current text, in the real
// program: xdotool drags and types, xclip reads the clipboard the edit left.

#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

// Drives the real program with xdotool to check two things: that dragging a history row reorders
// the stored entries, and that editing the current text updates both the clipboard and the
// history. Three clipboard copies first fill the history. The main window is shown, and a
// held-button drag moves the third row onto the first. Then text is typed at the end of Text1, and
// a click on the grid commits it. Each effect is read back from the Dati/Testo n.tox files, each
// holding one entry ended by CRLF, and from the clipboard.
constexpr int kStartMs = 20000;
constexpr int kWaitMs = 10000;

using tess::e2e::kClipX;
using tess::e2e::Pointer;
using tess::e2e::RowY;

}  // namespace

class EditDragTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void dragMovesAnEntryAndAnEditReachesTheClipboard() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const auto slot = [this](int n) { return ReadAll(desktop_.appPath(QStringLiteral("Dati/Testo %1.tox").arg(n))); };

    // Each copy is awaited in slot 1 before the next, so afterwards slot 1 holds "tre", slot 2
    // "due" and slot 3 "uno".
    for (const char* text : {"uno", "due", "tre"}) {
      QVERIFY(desktop_.setClipboard(QString::fromLatin1(text)));
      QVERIFY(Desktop::waitFor([&] { return slot(1) == QByteArray(text) + "\r\n"; }, kWaitMs));
    }

    const QString window = desktop_.showMainWindow(pid, tess::e2e::kMainWindowSize);
    QVERIFY(!window.isEmpty());

    // Press on entry 3, seven moves up to row 1 with the button held, release.
    QStringList drag = Pointer(window, kClipX, RowY(3));
    drag << QStringLiteral("mousedown") << QStringLiteral("1");
    // Integer steps from row 3 toward row 1: at i = 7 the offset is the full distance, so the last
    // move lands exactly on RowY(1).
    for (int i = 1; i <= 7; ++i) drag << Pointer(window, kClipX, RowY(3) - (RowY(3) - RowY(1)) * i / 7);
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), drag), 0);
    // Moving "uno" from row 3 to row 1 shifts the two rows above it down by one: "tre" to 2 and
    // "due" to 3.
    QVERIFY2(Desktop::waitFor([&] { return slot(1) == "uno\r\n"; }, kWaitMs), slot(1).constData());
    QCOMPARE(slot(2), QByteArray("tre\r\n"));
    QCOMPARE(slot(3), QByteArray("due\r\n"));

    // Typing in Text1, then clicking on the grid: the edited text is the clipboard's.
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, 200, 30) << QStringLiteral("click")
                                                                              << QStringLiteral("1")),
             0);
    // Puts the caret at the very end, so the typed words append to the current text instead of
    // replacing it.
    QVERIFY(desktop_.key(QStringLiteral("ctrl+End")));
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("30"), QStringLiteral(" modificato")}),
             0);
    // Clicking a grid row takes the focus away from Text1, which is what ends the edit.
    QCOMPARE(desktop_.run(QStringLiteral("xdotool"), Pointer(window, kClipX, RowY(6)) << QStringLiteral("click")
                                                                                    << QStringLiteral("1")),
             0);
    QVERIFY2(Desktop::waitFor([&] { return desktop_.readClipboard() == QStringLiteral("tre modificato"); }, kWaitMs),
             qPrintable(desktop_.readClipboard()));
    QVERIFY(Desktop::waitFor([&] { return slot(1) == "tre modificato\r\n"; }, kWaitMs));
    QCOMPARE(slot(2), QByteArray("uno\r\n"));

    // A normal termination must also end with exit code 0.
    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(EditDragTest)
#include "test_editdrag.moc"
