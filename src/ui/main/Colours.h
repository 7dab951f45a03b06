#pragma once
// Stored colours to screen colours. A stored colour is RGB in bits 0..23 (red in
// the low byte) or, with bit 31 set, the index of a system colour, which follows
// the desktop palette. The one table of system colours lives in Colours.cpp.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>

#include "settings/Appearance.h"

namespace tess {

// A system colour value: bit 31 plus the index.
constexpr int32_t SystemColour(int index) {
  return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index));
}

namespace syscolour {
inline constexpr int32_t kScrollBar = SystemColour(0);
inline constexpr int32_t kMenu = SystemColour(4);
inline constexpr int32_t kWindow = SystemColour(5);
inline constexpr int32_t kMenuText = SystemColour(7);
inline constexpr int32_t kWindowText = SystemColour(8);
inline constexpr int32_t kActiveBorder = SystemColour(10);
inline constexpr int32_t kHighlight = SystemColour(13);
inline constexpr int32_t kHighlightText = SystemColour(14);
inline constexpr int32_t kButtonShadow = SystemColour(16);
inline constexpr int32_t kButtonText = SystemColour(18);
inline constexpr int32_t k3DHighlight = SystemColour(20);
}  // namespace syscolour

// The screen colour of a stored colour, system colours taken from palette
// (the application's palette when none is given).
QColor ColourToQColor(int32_t colour);
QColor ColourToQColor(int32_t colour, const QPalette& palette);
// The stored form of an RGB colour.
int32_t QColorToColour(const QColor& colour);

// A stored font on top of base: an empty name or a size of 0 keeps base's.
QFont ToQFont(const StoredFont& stored, const QFont& base);
StoredFont ToStoredFont(const QFont& font);

}  // namespace tess
