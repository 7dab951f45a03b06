#pragma once

#include <QString>

namespace tess {

// The folder that holds the settings file, the data folder and the sound: the
// program's own folder when it is writable (a portable installation), otherwise
// the user's data folder ($XDG_DATA_HOME/tessaloro).
QString ChooseAppFolder(const QString& programDir);

}  // namespace tess
