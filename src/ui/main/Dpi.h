#pragma once
// The logical DPI that twips convert with; 96 where a device reports none yet.

#include <QPaintDevice>

namespace tess {

inline double LogicalDpi(const QPaintDevice& device) {
  return device.logicalDpiY() > 0 ? device.logicalDpiY() : 96.0;
}

}  // namespace tess
