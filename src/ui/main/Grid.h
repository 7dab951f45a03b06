#pragma once
// MSFlexGrid1: three columns, row 0 and column 0 fixed. Every grid row is a table
// row, so a row number is a slot number; row 0 is kept out of the scrolling area
// and drawn by the header, so the headers stay in view while the list scrolls.
// Colours are kept in their stored form (RGB or system index) and resolved at
// paint time. Mouse and key events come out as the grid's own signals with
// positions in twips relative to the grid, and MouseRow / MouseCol set.
//
// The table widget that draws the cells is held privately: callers see only
// the grid's own names, so a slip such as setCurrentCell for SetCurrentCell
// cannot compile. The grid itself takes the keyboard focus, so key filters
// installed on it see every key.

#include <QWidget>
#include <cstdint>

class QTableWidgetItem;

#include "history/ColumnFill.h"

namespace tess {

class GridTable;

class Grid : public QWidget, public ColumnView {
  Q_OBJECT
 public:
  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // ---- current cell
  int Row() const;
  int Col() const;
  void SetRow(int row);   // out of range: nothing changes
  void SetCol(int col);
  void SetCurrentCell(int row, int col) override;
  void SetCurrentCellText(const QString& text) override;

  // ---- cells (row 0 .. Rows()-1, column 0..2)
  int Rows() const;
  void SetRows(int rows);
  QString TextMatrix(int row, int col) const;
  void SetTextMatrix(int row, int col, const QString& text);
  // The grid's base font: fixed cells and every cell without a font of its own.
  QFont Font() const { return font(); }
  void SetFont(const QFont& f) { setFont(f); }
  QFont CellFont(int row, int col) const;
  void SetCellFont(int row, int col, const QFont& font);
  int32_t CellBackColor(int row, int col) const;  // the cell's own, else the grid's
  int32_t CellForeColor(int row, int col) const;
  void SetCellBackColor(int row, int col, int32_t colour);
  void SetCellForeColor(int row, int col, int32_t colour);
  // Alignment of the header cell of a column (row 0).
  void SetFixedAlignment(int col, Qt::Alignment alignment);

  // ---- geometry, twips
  int TopRow() const;
  void SetTopRow(int row);  // kept within the grid's limits
  int ColWidth(int col) const;
  void SetColWidth(int col, int twips);  // negative: refused
  int RowHeight(int row) const;
  int RowHeightMin() const { return rowHeightMin_; }
  void SetRowHeightMin(int twips);
  int HeightTwips() const;
  int MouseRow() const { return mouseRow_; }
  int MouseCol() const { return mouseCol_; }
  double Dpi() const;
  // Where a cell is drawn, in the grid's own pixels (row 0: its header cell),
  // whether or not it is scrolled into view.
  QRect CellRect(int row, int col) const;
  // Drops a pointer shape the cell area was given, so the grid's own shows.
  void ResetCellPointer();
  // Paints every cell again, the header row included (after a colour changed).
  void Repaint();

  // ---- the grid's own colours (stored form)
  int32_t ForeColor() const { return foreColor_; }
  int32_t BackColor() const { return backColor_; }
  int32_t ForeColorSel() const { return foreColorSel_; }
  int32_t BackColorSel() const { return backColorSel_; }
  int32_t ForeColorFixed() const { return foreColorFixed_; }
  int32_t BackColorFixed() const { return backColorFixed_; }
  int32_t BackColorBkg() const { return backColorBkg_; }
  int32_t GridColor() const { return gridColor_; }
  void SetForeColor(int32_t c);
  void SetBackColor(int32_t c);
  void SetForeColorSel(int32_t c) { foreColorSel_ = c; }
  void SetBackColorSel(int32_t c) { backColorSel_ = c; }
  void SetForeColorFixed(int32_t c);
  void SetBackColorFixed(int32_t c);
  void SetBackColorBkg(int32_t c);

  // Paints one cell as the grid shows it (used for the header row as well).
  void PaintCell(QPainter* painter, const QRect& rect, int row, int col) const;

 signals:
  // Buttons and shift state as bit sets: 1 left, 2 right, 4 middle; 1 Shift, 2 Ctrl, 4 Alt.
  void MouseDown(int button, int shift, int x, int y);
  void MouseMove(int button, int shift, int x, int y);
  void MouseUp(int button, int shift, int x, int y);
  void Click();
  void DblClick();
  void KeyDown(int key, int shift);
  void GotFocus();
  // The cell left, then the cell entered, whenever the current cell moves.
  void LeaveCell(int row, int col);
  void EnterCell(int row, int col);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class GridTable;
  // Every mouse event of the cell area (onCells) and of the header row, in the
  // coordinates of `source`: one translation into the grid's signals.
  void RouteMouse(QWidget* source, QMouseEvent* event, bool onCells);
  void EnsureItems(int fromRow);
  QTableWidgetItem* Cell(int row, int col) const;
  void ApplyRowHeights();
  void ApplyColWidths();
  void ApplyBackground();
  int RowHeightPx() const;
  // Sets MouseRow / MouseCol and returns the position in twips.
  QPoint TrackMouse(const QPoint& gridPos);

  GridTable* table_;

  int rowHeightMin_ = 300;
  int colWidthTw_[3] = {410, 2880, 2880};
  Qt::Alignment fixedAlign_[3] = {Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                  Qt::AlignLeft | Qt::AlignVCenter};
  int mouseRow_ = 0;
  int mouseCol_ = 0;
  bool pressedHere_ = false;
  int32_t foreColor_, backColor_, foreColorSel_, backColorSel_;
  int32_t foreColorFixed_, backColorFixed_, backColorBkg_, gridColor_, gridColorFixed_;
};

}  // namespace tess
