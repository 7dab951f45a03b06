// A second process for the platform tests: holds an instance lock or owns the
// clipboard until it is killed (or a minute has passed, so it never lingers).
//
//   platform_helper lock <appDir>              prints "locked" or "refused"
//   platform_helper own-clipboard <text> [--secret] [--frozen]   prints "owned"
//
// --secret adds the password manager's mark; --frozen never answers a request,
// like a program that hangs while it owns the clipboard.

#include <chrono>
#include <cstdio>
#include <thread>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "platform/LockFileInstance.h"

namespace {

constexpr int kLifetimeMs = 60'000;

void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

int HoldLock(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tess::LockFileInstance lock;
  if (!lock.TryAcquire(QString::fromLocal8Bit(argv[2]))) {
    Say("refused");
    return 1;
  }
  Say("locked");
  QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
  return app.exec();
}

int OwnClipboard(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList flags = QCoreApplication::arguments().mid(3);
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(argv[2]));
  if (flags.contains(QStringLiteral("--secret"))) {
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  }
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  Say("owned");
  if (flags.contains(QStringLiteral("--frozen"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLifetimeMs));
    return 0;
  }
  QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && qstrcmp(argv[1], "lock") == 0) return HoldLock(argc, argv);
  if (argc >= 3 && qstrcmp(argv[1], "own-clipboard") == 0) return OwnClipboard(argc, argv);
  std::fprintf(stderr, "usage: platform_helper lock <appDir> | own-clipboard <text> [--secret] [--frozen]\n");
  return 2;
}
