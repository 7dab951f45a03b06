#include "app/SessionBus.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace tess {
namespace {

// A D-Bus address value: bytes outside the plain set as %XX.
QByteArray EscapeAddressValue(const QByteArray& value) {
  return value.toPercentEncoding("/.*", QByteArray(), '%');
}

}  // namespace

QByteArray SessionBusAddress(const QByteArray& given, const QString& runtimeDir) {
  if (!given.isEmpty()) return given;
  if (!runtimeDir.isEmpty()) {
    // The user's bus: a socket of the user's own, as the D-Bus library itself asks.
    const QByteArray bus = QFile::encodeName(runtimeDir) + "/bus";
    struct stat st {};
    if (::stat(bus.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
      return "unix:path=" + EscapeAddressValue(bus);
  }
  return "disabled:";
}

void ChooseSessionBus() {
  const QByteArray address = SessionBusAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                                               qEnvironmentVariable("XDG_RUNTIME_DIR"));
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

}  // namespace tess
