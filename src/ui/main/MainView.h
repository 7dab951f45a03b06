#pragma once
// What the options dialog asks of the main window: its look as one value, its
// lists shown again, its grid laid out again, its always-on-top state, where it
// stands, and the program's own focus moves that end a change of the look. The
// window implements it, so the dialog reaches none of its controls.

#include <QFont>

#include "settings/Appearance.h"
#include "ui/main/Layout.h"

class QScreen;

namespace tess {

class MainView {
 public:
  virtual ~MainView() = default;

  // The look (section "Aspetto"). Applying does not refill the list columns.
  virtual Appearance CurrentAppearance() const = 0;
  virtual void ApplyAppearance(const Appearance& look) = 0;
  virtual void FillClipColumn() = 0;
  virtual void FillMarsColumn() = 0;
  // Rows, the number column, the numbers and headings for the present history length.
  virtual void RelayoutGrid() = 0;
  virtual void SetRowHeightMin(int twips) = 0;
  virtual void RepaintGrid() = 0;

  // The fonts the look's font choices start from: Text1's, the grid's, and
  // the cells' of column 1 or 2.
  virtual QFont Text1Font() const = 0;
  virtual QFont GridFont() const = 0;
  virtual QFont ColumnFont(int col) const = 0;

  virtual bool OnTopChecked() const = 0;
  virtual void ToggleOnTop() = 0;
  // The outer frame, twips, and the screen it stands on.
  virtual layout::Rect OuterGeometryTwips(bool normalState = false) const = 0;
  virtual QScreen* Screen() const = 0;

  // Focus moves made by the program; the window's focus rules run as for the user's own.
  virtual void FocusGrid() = 0;
  virtual void FocusText1() = 0;
};

}  // namespace tess
