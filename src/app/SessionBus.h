#pragma once

#include <QByteArray>
#include <QString>

namespace tess {

// The D-Bus session bus address for the program's D-Bus use (the notification
// area asks the bus for a StatusNotifierItem host). With no address given, the
// D-Bus library would start a bus of its own through X11 that outlives the
// program; instead the user's bus at <runtimeDir>/bus is used when it is there,
// and otherwise none ("disabled:").
QByteArray SessionBusAddress(const QByteArray& given, const QString& runtimeDir);

// Sets DBUS_SESSION_BUS_ADDRESS to the address above; before any D-Bus use.
void ChooseSessionBus();

}  // namespace tess
