/*
 * Computes, as pure functions in twips, the main window's layout, splitter drags, the centred top
 * row, column 0's width, hits and clicks on the button strip, the view buttons' pictures, hints
 * and targets, key shortcuts and the conversions between twips and pixels. No state is kept:
 * callers pass the previous layout and get a new one. Every rounding goes through RoundHalfEven,
 * so halves go to even.
 */
#include "ui/main/Layout.h"

#include <Qt>
#include <cmath>

namespace tess::layout {

// Examples: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double value) {
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<int32_t>(std::nearbyint(value));
}

MainLayout LayoutMainWindow(int32_t W, int32_t H, int32_t c0, float rapp, int32_t listMode,
                            const MainLayout& previous) {
  // Starting from previous means a part whose size comes out negative keeps its last rectangle.
  MainLayout out = previous;
  // One product serves Text1's height and the grid's top and height.
  const double share = double(H) * double(rapp);

  // Example: H = 6000 and rapp = 0.4 give share = 2400, so Text1 is 2400 high at top 15. The grid
  // then starts at 2460 and is 6000 - 2400 - 450 = 3150 high.
  const Rect text1{0, 15, W, RoundHalfEven(share)};
  if (text1.width >= 0 && text1.height >= 0) out.text1 = text1;

  const Rect grid{0, RoundHalfEven(share + 60.0), W, RoundHalfEven(double(H) - share - 450.0)};
  if (grid.width >= 0 && grid.height >= 0) out.grid = grid;

  // 280 leaves room for the grid's vertical scroll bar and borders.
  const int32_t a = W - c0 - 280;
  if (a >= 0) {
    switch (listMode) {
      case 1:
        out.col1Width = a;  // column 2 keeps its width, beyond the right edge
        break;
      case 2:
        out.col1Width = 0;
        out.col2Width = a;
        break;
      case 3:
        // Example: W = 6000 and c0 = 410 give a = 5310 and 2655 per column. For a = 5311 the half,
        // 2655.5, rounds to 2656.
        out.col1Width = out.col2Width = RoundHalfEven(a / 2.0);
        break;
      default:
        break;
    }
  } else if (listMode == 2) {
    out.col1Width = 0;  // only column 2's width would be negative
  }

  // The strip is placed at the bottom-left on every call, whatever H is.
  out.framBttn = Rect{15, H - kStripHeight, kStripWidth, kStripHeight};

  // Label1's rectangle is inside Frame2, so it shares Frame2's width and is set only when Frame2
  // is.
  const Rect frame2{1900, H - 300, W - 2180, 255};
  if (frame2.width >= 0) {
    out.frame2 = frame2;
    out.label1 = Rect{0, 0, W - 2180, 255};
  }
  return out;
}

bool InSplitterZone(int32_t y, int32_t gridTop) {
  // Inclusive range: with the grid top at 2460, y from 2340 to 2480 is in the zone.
  return gridTop - 120 <= y && y <= gridTop + 20;
}

SplitterResult ReleaseSplitter(int32_t y, int32_t W, int32_t H, int32_t text1Height,
                               const Rect& grid, float rapp) {
  SplitterResult r{text1Height, grid, rapp};
  // Example: y = 2000 with H = 6000 gives Text1 a height of 1910, the grid top 1970, the grid
  // height 3640 and rapp 0.3183. A y below 90 keeps the old height.
  if (y - 90 >= 0) r.text1Height = y - 90;

  const int32_t gridHeight = H - r.text1Height - 450;
  if (gridHeight >= 0) {
    r.grid = Rect{0, r.text1Height + 60, W, gridHeight};
  } else {
    // The grid would need a negative height: give Text1 all it can have.
    if (H - 470 >= 0) r.text1Height = H - 470;
    r.grid = Rect{0, r.text1Height + 60, W, 0};
  }
  // With H = 0, the ratio is left as it was to avoid dividing by zero.
  if (H != 0) r.rapp = float(double(r.text1Height) / double(H));
  return r;
}

std::optional<int32_t> CentredTopRow(int32_t gridHeight, int32_t rowHeight, int32_t r) {
  if (rowHeight <= 0) return std::nullopt;
  // v is the number of rows that fit. Example: 3150 / 300 = 10.5, which rounds to 10, and r = 20
  // gives top row 20 - 5 + 1 = 16. Results below 1 become 1.
  const int32_t v = RoundHalfEven(double(gridHeight) / double(rowHeight));
  int32_t t = RoundHalfEven(double(r) - double(v) / 2.0 + 1.0);
  if (t <= 0) t = 1;
  return t;
}

int32_t Column0Width(double pointSize) {
  // Four decimal places first, as the fixed-point arithmetic did, then halves to even.
  const double fourDecimals = std::nearbyint((40.0 * pointSize + 80.0) * 10000.0) / 10000.0;
  return RoundHalfEven(fourDecimals);
}

int32_t StripButtonLeft(StripButton button) {
  switch (button) {
    case StripButton::OnTop: return 15;
    case StripButton::Min: return 480;
    case StripButton::ClipBoth: return 990;
    case StripButton::MarsBoth: return 1410;
  }
  // Reached only for a value outside the four enumerators.
  return 0;
}

std::optional<StripButton> StripButtonAt(int32_t x, int32_t y) {
  if (y < 0 || y >= kPictureSize) return std::nullopt;
  for (StripButton b : {StripButton::OnTop, StripButton::Min, StripButton::ClipBoth,
                        StripButton::MarsBoth}) {
    const int32_t left = StripButtonLeft(b);
    // The left edge is inclusive and the right edge exclusive, so adjacent buttons never both
    // match.
    if (x >= left && x < left + kPictureSize) return b;
  }
  return std::nullopt;
}

bool InsideForMove(int32_t x, int32_t y) {
  // Inclusive bounds, while CountsAsClick uses strict ones, so a release on the border is inside
  // for a move but is no click.
  return 1 <= x && x <= 359 && 1 <= y && y <= 260;
}

bool CountsAsClick(StripButton button, int32_t x, int32_t y) {
  // The on-top button ignores releases on its left edge.
  const int32_t leftBound = button == StripButton::OnTop ? 100 : 1;
  return leftBound < x && x < 359 && 1 < y && y < 260;
}

int ViewButtonRestingPicture(StripButton button, int32_t listMode) {
  // Picture 1 when the button's own list is the only one shown, else 0. -1 for the other buttons
  // or a mode outside 1..3.
  if (listMode < 1 || listMode > 3) return -1;
  if (button == StripButton::ClipBoth) return listMode == 1 ? 1 : 0;
  if (button == StripButton::MarsBoth) return listMode == 2 ? 1 : 0;
  return -1;
}

int ViewButtonHint(StripButton button, int32_t listMode) {
  if (listMode < 1 || listMode > 3) return -1;
  if (button == StripButton::ClipBoth) return listMode == 1 ? 11 : 9;
  if (button == StripButton::MarsBoth) return listMode == 2 ? 11 : 10;
  return -1;
}

int ViewButtonTarget(StripButton button, int32_t listMode) {
  if (listMode < 1 || listMode > 3) return -1;
  // Each view button toggles: in its own list's mode it switches to both lists (3), otherwise to
  // its own list.
  if (button == StripButton::ClipBoth) return listMode == 1 ? 3 : 1;
  if (button == StripButton::MarsBoth) return listMode == 2 ? 3 : 2;
  return -1;
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
  int s = 0;
  if (modifiers & Qt::ShiftModifier) s |= 1;
  if (modifiers & Qt::ControlModifier) s |= 2;
  if (modifiers & Qt::AltModifier) s |= 4;
  return s;
}

KeyAction MainKeyAction(int key, int shiftState) {
  // Exactly Ctrl: Ctrl+Shift+N gives None. F1 with any other combination, none included, opens the
  // help.
  const bool ctrlAlone = shiftState == 2;
  if (key == Qt::Key_F1 && !ctrlAlone) return KeyAction::OpenHelp;
  if (!ctrlAlone) return KeyAction::None;
  switch (key) {
    case Qt::Key_N: return KeyAction::HideMainWindow;
    case Qt::Key_P: return KeyAction::ToggleOnTop;
    case Qt::Key_S: return KeyAction::SaveDefaultPos;
    case Qt::Key_D: return KeyAction::GoToDefaultPos;
    case Qt::Key_F1: return KeyAction::ShowClipList;
    case Qt::Key_F2: return KeyAction::ShowMarsList;
    case Qt::Key_F3: return KeyAction::ShowBothLists;
    default: return KeyAction::None;
  }
}

int32_t TwipsToPixels(double twips, double dpi) {
  // 1440 twips make an inch: 300 twips give 20 px at 96 dpi and 25 px at 120 dpi.
  return RoundHalfEven(twips * dpi / 1440.0);
}

int32_t PixelsToTwips(double pixels, double dpi) {
  // A DPI of 0 or less gives 0 rather than dividing by it.
  return dpi > 0 ? RoundHalfEven(pixels * 1440.0 / dpi) : 0;
}

}  // namespace tess::layout
