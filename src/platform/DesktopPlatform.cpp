#include "platform/Platform.h"

#include <QGuiApplication>

#include "log/Log.h"
#include "platform/LockFileInstance.h"
#include "platform/EventSoundPlayer.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11EditorHandoff.h"

namespace tess {

namespace {

// On a Wayland desktop whose compositor offers the data-control protocol, the
// clipboard goes through it: KWin and the wlroots compositors hand the clipboard
// to an X program only while one of its windows has the focus. Elsewhere (X11,
// Weston, GNOME's Mutter, which bridges the clipboard to XWayland itself) X11
// serves, through Qt's clipboard.
std::unique_ptr<Clipboard> MakeClipboard() {
  const bool onX11 = QGuiApplication::platformName() == QLatin1StringView("xcb");
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    auto wayland = std::make_unique<WaylandClipboard>(onX11 ? std::make_unique<X11Clipboard>() : nullptr);
    if (wayland->Available()) {
      qCInfo(lcClipboard) << "clipboard backend: Wayland data-control," << wayland->Protocol();
      return wayland;
    }
    qCInfo(lcClipboard) << "clipboard backend: X11 (the Wayland compositor offers no data-control)";
    if (std::unique_ptr<Clipboard> x11 = wayland->TakeFallback()) return x11;
  } else {
    qCInfo(lcClipboard) << "clipboard backend: X11";
  }
  return std::make_unique<X11Clipboard>();
}

}  // namespace

Platform MakeDesktopPlatform() {
  Platform platform;
  platform.clipboard = MakeClipboard();
  platform.sound = std::make_unique<EventSoundPlayer>(EventSoundPlayer::ShippedHelper());
  platform.instanceLock = std::make_unique<LockFileInstance>();
  platform.editor = std::make_unique<X11EditorHandoff>();
  return platform;
}

}  // namespace tess
