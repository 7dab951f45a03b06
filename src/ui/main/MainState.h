#pragma once
// The main window's share of the program-wide state. It outlives the window:
// the window is unloaded and loaded again while the program runs.

#include <cstdint>

namespace tess {

struct MainState {
  int32_t ListMode = 0;   // 1 Lista Clipboard, 2 Lista Marsupio, 3 both
  int32_t RowChars = 0;   // characters shown per cell, 10..200 once the window has loaded
  float Rapp = 0.0f;      // fraction of the inner height given to Text1
  // Colours as stored: RGB in bits 0..23, or bit 31 + a system colour index.
  int32_t NormForeColor = 0, NormBackColor = 0, EdForeColor = 0, EdBackColor = 0;
  int32_t Col1ForeColor = 0, Col1BackColor = 0, Col1ForeColorSel = 0, Col1BackColorSel = 0;
  int32_t Col2ForeColor = 0, Col2BackColor = 0, Col2ForeColorSel = 0, Col2BackColorSel = 0;
  // The default geometry, twips.
  int32_t DefaultLeft = 0, DefaultTop = 0, DefaultWidth = 0, DefaultHeight = 0;
  float DefaultRapp = 0.0f;
  bool SplitterArmed = false;
  bool SplitterDrag = false;
  bool EditMode = false;     // Text1 has the focus
  bool TextChanged = false;  // Text1 changed since last committed
  bool MainShown = false;    // the main window is meant to be on screen
  int32_t MinBttnFrame = 0;  // eyes picture 0..3 last shown by the watcher
  // The window manager's frame around the client area, pixels, as last seen on a
  // shown window. Stored geometry is the outer frame; a window that has not been
  // shown yet needs these to turn it into a client size.
  int32_t FrameLeft = 0, FrameTop = 0, FrameRight = 0, FrameBottom = 0;
};

// The twelve colours the window keeps, copied between records that name them
// alike (this state and the stored appearance), in either direction.
template <typename From, typename To>
void CopyColours(const From& from, To& to) {
  to.NormForeColor = from.NormForeColor;
  to.NormBackColor = from.NormBackColor;
  to.EdForeColor = from.EdForeColor;
  to.EdBackColor = from.EdBackColor;
  to.Col1ForeColor = from.Col1ForeColor;
  to.Col1BackColor = from.Col1BackColor;
  to.Col1ForeColorSel = from.Col1ForeColorSel;
  to.Col1BackColorSel = from.Col1BackColorSel;
  to.Col2ForeColor = from.Col2ForeColor;
  to.Col2BackColor = from.Col2BackColor;
  to.Col2ForeColorSel = from.Col2ForeColorSel;
  to.Col2BackColorSel = from.Col2BackColorSel;
}

}  // namespace tess
