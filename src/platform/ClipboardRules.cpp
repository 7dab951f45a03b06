/*
 * Wraps each clipboard operation in one retry loop, with reads, puts and clears differing only in
 * the attempt passed in and the name logged. A Busy result repeats the pump passes and the
 * attempt; Ok, Secret and Failed leave at once.
 */
#include "platform/ClipboardRules.h"

#include "log/Log.h"

namespace tess {

namespace {

constexpr int kPumpPassesPerAttempt = 3;

template <typename Attempt>
Clipboard::Status RetryWhileBusy(const char* what, const std::function<void()>& pump, Attempt attempt) {
  for (;;) {
    for (int i = 0; i < kPumpPassesPerAttempt; ++i) {
      // An empty pump is skipped, so a clipboard that stays Busy is then retried in a tight loop
      // with no events run between attempts.
      if (pump) pump();
    }
    const Clipboard::Status status = attempt();
    // Failed is the only outcome logged here; Secret is returned silently.
    if (status == Clipboard::Status::Failed) qCWarning(lcClipboard) << what << "failed";
    if (status != Clipboard::Status::Busy) return status;
  }
}

}  // namespace

Clipboard::Status ReadWithRetry(Clipboard& clipboard, QString& text,
                                const std::function<void()>& pump) {
  return RetryWhileBusy("read", pump, [&] {
    // Read aside so that a failed attempt can never leave a partial text behind.
    QString read;
    const Clipboard::Status status = clipboard.ReadText(read);
    if (status == Clipboard::Status::Ok) text = read;
    return status;
  });
}

Clipboard::Status PutWithRetry(Clipboard& clipboard, const QString& text,
                               const std::function<void()>& pump) {
  return RetryWhileBusy("put", pump, [&] { return clipboard.PutText(text); });
}

Clipboard::Status ClearWithRetry(Clipboard& clipboard, const std::function<void()>& pump) {
  return RetryWhileBusy("clear", pump, [&] { return clipboard.Clear(); });
}

}  // namespace tess
