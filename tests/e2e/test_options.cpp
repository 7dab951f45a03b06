// The options dialog of the real program: opened from the tray menu, the
// characters per cell raised with the keyboard, "OK", and after a restart the
// window loads the saved value. Pictures of the three tabs are kept beside the
// build (or in TESSALORO_SCREENSHOT_DIR) for people to look at.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kShowMs = 10000;
constexpr int kEndMs = 10000;
const QString kDialogTitle = QStringLiteral("^Tessaloro - Opzioni$");
const QByteArray kRowCharsKey = "Caratteri visualizzati per riga=";

QByteArray KeyLine(const QByteArray& ini, const QByteArray& key) {
  for (const QByteArray& line : ini.split('\n')) {
    if (line.startsWith(key)) return line.trimmed();
  }
  return QByteArray();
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

 private:
  QProcess* startWithIcon() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    if (!app) qWarning("%s", qPrintable(desktop_.error()));
    return app;
  }

  // Right click on the icon; up from the top of the menu: "Esci", "Help", "Opzioni".
  QString openOptionsFromTray(QProcess* app) {
    if (!desktop_.clickTrayIcon(app->processId(), 3)) return QString();
    if (!Desktop::waitFor([&] { return !desktop_.windowsOutsideTray(app->processId()).isEmpty(); }, kShowMs)) {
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

  // "OK" sits at 2850, 5625 twips in the dialog, 960 x 300: its middle at 96 dpi.
  bool clickOk(const QString& dialog) {
    const QString x = QString::number((2850 + 480) / 15), y = QString::number((5625 + 150) / 15);
    return desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, x,
                                                    y, QStringLiteral("click"), QStringLiteral("1")}) == 0;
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
