// The options dialog of the real program: opened from the tray menu, the
// characters per cell raised with the keyboard, "OK", and after a restart the
// window loads the saved value. Pictures of the three tabs are kept beside the
// build (or in TESSALORO_SCREENSHOT_DIR) for people to look at.
// The main window keeps its place on the screen while the dialog comes and goes
// ("Default" reloads it), and through hiding, closing and restarting.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kShowMs = 10000;
constexpr int kEndMs = 10000;
const QString kDialogTitle = QStringLiteral("^Tessaloro - Opzioni$");
const QString kMainTitle = QStringLiteral("^Tessaloro$");
const QByteArray kRowCharsKey = "Caratteri visualizzati per riga=";

QByteArray KeyLine(const QByteArray& ini, const QByteArray& key) {
  for (const QByteArray& line : ini.split('\n')) {
    if (line.startsWith(key)) return line.trimmed();
  }
  return QByteArray();
}

QString RectText(const QRect& r) {
  return r.isNull() ? QStringLiteral("nowhere")
                    : QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class OptionsTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void charactersPerCellHoldAcrossARestart() {
    QProcess* app = startWithIcon();
    QVERIFY(app);
    QString dialog = openOptionsFromTray(app);
    QVERIFY(!dialog.isEmpty());
    keepPictures(dialog);

    // The tab bar has the focus; the next two stops are the two spin controls.
    QVERIFY(desktop_.activate(dialog));
    QVERIFY(desktop_.key(QStringLiteral("Tab")));
    QVERIFY(desktop_.key(QStringLiteral("Tab")));
    QVERIFY(desktop_.key(QStringLiteral("Up")));  // 30 -> 40
    QVERIFY(clickOk(dialog));
    QVERIFY2(Desktop::waitFor([&] { return desktop_.findWindows(kDialogTitle, app->processId()).isEmpty(); },
                              kShowMs),
             "\"OK\" did not close the dialog");
    const QByteArray saved = ReadAll(desktop_.appPath(QStringLiteral("Clip.ini")));
    QCOMPARE(KeyLine(saved, kRowCharsKey), kRowCharsKey + "40");
    QVERIFY(saved.contains("[Aspetto]\r\nText1FontName="));

    QVERIFY(Desktop::terminate(app, kEndMs));
    app = startWithIcon();
    QVERIFY(app);
    // The new run loads 40: its dialog shows it and "OK" writes it back unchanged.
    dialog = openOptionsFromTray(app);
    QVERIFY(!dialog.isEmpty());
    QVERIFY(clickOk(dialog));
    QVERIFY(Desktop::waitFor([&] { return desktop_.findWindows(kDialogTitle, app->processId()).isEmpty(); },
                             kShowMs));
    QCOMPARE(KeyLine(ReadAll(desktop_.appPath(QStringLiteral("Clip.ini"))), kRowCharsKey), kRowCharsKey + "40");
  }

  // The dialog takes always-on-top away from the main window while it is open and
  // gives it back; "Default" reloads the window. None of it, nor hiding, closing or
  // restarting, may move the window's frame, and the saved Left and Top are the
  // frame's. Five rounds, since a small error creeps round after round.
  void mainWindowKeepsItsPlaceRoundAfterRound() {
    QProcess* app = startWithIcon();
    QVERIFY(app);
    QVERIFY(showFromTray(app));
    const QString window = mainWindow(app);
    // The user drags it by its title bar near the top of the screen, where the
    // title bar's height counts.
    QRect frame;
    QVERIFY(Desktop::waitFor(
        [&] {
          frame = frameGeometry(window);
          return !frame.isNull();
        },
        kShowMs));
    const QPoint grip(frame.center().x(), frame.y() + 8);
    const QPoint target(300, 18);
    const QString to = QString::number(grip.x() + target.x() - frame.x()) + QLatin1Char(' ') +
                       QString::number(grip.y() + target.y() - frame.y());
    QVERIFY(desktop_.run(QStringLiteral("xdotool"),
                         QStringLiteral("mousemove %1 %2 mousedown 1 sleep 0.2 mousemove_relative 5 5 sleep 0.2 "
                                        "mousemove %3 sleep 0.2 mouseup 1")
                             .arg(grip.x())
                             .arg(grip.y())
                             .arg(to)
                             .split(QLatin1Char(' '))) == 0);
    QVERIFY2(Desktop::waitFor([&] { return frameGeometry(window).topLeft() == target; }, kShowMs),
             qPrintable(RectText(frameGeometry(window))));
    QTest::qWait(300);  // the window manager's last configure
    const QRect place = frameGeometry(window);
    QCOMPARE(place.topLeft(), target);
    // 15 twips a pixel at the desktop's 96 dpi.
    const QByteArray savedLeft = "Left=" + QByteArray::number(place.x() * 15);
    const QByteArray savedTop = "Top=" + QByteArray::number(place.y() * 15);

    for (int round = 1; round <= 5; ++round) {
      const QByteArray step = "round " + QByteArray::number(round);
      const auto at = [&step](const char* what) { return QByteArray(step + ": " + what); };
      // "Default": the window is unloaded, which saves its place, and loaded again.
      QString dialog = openOptionsFromTray(app);
      QVERIFY2(!dialog.isEmpty(), at("no dialog for \"Default\"").constData());
      QVERIFY2(Desktop::waitFor([&] { return !hasNetWmState(mainWindow(app), "_NET_WM_STATE_ABOVE"); }, kShowMs),
               at("the main window stayed on top of the dialog").constData());
      QVERIFY(desktop_.activate(dialog));
      QVERIFY(desktop_.key(QStringLiteral("ctrl+Tab")));  // "Default" is on the "Aspetto" tab
      QTest::qWait(200);
      QVERIFY(clickButton(dialog, 60));
      QVERIFY2(Desktop::waitFor([&] { return desktop_.findWindows(kDialogTitle, app->processId()).isEmpty(); },
                                kShowMs),
               at("\"Default\" did not close the dialog").constData());
      QVERIFY(expectSaved(savedLeft, savedTop, step + " \"Default\""));
      QVERIFY(expectPlace(app, place, step + " after \"Default\""));

      // "OK": always-on-top goes and comes back on the window as it stands.
      dialog = openOptionsFromTray(app);
      QVERIFY2(!dialog.isEmpty(), at("no dialog for \"OK\"").constData());
      QVERIFY(clickOk(dialog));
      QVERIFY2(Desktop::waitFor([&] { return desktop_.findWindows(kDialogTitle, app->processId()).isEmpty(); },
                                kShowMs),
               at("\"OK\" did not close the dialog").constData());
      QVERIFY(expectPlace(app, place, step + " after \"OK\""));
      QVERIFY2(Desktop::waitFor([&] { return hasNetWmState(mainWindow(app), "_NET_WM_STATE_ABOVE"); }, kShowMs),
               at("the main window is not on top again after \"OK\"").constData());

      // Ctrl+P twice: off and on again.
      for (bool on : {false, true}) {
        QVERIFY(desktop_.activate(mainWindow(app)));
        QVERIFY(desktop_.key(QStringLiteral("ctrl+p")));
        QVERIFY2(Desktop::waitFor([&] { return hasNetWmState(mainWindow(app), "_NET_WM_STATE_ABOVE") == on; },
                                  kShowMs),
                 at(on ? "Ctrl+P did not put the window back on top" : "Ctrl+P left the window on top").constData());
        QVERIFY(expectPlace(app, place, step + " after Ctrl+P"));
      }

      // Ctrl+N hides it to the tray; the icon shows it again.
      QVERIFY(desktop_.activate(mainWindow(app)));
      QVERIFY(desktop_.key(QStringLiteral("ctrl+n")));
      QVERIFY2(Desktop::waitFor([&] { return mainWindow(app).isEmpty(); }, kShowMs), at("Ctrl+N did not hide").constData());
      QVERIFY2(showFromTray(app), at("shown again from the tray").constData());
      QVERIFY(expectPlace(app, place, step + " after hiding"));

      // The close box unloads it, which saves its place; the icon loads it again.
      QVERIFY(desktop_.activate(mainWindow(app)));
      QVERIFY(desktop_.key(QStringLiteral("alt+F4")));
      QVERIFY2(Desktop::waitFor([&] { return mainWindow(app).isEmpty(); }, kShowMs),
               at("the close box did not close").constData());
      QVERIFY(expectSaved(savedLeft, savedTop, step + " close box"));
      QVERIFY2(showFromTray(app), at("loaded again from the tray").constData());
      QVERIFY(expectPlace(app, place, step + " after the close box"));

      // A restart.
      QVERIFY2(Desktop::terminate(app, kEndMs), at("the program did not end").constData());
      QVERIFY(expectSaved(savedLeft, savedTop, step + " exit"));
      app = startWithIcon();
      QVERIFY2(app, at("the restart").constData());
      QVERIFY2(showFromTray(app), at("shown from the tray after the restart").constData());
      QVERIFY(expectPlace(app, place, step + " after a restart"));
    }
    QVERIFY(Desktop::terminate(app, kEndMs));
  }

 private:
  QProcess* startWithIcon() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    if (!app) qWarning("%s", qPrintable(desktop_.error()));
    return app;
  }

  // Right click on the icon; up from the top of the menu: "Esci", "Help", "Opzioni".
  QString openOptionsFromTray(QProcess* app) {
    const qsizetype before = desktop_.windowsOutsideTray(app->processId()).size();
    if (!desktop_.clickTrayIcon(app->processId(), 3)) return QString();
    if (!Desktop::waitFor([&] { return desktop_.windowsOutsideTray(app->processId()).size() > before; }, kShowMs)) {
      qWarning("a right click on the icon opened no menu");
      return QString();
    }
    for (int i = 0; i < 3; ++i) desktop_.key(QStringLiteral("Up"));
    desktop_.key(QStringLiteral("Return"));
    QStringList found;
    if (!Desktop::waitFor(
            [&] {
              found = desktop_.findWindows(kDialogTitle, app->processId());
              return !found.isEmpty();
            },
            kShowMs)) {
      qWarning("\"Opzioni\" in the tray menu opened no dialog");
      return QString();
    }
    return found.first();
  }

  // The buttons at the dialog's foot, 960 x 300 twips at top 5625: "Default" at
  // left 60, "OK" at 2850. A click in the middle, at 96 dpi.
  bool clickButton(const QString& dialog, int left) {
    const QString x = QString::number((left + 480) / 15), y = QString::number((5625 + 150) / 15);
    return desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, x,
                                                    y, QStringLiteral("click"), QStringLiteral("1")}) == 0;
  }
  bool clickOk(const QString& dialog) { return clickButton(dialog, 2850); }

  QString mainWindow(QProcess* app) const {
    const QStringList found = desktop_.findWindows(kMainTitle, app->processId());
    return found.isEmpty() ? QString() : found.first();
  }

  // A left click on the icon shows the main window. A click the icon misses on a
  // loaded machine is tried again, said aloud: what is tested here is the place.
  bool showFromTray(QProcess* app) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      if (attempt > 1) qWarning("the icon's click showed no window, click %d", attempt);
      if (desktop_.clickTrayIcon(app->processId(), 1) &&
          Desktop::waitFor([&] { return !mainWindow(app).isEmpty(); }, kShowMs / 2))
        return true;
    }
    return false;
  }

  bool hasNetWmState(const QString& window, const char* state) const {
    QString out;
    if (window.isEmpty() ||
        desktop_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")},
                     &out) != 0)
      return false;
    return out.contains(QLatin1String(state));
  }

  // The whole window as the window manager frames it, in screen coordinates, from
  // the X server's own figures (the client's place and _NET_FRAME_EXTENTS); null
  // while the window is gone or not framed yet.
  QRect frameGeometry(const QString& window) const {
    QString info, extents;
    if (window.isEmpty() || desktop_.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &info) != 0 ||
        desktop_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")},
                     &extents) != 0)
      return {};
    // "  Absolute upper-left X:  301" ... "  Height: 225"
    QHash<QString, int> client;
    for (const QString& line : info.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      if (colon > 0) client.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed().toInt());
    }
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom
    const qsizetype eq = extents.indexOf(QLatin1Char('='));
    const QStringList parts = eq < 0 ? QStringList() : extents.mid(eq + 1).split(QLatin1Char(','));
    if (parts.size() != 4 || !client.contains(QStringLiteral("Absolute upper-left X"))) return {};
    const int left = parts[0].trimmed().toInt(), right = parts[1].trimmed().toInt();
    const int top = parts[2].trimmed().toInt(), bottom = parts[3].trimmed().toInt();
    return {client.value(QStringLiteral("Absolute upper-left X")) - left,
            client.value(QStringLiteral("Absolute upper-left Y")) - top,
            client.value(QStringLiteral("Width")) + left + right, client.value(QStringLiteral("Height")) + top + bottom};
  }

  // The main window is shown with its frame at the place, and still there a moment later.
  bool expectPlace(QProcess* app, const QRect& place, const QByteArray& step) {
    QRect frame;
    const auto there = [&] {
      frame = frameGeometry(mainWindow(app));
      return frame == place;
    };
    const bool arrived = Desktop::waitFor(there, kShowMs);
    if (arrived) QTest::qWait(300);
    if (!there()) {
      qWarning("%s: the frame stands at %s instead of %s", step.constData(), qPrintable(RectText(frame)),
               qPrintable(RectText(place)));
      return false;
    }
    return true;
  }

  // Section "Window" holds the frame's place.
  bool expectSaved(const QByteArray& left, const QByteArray& top, const QByteArray& step) const {
    const QByteArray ini = ReadAll(desktop_.appPath(QStringLiteral("Clip.ini")));
    const QByteArray saved = KeyLine(ini, "Left=") + ' ' + KeyLine(ini, "Top=");
    if (saved == left + ' ' + top) return true;
    qWarning("%s: saved %s where the frame stands at %s", step.constData(), saved.constData(),
             (left + ' ' + top).constData());
    return false;
  }

  // The three tabs, each as the dialog shows it; Ctrl+Tab moves to the next.
  void keepPictures(const QString& dialog) {
    QString dir = qEnvironmentVariable("TESSALORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QDir::currentPath();
    desktop_.activate(dialog);
    for (const char* name : {"options-generale.png", "options-aspetto.png", "options-informazioni.png"}) {
      QTest::qWait(300);
      const QString path = dir + QLatin1Char('/') + QLatin1String(name);
      desktop_.run(QStringLiteral("import"), {QStringLiteral("-window"), dialog, path});
      desktop_.key(QStringLiteral("ctrl+Tab"));  // the third brings back the first tab
    }
    QTest::qWait(200);
  }
};

QTEST_GUILESS_MAIN(OptionsTest)
#include "test_options.moc"
