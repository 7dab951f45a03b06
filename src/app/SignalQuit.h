#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so the
// program ends in order (saving what an ordinary quit saves).

#include <functional>

namespace tess {

// Installs the handlers; onSignal runs on the user-interface thread.
bool InstallQuitSignals(std::function<void()> onSignal);

}  // namespace tess
