#pragma once
// Where the options dialog opens: beside the main window, all in twips. Pure
// arithmetic, so the rule is tested as a table.

#include <cstdint>

namespace tess::options {

struct Place {
  int32_t left = 0;
  int32_t top = 0;
};

// w, h: the dialog; ml, mt, mw, mh: the main window's outer rectangle; sw, sh:
// the screen; initial: where the dialog would open on its own.
// Against the main window's right edge when it fits there (31 twips to spare),
// else against its left edge (61 to spare), centred on it vertically; else at
// initial. The top is then kept at least 30 and at most sh - h - 480.
constexpr Place PlaceBeside(int32_t w, int32_t h, int32_t ml, int32_t mt, int32_t mw, int32_t mh, int32_t sw,
                            int32_t sh, Place initial) {
  Place p = initial;
  const int32_t centred = (2 * mt + mh - h) / 2;
  if (w < sw - ml - mw - 31) {
    p = {ml + mw, centred};
  } else if (w < ml - 61) {
    p = {ml - w, centred};
  }
  if (p.top < 30) {
    p.top = 30;
  } else if (p.top > sh - h - 480) {
    p.top = sh - h - 480;
  }
  return p;
}

}  // namespace tess::options
