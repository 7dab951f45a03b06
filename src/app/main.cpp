#include <QApplication>
#include <QFont>

#include "app/App.h"
#include "app/AppFolder.h"
#include "app/SignalQuit.h"

int main(int argc, char** argv) {
  // Native Wayland gives background programs no clipboard: go through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaloro"));
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives in the tray
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));

  tess::App app(tess::MakeDesktopPlatform(), tess::ChooseAppFolder(QApplication::applicationDirPath()));
  if (!app.StartUp()) return 0;

  tess::InstallQuitSignals([&app] { app.QuitApp(); });
  // The session manager's quit ends the program in the same order as "Esci".
  QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &app, &tess::App::QuitApp);
  return QApplication::exec();
}
