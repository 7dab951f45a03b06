#include "app/ClipTray.h"

#include <algorithm>

#include <QAction>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

#include "actions/ItemActions.h"
#include "app/App.h"
#include "ui/main/Tessaloro.h"

namespace tess {

namespace {

// One tray picture, drawn from its SVG at whatever size the notification area
// asks, as Qt's SVG icon engine would draw it; that engine is a plug-in, loaded
// after a scan of the plug-in folder, and the program links the SVG renderer
// anyway. The last drawing is kept: the watcher sets the picture at every tick.
class SvgFrameEngine : public QIconEngine {
 public:
  explicit SvgFrameEngine(QString path) : path_(std::move(path)) {}

  QIconEngine* clone() const override { return new SvgFrameEngine(path_); }
  QString key() const override { return QStringLiteral("tessaloro-svg-frame"); }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());  // the pictures are square
    return {side, side};
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    const QSize device = (QSizeF(actualSize(size, mode, state)) * scale).toSize();
    if (device.isEmpty()) return {};
    if (drawn_.isNull() || drawn_.size() != device || drawn_.devicePixelRatio() != scale) {
      QImage image(device, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QSvgRenderer svg(path_);
      QPainter painter(&image);
      svg.render(&painter);
      painter.end();
      drawn_ = QPixmap::fromImage(image);
      drawn_.setDevicePixelRatio(scale);
    }
    return drawn_;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    const QSize shown = actualSize(rect.size(), mode, state);
    const QPoint corner = rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                  (rect.height() - shown.height()) / 2);
    painter->drawPixmap(QRect(corner, shown), scaledPixmap(rect.size(), mode, state, scale));
  }

 private:
  QString path_;
  QPixmap drawn_;
};

}  // namespace

QIcon TrayPicture(int frame) {
  return QIcon(new SvgFrameEngine(QStringLiteral(":/tray/eyes%1.svg").arg(frame)));
}

ClipTray::ClipTray(App& app) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), app_(app) {
  setObjectName(QStringLiteral("ClipTray"));
  setAttribute(Qt::WA_DontShowOnScreen);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1500);
  connect(Timer1, &QTimer::timeout, &app_, &App::Tick);

  for (int i = 0; i < 4; ++i) Image1_[i] = TrayPicture(i);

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
  // While the main window is shown each tick asks for the same picture: the tray
  // is not made to draw it again.
  if (frame < 0 || frame > 3 || frame == shownFrame_) return;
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
