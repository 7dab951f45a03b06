#include "settings/IniStore.h"
