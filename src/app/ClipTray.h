#pragma once
// The hidden host form: owns the watcher's timer Timer1, the tray icon with its
// four animation pictures and the tray menu MnuTray. It is never shown.

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <array>

class QAction;
class QMenu;
class QTimer;

namespace tess {

class App;

// Picture Image1(frame) of the tray animation, 0..3, drawn at the size asked.
QIcon TrayPicture(int frame);

class ClipTray : public QWidget {
  Q_OBJECT
 public:
  explicit ClipTray(App& app);
  ~ClipTray() override;

  QTimer* Timer1 = nullptr;  // the watcher, 1500 ms
  QMenu* MnuTray = nullptr;
  QAction* MnuApri = nullptr;
  QAction* MnuMinimizza = nullptr;
  QAction* MnuSospendi = nullptr;
  QAction* MnuEditor = nullptr;
  QAction* MnuOpzioni = nullptr;
  QAction* MnuHelp = nullptr;
  QAction* MnuEsci = nullptr;

  void AddIcon(const QString& tip);      // shows picture 0
  void ShowFrame(int frame);             // picture Image1(frame), 0..3
  void RemoveIcon();
  int ShownFrame() const { return shownFrame_; }
  QSystemTrayIcon* TrayIcon() const { return trayIcon_; }

  // The three mouse actions of the icon, also reachable from tests.
  void IconLeftDown();
  void IconDoubleClick();

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void OnSospendi();

  App& app_;
  QSystemTrayIcon* trayIcon_ = nullptr;
  std::array<QIcon, 4> Image1_;
  int shownFrame_ = 0;
};

}  // namespace tess
