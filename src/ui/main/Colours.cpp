#include "ui/main/Colours.h"

#include <QGuiApplication>
#include <algorithm>

namespace tess {

namespace {

struct SystemEntry {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// System colour index -> desktop palette role. The text box and the list cells
// use the scroll-bar colour and edit mode the window colour, so the two map to
// different roles: edit mode must look different from the resting text box.
SystemEntry SystemRole(int index) {
  using P = QPalette;
  switch (index) {
    case 0: return {P::Active, P::Window};            // scroll bar
    case 1: return {P::Active, P::Dark};              // desktop
    case 2: return {P::Active, P::Highlight};         // active caption
    case 3: return {P::Inactive, P::Highlight};       // inactive caption
    case 4: return {P::Active, P::Window};            // menu
    case 5: return {P::Active, P::Base};              // window
    case 6: return {P::Active, P::Shadow};            // window frame
    case 7: return {P::Active, P::WindowText};        // menu text
    case 8: return {P::Active, P::Text};              // window text
    case 9: return {P::Active, P::HighlightedText};   // caption text
    case 10: return {P::Active, P::Mid};              // active border
    case 11: return {P::Active, P::Midlight};         // inactive border
    case 12: return {P::Active, P::Dark};             // application workspace
    case 13: return {P::Active, P::Highlight};        // highlight
    case 14: return {P::Active, P::HighlightedText};  // highlight text
    case 15: return {P::Active, P::Button};           // button face
    case 16: return {P::Active, P::Dark};             // button shadow
    case 17: return {P::Disabled, P::Text};           // grey text
    case 18: return {P::Active, P::ButtonText};       // button text
    case 19: return {P::Inactive, P::WindowText};     // inactive caption text
    case 20: return {P::Active, P::Light};            // 3D highlight
    case 21: return {P::Active, P::Shadow};           // 3D dark shadow
    case 22: return {P::Active, P::Midlight};         // 3D light
    case 23: return {P::Active, P::ToolTipText};      // info text
    case 24: return {P::Active, P::ToolTipBase};      // info background
    default: return {P::Active, P::Window};
  }
}

}  // namespace

QColor ColourToQColor(int32_t colour) {
  return ColourToQColor(colour, QGuiApplication::palette());
}

QColor ColourToQColor(int32_t colour, const QPalette& palette) {
  const auto bits = static_cast<uint32_t>(colour);
  if (bits & 0x80000000u) {
    const SystemEntry e = SystemRole(static_cast<int>(bits & 0xFFu));
    return palette.color(e.group, e.role);
  }
  return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

int32_t QColorToColour(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return int32_t(uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16));
}

QFont ToQFont(const StoredFont& stored, const QFont& base) {
  QFont f = base;
  if (!stored.name.isEmpty()) f.setFamily(stored.name);
  if (stored.size > 0.0f) f.setPointSizeF(stored.size);
  f.setBold(stored.bold);
  f.setItalic(stored.italic);
  f.setUnderline(stored.underline);
  return f;
}

StoredFont ToStoredFont(const QFont& font) {
  return StoredFont{font.family(), static_cast<float>(std::max(0.0, font.pointSizeF())), font.bold(), font.italic(),
                  font.underline()};
}

}  // namespace tess
