#pragma once
// The retry contract shared by every clipboard access: pump events three times
// before each attempt and try again, without limit or delay, while the clipboard
// is held by another program. Any other outcome ends the loop and is returned.

#include <functional>

#include <QString>

#include "platform/Clipboard.h"

namespace tess {

// text takes the clipboard's text only when the result is Ok; otherwise it keeps
// its previous value.
[[nodiscard]] Clipboard::Status ReadWithRetry(Clipboard& clipboard, QString& text,
                                const std::function<void()>& pump);
[[nodiscard]] Clipboard::Status PutWithRetry(Clipboard& clipboard, const QString& text,
                               const std::function<void()>& pump);
[[nodiscard]] Clipboard::Status ClearWithRetry(Clipboard& clipboard, const std::function<void()>& pump);

}  // namespace tess
