// Opens the main window with a few realistic entries and saves a picture of it in
// each list mode: ui_screenshots <output folder>. Run under a real X display to
// see the desktop's fonts and palette.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/App.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/Grid.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const QStringList clip = {
      QStringLiteral("Ci vediamo domani alle nove davanti all'ufficio di Via Roma."),
      QStringLiteral("Via Garibaldi 12, 40121 Bologna"),
      QStringLiteral("IT60 X054 2811 1010 0000 0123 456"),
      QStringLiteral("https://www.comune.bologna.it/servizi-informazioni"),
      QStringLiteral("Gentile dott.ssa Bianchi,\r\nin allegato trova il preventivo richiesto."),
      QStringLiteral("Riunione spostata a giovedì"),
      QStringLiteral("348 123 4567"),
      QStringLiteral("La nebbia agli irti colli piovigginando sale"),
  };
  const QStringList mars = {
      QStringLiteral("Cordiali saluti,\r\nMarco Rossi"),
      QStringLiteral("Via Garibaldi 12, 40121 Bologna"),
      QStringLiteral("marco.rossi@esempio.it"),
      QStringLiteral("Codice fiscale: RSSMRC80A01A944X"),
  };
  fake::TestApp t;
  fake::AppSetup{.memoCount = 30, .clip = clip, .mars = mars, .rapp = 0.17f}.Into(t);
  App& app = *t.app;
  app.history.ClipText = app.history.LastClipText = clip[1];

  Tessaloro* w = app.MainWindow();
  w->show();
  w->raise();
  w->activateWindow();
  w->FocusGrid();
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  const auto shoot = [&](int mode, const QString& name) {
    w->ShowListMode(mode);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    w->grab().save(QDir(out).filePath(name));
    // The whole screen too, to see the frame the window manager gives it.
    if (QScreen* s = w->screen()) s->grabWindow(0).save(QDir(out).filePath(QStringLiteral("screen_") + name));
  };
  shoot(1, QStringLiteral("mode1.png"));
  shoot(2, QStringLiteral("mode2.png"));
  shoot(3, QStringLiteral("mode3.png"));
  return 0;
}
