#include "history/Capture.h"
