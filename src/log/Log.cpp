#include "log/Log.h"

namespace tess {

// QtCriticalMsg as the threshold: warnings and below stay off until a rule turns them on.
Q_LOGGING_CATEGORY(lcFiles, "tessaloro.files", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSettings, "tessaloro.settings", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcClipboard, "tessaloro.clipboard", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcPlatform, "tessaloro.platform", QtCriticalMsg)

}  // namespace tess
