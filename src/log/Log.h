#pragma once
// Logging categories for developers. Every one is silent by default, so the user
// sees only the program's own messages; turn them on with
//   QT_LOGGING_RULES="tessaloro.*=true"
// Failed reads, writes and platform calls are logged as warnings here, whatever
// the caller then does with the failure.

#include <QLoggingCategory>

namespace tess {

Q_DECLARE_LOGGING_CATEGORY(lcFiles)      // tessaloro.files: slot and settings files
Q_DECLARE_LOGGING_CATEGORY(lcSettings)   // tessaloro.settings: the settings engine
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)  // tessaloro.clipboard: reads, puts and clears
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)   // tessaloro.platform: sound, instance lock, windows

}  // namespace tess
