#include "app/ClipTray.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "actions/ItemActions.h"
#include "app/App.h"
#include "ui/main/Tessaloro.h"

namespace tess {

ClipTray::ClipTray(App& app) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), app_(app) {
  setObjectName(QStringLiteral("ClipTray"));
  setAttribute(Qt::WA_DontShowOnScreen);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1500);
  connect(Timer1, &QTimer::timeout, &app_, &App::Tick);

  for (int i = 0; i < 4; ++i) Image1_[i] = QIcon(QStringLiteral(":/tray/eyes%1.svg").arg(i));

  MnuTray = new QMenu(QStringLiteral("Tray"), this);
  MnuTray->setObjectName(QStringLiteral("MnuTray"));
  auto add = [this](const char* name, const QString& caption) {
    QAction* a = MnuTray->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  MnuApri = add("MnuApri", QStringLiteral("Apri"));
  MnuMinimizza = add("MnuMinimizza", QStringLiteral("Minimizza"));
  MnuTray->addSeparator();
  MnuSospendi = add("MnuSospendi", QStringLiteral("Sospendi"));
  MnuSospendi->setCheckable(true);
  MnuTray->addSeparator();
  MnuEditor = add("MnuEditor", QStringLiteral("Incolla nell'editor"));
  MnuTray->addSeparator();
  MnuOpzioni = add("MnuOpzioni", QStringLiteral("Opzioni"));
  MnuTray->addSeparator();
  MnuHelp = add("MnuHelp", QStringLiteral("Help"));
  MnuTray->addSeparator();
  MnuEsci = add("MnuEsci", QStringLiteral("Esci"));
  MnuTray->setDefaultAction(MnuApri);  // drawn bold

  connect(MnuApri, &QAction::triggered, this, [this] {
    if (!app_.MainVisible()) app_.ShowMainWindow();
  });
  connect(MnuMinimizza, &QAction::triggered, &app_, &App::HideMainWindow);
  connect(MnuSospendi, &QAction::triggered, this, &ClipTray::OnSospendi);
  connect(MnuEditor, &QAction::triggered, this, [this] { PasteIntoEditor(app_); });
  connect(MnuOpzioni, &QAction::triggered, &app_, &App::ShowOptionsFromTray);
  connect(MnuHelp, &QAction::triggered, &app_, &App::OpenHelp);
  connect(MnuEsci, &QAction::triggered, &app_, &App::QuitApp);

  trayIcon_ = new QSystemTrayIcon(this);
  trayIcon_->setObjectName(QStringLiteral("TrayIcon"));
  trayIcon_->setContextMenu(MnuTray);
  connect(trayIcon_, &QSystemTrayIcon::activated, this, &ClipTray::OnActivated);
}

ClipTray::~ClipTray() = default;

void ClipTray::AddIcon(const QString& tip) {
  shownFrame_ = 0;
  trayIcon_->setIcon(Image1_[0]);
  trayIcon_->setToolTip(tip);
  trayIcon_->show();
}

void ClipTray::ShowFrame(int frame) {
  if (frame < 0 || frame > 3) return;
  shownFrame_ = frame;
  trayIcon_->setIcon(Image1_[frame]);
}

void ClipTray::RemoveIcon() { trayIcon_->hide(); }

void ClipTray::IconLeftDown() {
  app_.ShowMainWindow();
  app_.UnloadOptions();
}

void ClipTray::IconDoubleClick() { app_.GoToDefaultPos(); }

void ClipTray::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      IconLeftDown();
      break;
    case QSystemTrayIcon::DoubleClick:
      IconDoubleClick();
      break;
    default:  // the context menu is shown by the icon itself
      break;
  }
}

void ClipTray::OnSospendi() {
  // The check mark has already flipped; the application object owns the state.
  app_.SetSuspended(MnuSospendi->isChecked());
}

}  // namespace tess
