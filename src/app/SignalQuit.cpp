/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call on the event loop. The signal handler writes a
 * byte into one end of a socket pair, and a notifier on the other end reads it and calls onSignal.
 */
#include "app/SignalQuit.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tess {
namespace {

// The handler writes to [0] and the notifier reads [1]. Both stay -1 until InstallQuitSignals
// makes the pair.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the event loop.
  [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

}  // namespace

bool InstallQuitSignals(std::function<void()> onSignal) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return false;
  auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
    // The notifier is disabled after the first byte, so later signals only fill the pair and
    // onSignal runs once.
    notifier->setEnabled(false);
    onSignal();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The handlers are set last, so a signal never writes to a descriptor of -1.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return true;
}

}  // namespace tess
