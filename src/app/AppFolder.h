#pragma once

#include <QString>

namespace tess {

// The folder that holds the settings file and the data folder: the program's own
// folder when it is a portable one (marked so) and writable, otherwise the
// user's data folder ($XDG_DATA_HOME/tessaloro). An installed program is never
// portable, even when its folder is writable, as it is for root.
QString ChooseAppFolder(const QString& programDir);

}  // namespace tess
