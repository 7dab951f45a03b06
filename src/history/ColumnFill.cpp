#include "history/ColumnFill.h"
