#include "ui/main/Tessaloro.h"
