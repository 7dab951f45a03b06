#include "history/SlotFile.h"
