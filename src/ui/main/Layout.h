#pragma once
// The main window's arithmetic, in twips, kept apart from the widgets so that it
// can be checked number by number: the layout rule, the splitter release, the
// grid's scroll position, the button strip's position tests and its tables,
// and the window's key table. Pixels appear only in the two conversions at the end.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>

namespace tess::layout {

// Whole numbers derived from measurements: nearest, halves to even.
int32_t RoundHalfEven(double value);

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The controls that the layout places, and the two list columns' widths.
struct MainLayout {
  Rect text1;
  Rect grid;
  Rect framBttn;
  Rect frame2;
  Rect label1;  // inside Frame2
  int32_t col1Width = 0;
  int32_t col2Width = 0;
  friend bool operator==(const MainLayout&, const MainLayout&) = default;
};

// Places Text1, the grid, the button strip, the edit banner and its label for an
// inner size W x H (twips), column 0 width c0, the text share rapp and listMode.
// A control whose computed width or height would be negative keeps its place in
// `previous`; an unknown mode leaves the column widths as they were.
MainLayout LayoutMainWindow(int32_t W, int32_t H, int32_t c0, float rapp, int32_t listMode,
                            const MainLayout& previous);

// The splitter bar's height while it is dragged.
inline constexpr int32_t kSplitterBarHeight = 95;

// True when y (client twips) lies in the splitter zone above the grid's top.
bool InSplitterZone(int32_t y, int32_t gridTop);

struct SplitterResult {
  int32_t text1Height = 0;
  Rect grid;
  float rapp = 0.0f;
};
// The release of a splitter drag at client height y: Text1 gets y - 90 (refused
// when negative), the grid the rest; a grid that would get a negative height
// leaves Text1 the inner height - 470 and the grid none. rapp is unchanged when H is 0.
SplitterResult ReleaseSplitter(int32_t y, int32_t W, int32_t H, int32_t text1Height,
                               const Rect& grid, float rapp);

// The top row that puts row r in the middle of a grid gridHeight high whose row r
// is rowHeight high; nullopt when the row has no height.
std::optional<int32_t> CentredTopRow(int32_t gridHeight, int32_t rowHeight, int32_t r);

// Column 0's width for a grid font of the given size (points): 40 x size + 80,
// taken to four decimals and rounded halves to even.
int32_t Column0Width(double pointSize);

// ---- button strip
// The four image buttons, their place in the strip and their picture count.
enum class StripButton { OnTop = 0, Min = 1, ClipBoth = 2, MarsBoth = 3 };
inline constexpr int32_t kStripWidth = 1800;
inline constexpr int32_t kStripHeight = 360;
inline constexpr int32_t kPictureSize = 360;
int32_t StripButtonLeft(StripButton button);
// The button whose picture holds the strip position, or nullopt.
std::optional<StripButton> StripButtonAt(int32_t x, int32_t y);

// Position tests inside a picture (twips relative to the picture).
bool InsideForMove(int32_t x, int32_t y);
bool CountsAsClick(StripButton button, int32_t x, int32_t y);

// The view buttons' tables by list mode (1..3); -1 for any other mode.
int ViewButtonRestingPicture(StripButton button, int32_t listMode);  // 0 or 1
int ViewButtonHint(StripButton button, int32_t listMode);            // hint index
int ViewButtonTarget(StripButton button, int32_t listMode);          // the mode a click selects

// ---- keys
// Shift state as a bit set: 1 Shift, 2 Ctrl, 4 Alt.
enum class KeyAction {
  None,
  OpenHelp,
  HideMainWindow,
  ToggleOnTop,
  SaveDefaultPos,
  GoToDefaultPos,
  ShowClipList,
  ShowMarsList,
  ShowBothLists,
};
// The window's own key table; key is a Qt::Key value.
KeyAction MainKeyAction(int key, int shiftState);
// The shift state as the key and mouse handlers read it: 1 Shift, 2 Ctrl, 4 Alt, summed.
int ShiftState(Qt::KeyboardModifiers modifiers);

// ---- the widget boundary
int32_t TwipsToPixels(double twips, double dpi);
int32_t PixelsToTwips(double pixels, double dpi);

}  // namespace tess::layout
