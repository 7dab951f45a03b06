/*
 * Wraps a private QTableWidget subclass so the grid shows three columns with row 0 and column 0
 * fixed. A delegate and a custom horizontal header send every cell, header row included, through
 * PaintCell. PaintCell resolves the stored colours kept on each item, or the grid's defaults, only
 * at paint time. Mouse events from the cell viewport (through GridTable's overrides) and from the
 * header (through the event filter) meet in RouteMouse. RouteMouse records MouseRow/MouseCol,
 * converts positions to twips and emits the grid's signals. Keys reach the grid, which holds the
 * focus, and are passed on to the table. Sizes are kept in twips and turned into pixels with the
 * logical DPI.
 */
#include "ui/main/Grid.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/main/Colours.h"
#include "ui/main/Dpi.h"
#include "ui/main/Layout.h"

namespace tess {

namespace {

// The stored form is an int32 colour. An invalid QVariant, meaning the role was never set, makes
// CellBackColor/CellForeColor fall back to the grid's own colours.
constexpr int kBackRole = Qt::UserRole + 1;  // the cell's own background, stored form
constexpr int kForeRole = Qt::UserRole + 2;  // the cell's own text colour, stored form

// Turns Qt buttons into the 1/2/4 bit set the signals use. Press and release pass one button,
// while a move passes every held button, so left and right held together give 3.
int ButtonBits(Qt::MouseButtons buttons) {
  int b = 0;
  if (buttons & Qt::LeftButton) b |= 1;
  if (buttons & Qt::RightButton) b |= 2;
  if (buttons & Qt::MiddleButton) b |= 4;
  return b;
}

// Every cell is drawn by the grid itself: its own colours or the grid's, no
// selection look (the program paints the current cell), lines on the right and bottom.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Grid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}
  // Ignores the option's state (selection, focus, hover), so a cell looks the same whatever the
  // view thinks of it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    grid_->PaintCell(painter, option.rect, index.row(), index.column());
  }

 private:
  Grid* grid_;
};

// Shows row 0 of the grid in place of a header, so it stays in view.
class FixedRowHeader : public QHeaderView {
 public:
  // Mouse tracking is on so moves without a button pressed still reach the grid's event filter and
  // come out as MouseMove.
  FixedRowHeader(Grid* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
    setSectionsClickable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setMouseTracking(true);
  }
  // The height comes from height_, not from the style, so the header row matches the body rows set
  // by ApplyRowHeights.
  QSize sizeHint() const override {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(height_);
    return s;
  }
  // updateGeometry makes the table lay out its viewport again below the new header height.
  void SetRowHeight(int px) {
    height_ = px;
    updateGeometry();
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    grid_->PaintCell(painter, rect, 0, logicalIndex);
  }
  // Fills the whole header viewport with BackColorBkg first, so the strip right of the last
  // section matches the grid background. The inner scope ends this QPainter before the base
  // paintEvent opens its own painter on the same viewport.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(viewport());
      p.fillRect(viewport()->rect(), ColourToQColor(grid_->BackColorBkg()));
    }
    QHeaderView::paintEvent(event);
  }

 private:
  Grid* grid_;
  // Used only until the grid's constructor calls ApplyRowHeights through SetRows.
  int height_ = 20;
};

}  // namespace

// The table that draws the cells. It takes no focus (the grid does) and hands
// every mouse event to the grid, which decides what the table itself does.
class GridTable : public QTableWidget {
 public:
  explicit GridTable(Grid* owner) : QTableWidget(owner), owner_(owner) {}

  // The overrides below send events elsewhere, so these give Grid a way to run the table's own
  // press and key handling when it chooses.
  void BasePress(QMouseEvent* event) { QTableWidget::mousePressEvent(event); }
  void BaseKey(QKeyEvent* event) { QTableWidget::keyPressEvent(event); }
  using QTableWidget::updateGeometries;

 protected:
  // The base handlers are not called here, so the table neither moves the current cell nor scrolls
  // on a click unless RouteMouse calls BasePress.
  void mousePressEvent(QMouseEvent* event) override { owner_->RouteMouse(viewport(), event, true); }
  void mouseMoveEvent(QMouseEvent* event) override { owner_->RouteMouse(viewport(), event, true); }
  void mouseReleaseEvent(QMouseEvent* event) override { owner_->RouteMouse(viewport(), event, true); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { owner_->RouteMouse(viewport(), event, true); }
  void changeEvent(QEvent* event) override {
    QTableWidget::changeEvent(event);
    // RowHeightPx depends on the table's font metrics, so a new font changes the row height.
    if (event->type() == QEvent::FontChange) owner_->ApplyRowHeights();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
      viewport()->update();
    }
  }
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    // The user's keys never move the current cell into the fixed column.
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    // Example: with (3,1) current, Left gives (3,0) from the base, and (3,1) is returned
    // unchanged. Once column 0 is already current (after a row-number click), keys may move from
    // it.
    if (next.isValid() && next.column() == 0 && currentColumn() != 0) return currentIndex();
    return next;
  }

 private:
  Grid* owner_;
};

// The colour defaults are system colours, so they follow the desktop palette until the program
// sets RGB values.
Grid::Grid(QWidget* parent)
    : QWidget(parent),
      table_(new GridTable(this)),
      foreColor_(syscolour::kButtonText),
      backColor_(syscolour::kScrollBar),
      foreColorSel_(syscolour::kHighlightText),
      backColorSel_(syscolour::kHighlight),
      foreColorFixed_(syscolour::kMenuText),
      backColorFixed_(syscolour::kButtonShadow),
      backColorBkg_(syscolour::kMenu),
      gridColor_(syscolour::kButtonShadow),
      gridColorFixed_(syscolour::kButtonShadow) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(table_);
  // The grid takes the focus and the table refuses it, so keyPressEvent and any key filter on the
  // grid see every key.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  QTableWidget* t = table_;
  t->setFocusPolicy(Qt::NoFocus);
  auto* header = new FixedRowHeader(this, t);
  t->setHorizontalHeader(header);
  // Both the header and its viewport are filtered, so mouse events over the header row go through
  // RouteMouse with onCells false.
  header->installEventFilter(this);
  header->viewport()->installEventFilter(this);
  // Row numbers are cells of column 0, so the vertical header is not needed.
  t->verticalHeader()->hide();
  t->setItemDelegate(new CellDelegate(this, t));
  t->setShowGrid(false);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setTabKeyNavigation(false);
  t->setWordWrap(false);
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  t->setMouseTracking(true);
  // Moving the current cell does not scroll: the program scrolls on purpose
  // (ScrollToCurrentRow) and a column fill moves through every row.
  t->setAutoScroll(false);
  // The column count is set before SetRows, because EnsureItems creates items for three columns of
  // every row.
  t->setColumnCount(3);
  // 31 rows gives the header row 0 plus slots 1 to 30.
  SetRows(31);
  ApplyColWidths();
  ApplyBackground();
  // currentCellChanged passes -1 for a missing previous cell, as on the first set, so LeaveCell is
  // skipped then. LeaveCell always comes before EnterCell.
  connect(t, &QTableWidget::currentCellChanged, this, [this](int row, int col, int prevRow, int prevCol) {
    if (prevRow >= 0 && prevCol >= 0) emit LeaveCell(prevRow, prevCol);
    if (row >= 0 && col >= 0) emit EnterCell(row, col);
  });
  // The lambda is already connected, so this emits EnterCell(1, 1), although no outside receiver
  // can be connected yet.
  t->setCurrentCell(1, 1);
}

Grid::~Grid() = default;

double Grid::Dpi() const { return LogicalDpi(*this); }

// ---- cells

int Grid::Rows() const { return table_->rowCount(); }

// Creates items only where none exist, so existing texts and colours survive. Items are enabled
// only, neither selectable nor editable. After this runs, Cell returns nullptr only for
// out-of-range positions.
void Grid::EnsureItems(int fromRow) {
  for (int r = fromRow; r < table_->rowCount(); ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!table_->item(r, c)) {
        auto* it = new QTableWidgetItem();
        it->setFlags(Qt::ItemIsEnabled);
        table_->setItem(r, c, it);
      }
    }
  }
}

QTableWidgetItem* Grid::Cell(int row, int col) const {
  if (row < 0 || row >= table_->rowCount() || col < 0 || col >= 3) return nullptr;
  return table_->item(row, col);
}

// A count below 1 is refused. Growing fills the new rows with items. Row 0 is hidden again and
// heights are reapplied so new rows match the rest.
void Grid::SetRows(int rows) {
  if (rows < 1) return;
  const int old = table_->rowCount();
  table_->setRowCount(rows);
  EnsureItems(old);
  table_->setRowHidden(0, true);  // drawn by the header instead
  ApplyRowHeights();
}

QString Grid::TextMatrix(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  return it ? it->text() : QString();
}

// Row 0 lives in a hidden table row and is drawn by the header, so the header viewport needs its
// own repaint. Other rows are not repainted here.
void Grid::SetTextMatrix(int row, int col, const QString& text) {
  if (QTableWidgetItem* it = Cell(row, col)) {
    it->setText(text);
    if (row == 0) table_->horizontalHeader()->viewport()->update();
  }
}

QFont Grid::CellFont(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  const QVariant f = it ? it->data(Qt::FontRole) : QVariant();
  return f.isValid() ? f.value<QFont>() : font();
}

void Grid::SetCellFont(int row, int col, const QFont& f) {
  if (QTableWidgetItem* it = Cell(row, col)) {
    it->setFont(f);
    if (row == 0) table_->horizontalHeader()->viewport()->update();
  }
}

// Precedence: the cell's own colour, then the fixed colour for row 0 or column 0, then the body
// colour. For example, (0,2) with no colour of its own gives backColorFixed_.
int32_t Grid::CellBackColor(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  const QVariant v = it ? it->data(kBackRole) : QVariant();
  if (v.isValid()) return v.toInt();
  return (row == 0 || col == 0) ? backColorFixed_ : backColor_;
}

int32_t Grid::CellForeColor(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  const QVariant v = it ? it->data(kForeRole) : QVariant();
  if (v.isValid()) return v.toInt();
  return (row == 0 || col == 0) ? foreColorFixed_ : foreColor_;
}

// Stores the colour only and repaints nothing, so callers repaint afterwards, for example with
// Repaint.
void Grid::SetCellBackColor(int row, int col, int32_t colour) {
  if (QTableWidgetItem* it = Cell(row, col)) it->setData(kBackRole, colour);
}

void Grid::SetCellForeColor(int row, int col, int32_t colour) {
  if (QTableWidgetItem* it = Cell(row, col)) it->setData(kForeRole, colour);
}

// Only the header row uses this. Body cells are left-aligned and row numbers right-aligned in
// PaintCell.
void Grid::SetFixedAlignment(int col, Qt::Alignment alignment) {
  if (col < 0 || col >= 3) return;
  fixedAlign_[col] = alignment;
  table_->horizontalHeader()->viewport()->update();
}

void Grid::PaintCell(QPainter* painter, const QRect& rect, int row, int col) const {
  const bool fixed = row == 0 || col == 0;
  painter->save();
  painter->fillRect(rect, ColourToQColor(CellBackColor(row, col)));
  painter->setPen(ColourToQColor(CellForeColor(row, col)));
  painter->setFont(CellFont(row, col));
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  if (row == 0) {
    align = fixedAlign_[col];
  } else if (col == 0) {
    align = Qt::AlignRight | Qt::AlignVCenter;  // the numbers end in a space
  }
  // The 2-pixel inset keeps text off the lines. The clip keeps long text from spilling into the
  // next cell.
  const QRect textRect = rect.adjusted(2, 0, -2, 0);
  painter->setClipRect(rect);
  // One line per entry: line breaks inside a cell text show as spaces.
  painter->drawText(textRect, int(align) | Qt::TextSingleLine, TextMatrix(row, col));
  painter->setPen(ColourToQColor(fixed ? gridColorFixed_ : gridColor_));
  // Only the right and bottom edges are drawn, so each boundary between neighbours is drawn once,
  // by the cell on its left or above.
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->restore();
}

// ---- current cell

int Grid::Row() const { return table_->currentRow() < 0 ? 0 : table_->currentRow(); }
int Grid::Col() const { return table_->currentColumn() < 0 ? 0 : table_->currentColumn(); }

void Grid::SetRow(int row) { SetCurrentCell(row, Col()); }
void Grid::SetCol(int col) { SetCurrentCell(Row(), col); }

// Out-of-range positions are ignored. NoUpdate leaves the selection model alone. With autoScroll
// off, the view does not follow. A real change emits LeaveCell/EnterCell through the constructor's
// connection.
void Grid::SetCurrentCell(int row, int col) {
  if (row < 0 || row >= table_->rowCount() || col < 0 || col >= 3) return;
  table_->setCurrentCell(row, col, QItemSelectionModel::NoUpdate);
}

void Grid::SetCurrentCellText(const QString& text) { SetTextMatrix(Row(), Col(), text); }

// ---- geometry

int Grid::RowHeightPx() const {
  // The height is the larger of the minimum in twips and the font height plus 2. Example: 300
  // twips at 96 dpi is 20 px, and a 16-px font gives 18, so 20 px is used.
  const int minPx = layout::TwipsToPixels(rowHeightMin_, Dpi());
  return std::max(minPx, table_->fontMetrics().height() + 2);
}

void Grid::ApplyRowHeights() {
  const int px = RowHeightPx();
  // A minimum of 1 stops the style's minimum section size from raising small heights.
  table_->verticalHeader()->setMinimumSectionSize(1);
  table_->verticalHeader()->setDefaultSectionSize(px);
  // The default covers rows added later, the loop covers existing rows, and the header gets the
  // same height so row 0 matches.
  for (int r = 0; r < table_->rowCount(); ++r) table_->setRowHeight(r, px);
  static_cast<FixedRowHeader*>(table_->horizontalHeader())->SetRowHeight(px);
  // This recomputes the viewport and scroll range after the header height or row heights change.
  table_->updateGeometries();
}

void Grid::ApplyColWidths() {
  // A minimum of 0 lets a column shrink to width 0, as list mode 2 does to column 1.
  table_->horizontalHeader()->setMinimumSectionSize(0);
  // Default widths of 410, 2880 and 2880 twips give 27, 192 and 192 pixels at 96 dpi.
  for (int c = 0; c < 3; ++c) table_->setColumnWidth(c, layout::TwipsToPixels(colWidthTw_[c], Dpi()));
}

void Grid::ApplyBackground() {
  QPalette p = table_->palette();
  // QPalette::Base paints the viewport area below the last row and right of the last column.
  p.setColor(QPalette::Base, ColourToQColor(backColorBkg_));
  table_->setPalette(p);
  table_->viewport()->update();
  table_->horizontalHeader()->viewport()->update();
}

// Row 0 is positioned from the header's sections and other rows from visualItemRect. Both are
// shifted into the grid's coordinates, so a scrolled-off row gets a position outside the viewport
// rather than an empty rect.
QRect Grid::CellRect(int row, int col) const {
  if (row < 0 || row >= table_->rowCount() || col < 0 || col >= 3) return {};
  if (row == 0) {
    const QHeaderView* header = table_->horizontalHeader();
    const QRect r(header->sectionViewportPosition(col), 0, header->sectionSize(col), header->height());
    return r.translated(header->viewport()->mapTo(this, QPoint(0, 0)));
  }
  const QRect r = table_->visualItemRect(table_->item(row, col));
  return r.translated(table_->viewport()->mapTo(this, QPoint(0, 0)));
}

void Grid::ResetCellPointer() { table_->viewport()->unsetCursor(); }

void Grid::Repaint() {
  table_->viewport()->update();
  table_->horizontalHeader()->viewport()->update();
}

// The scroll mode is per item, so the value counts rows. At the top (value 0), TopRow is 1.
int Grid::TopRow() const { return table_->verticalScrollBar()->value() + 1; }

// updateGeometries first makes the scroll range match the current rows and heights. QScrollBar
// then clamps the value, so a row past the end stops at the last position, and row 0 or less stops
// at the top.
void Grid::SetTopRow(int row) {
  // Row 0 is out of the scrolling area, so scroll position v shows row v + 1 on top.
  table_->updateGeometries();
  table_->verticalScrollBar()->setValue(row - 1);
}

// Returns the stored twips rather than converting pixels back, so a value set is read back
// unchanged.
int Grid::ColWidth(int col) const { return (col >= 0 && col < 3) ? colWidthTw_[col] : 0; }

void Grid::SetColWidth(int col, int twips) {
  if (col < 0 || col >= 3 || twips < 0) return;
  colWidthTw_[col] = twips;
  table_->setColumnWidth(col, layout::TwipsToPixels(twips, Dpi()));
}

// Every row has the same height. The pixels are converted back, so rounding can show: 20 px at 96
// dpi gives 300 twips.
int Grid::RowHeight(int row) const {
  if (row < 0 || row >= table_->rowCount()) return 0;
  return layout::PixelsToTwips(RowHeightPx(), Dpi());
}

void Grid::SetRowHeightMin(int twips) {
  if (twips < 0) return;
  rowHeightMin_ = twips;
  ApplyRowHeights();
}

int Grid::HeightTwips() const { return layout::PixelsToTwips(height(), Dpi()); }

// ---- colours

void Grid::SetForeColor(int32_t c) {
  foreColor_ = c;
  table_->viewport()->update();
}
void Grid::SetBackColor(int32_t c) {
  backColor_ = c;
  table_->viewport()->update();
}
void Grid::SetForeColorFixed(int32_t c) {
  foreColorFixed_ = c;
  table_->viewport()->update();
  table_->horizontalHeader()->viewport()->update();
}
void Grid::SetBackColorFixed(int32_t c) {
  backColorFixed_ = c;
  table_->viewport()->update();
  table_->horizontalHeader()->viewport()->update();
}
void Grid::SetBackColorBkg(int32_t c) {
  backColorBkg_ = c;
  ApplyBackground();
}

void Grid::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // System colours are resolved at paint time, so a repaint is enough to pick up a new palette.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    table_->viewport()->update();
  }
}

// ---- input

QPoint Grid::TrackMouse(const QPoint& gridPos) {
  // Converts to the table viewport's coordinates. A negative y lies above the viewport, over the
  // header, so it counts as row 0. columnAt and rowAt give -1 past the last column or row.
  // Example: x = 48 px at 96 dpi gives 720 twips.
  const QPoint vp = gridPos - table_->viewport()->mapTo(this, QPoint(0, 0));
  mouseCol_ = table_->columnAt(vp.x());
  mouseRow_ = vp.y() < 0 ? 0 : table_->rowAt(vp.y());
  const double dpi = Dpi();
  return QPoint(layout::PixelsToTwips(gridPos.x(), dpi), layout::PixelsToTwips(gridPos.y(), dpi));
}

void Grid::RouteMouse(QWidget* source, QMouseEvent* event, bool onCells) {
  const QPoint tw = TrackMouse(source->mapTo(this, event->position().toPoint()));
  const int shift = layout::ShiftState(event->modifiers());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // Marks that a press arrived here, so the matching left release counts as a click.
      pressedHere_ = true;
      // A left press on an entry cell makes it current, and one on a row number
      // makes its row current (a double click there acts on the current row).
      // A right press on an entry cell makes it current too. The header row and
      // other presses leave the current cell to the program.
      if (onCells && event->button() == Qt::LeftButton && mouseRow_ >= 1) {
        if (mouseCol_ >= 1) {
          // The table's own press handling makes the entry cell under the pointer current.
          table_->BasePress(event);
        } else if (mouseCol_ == 0) {
          SetCurrentCell(mouseRow_, 0);
        }
      } else if (onCells && event->button() == Qt::RightButton && mouseRow_ >= 1 && mouseCol_ >= 1) {
        // The menu it opens acts on the current cell: the entry pointed at.
        SetCurrentCell(mouseRow_, mouseCol_);
      }
      // Emitted after the current cell moved, so LeaveCell/EnterCell have already fired and
      // MouseDown's receivers see the new current cell.
      emit MouseDown(ButtonBits(event->button()), shift, tw.x(), tw.y());
      break;
    case QEvent::MouseMove:
      emit MouseMove(ButtonBits(event->buttons()), shift, tw.x(), tw.y());
      break;
    case QEvent::MouseButtonRelease: {
      // Only a left release following a press routed here is a click. Clearing the flag keeps a
      // later stray release from counting.
      const bool click = pressedHere_ && event->button() == Qt::LeftButton;
      pressedHere_ = false;
      emit MouseUp(ButtonBits(event->button()), shift, tw.x(), tw.y());
      if (click) emit Click();
      break;
    }
    case QEvent::MouseButtonDblClick:
      // The first press already moved the current cell; a double click is no press.
      pressedHere_ = true;
      emit DblClick();
      break;
    default:
      break;
  }
}

void Grid::keyPressEvent(QKeyEvent* event) {
  // KeyDown is emitted before the table acts on the key, so receivers still see the old current
  // cell.
  emit KeyDown(event->key(), layout::ShiftState(event->modifiers()));
  // A linear index of the current cell: (4,2) gives 14. It is compared after the key to tell
  // whether the cell moved, and a move into row 0 is not scrolled to.
  const int before = table_->currentRow() * 3 + table_->currentColumn();
  table_->BaseKey(event);
  // The user's own moves keep the current cell in view.
  const QModelIndex now = table_->currentIndex();
  if (now.isValid() && now.row() * 3 + now.column() != before && now.row() > 0) table_->scrollTo(now);
}

void Grid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  emit GotFocus();
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* header = table_->horizontalHeader();
  if (watched != header && watched != header->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      RouteMouse(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event), false);
      // Returning true keeps QHeaderView from handling these events itself. onCells false means no
      // press over the header moves the current cell.
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace tess
