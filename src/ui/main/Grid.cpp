#include "ui/main/Grid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "ui/main/Colours.h"
#include "ui/main/Layout.h"

namespace tess {

namespace {

constexpr int kBackRole = Qt::UserRole + 1;  // the cell's own background, stored form
constexpr int kForeRole = Qt::UserRole + 2;  // the cell's own text colour, stored form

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
  explicit CellDelegate(Grid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    grid_->PaintCell(painter, option.rect, index.row(), index.column());
  }

 private:
  Grid* grid_;
};

// Shows row 0 of the grid in place of a header, so it stays in view.
class FixedRowHeader : public QHeaderView {
 public:
  explicit FixedRowHeader(Grid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    setSectionsClickable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setMouseTracking(true);
  }
  QSize sizeHint() const override {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(height_);
    return s;
  }
  void SetRowHeight(int px) {
    height_ = px;
    updateGeometry();
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    grid_->PaintCell(painter, rect, 0, logicalIndex);
  }
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(viewport());
      p.fillRect(viewport()->rect(), ColourToQColor(grid_->BackColorBkg()));
    }
    QHeaderView::paintEvent(event);
  }

 private:
  Grid* grid_;
  int height_ = 20;
};

}  // namespace

Grid::Grid(QWidget* parent)
    : QTableWidget(parent),
      foreColor_(syscolour::kButtonText),
      backColor_(syscolour::kScrollBar),
      foreColorSel_(syscolour::kHighlightText),
      backColorSel_(syscolour::kHighlight),
      foreColorFixed_(syscolour::kMenuText),
      backColorFixed_(syscolour::kButtonShadow),
      backColorBkg_(syscolour::kMenu),
      gridColor_(syscolour::kButtonShadow),
      gridColorFixed_(syscolour::kButtonShadow) {
  auto* header = new FixedRowHeader(this);
  setHorizontalHeader(header);
  header->installEventFilter(this);
  header->viewport()->installEventFilter(this);
  verticalHeader()->hide();
  setItemDelegate(new CellDelegate(this));
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setMouseTracking(true);
  // Moving the current cell does not scroll: the program scrolls on purpose
  // (ScrollToCurrentRow) and a column fill moves through every row.
  setAutoScroll(false);
  setColumnCount(3);
  SetRows(31);
  ApplyColWidths();
  ApplyBackground();
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int col, int prevRow, int prevCol) {
            if (prevRow >= 0 && prevCol >= 0) emit LeaveCell(prevRow, prevCol);
            if (row >= 0 && col >= 0) emit EnterCell(row, col);
          });
  setCurrentCell(1, 1);
}

Grid::~Grid() = default;

double Grid::Dpi() const { return logicalDpiY() > 0 ? logicalDpiY() : 96.0; }

// ---- cells

void Grid::EnsureItems(int fromRow) {
  for (int r = fromRow; r < rowCount(); ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!item(r, c)) {
        auto* it = new QTableWidgetItem();
        it->setFlags(Qt::ItemIsEnabled);
        setItem(r, c, it);
      }
    }
  }
}

QTableWidgetItem* Grid::Cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= 3) return nullptr;
  return item(row, col);
}

void Grid::SetRows(int rows) {
  if (rows < 1) return;
  const int old = rowCount();
  setRowCount(rows);
  EnsureItems(old);
  setRowHidden(0, true);  // drawn by the header instead
  ApplyRowHeights();
}

QString Grid::TextMatrix(int row, int col) const {
  const QTableWidgetItem* it = Cell(row, col);
  return it ? it->text() : QString();
}

void Grid::SetTextMatrix(int row, int col, const QString& text) {
  if (QTableWidgetItem* it = Cell(row, col)) {
    it->setText(text);
    if (row == 0) horizontalHeader()->viewport()->update();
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
    if (row == 0) horizontalHeader()->viewport()->update();
  }
}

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

void Grid::SetCellBackColor(int row, int col, int32_t colour) {
  if (QTableWidgetItem* it = Cell(row, col)) it->setData(kBackRole, colour);
}

void Grid::SetCellForeColor(int row, int col, int32_t colour) {
  if (QTableWidgetItem* it = Cell(row, col)) it->setData(kForeRole, colour);
}

void Grid::SetFixedAlignment(int col, Qt::Alignment alignment) {
  if (col < 0 || col >= 3) return;
  fixedAlign_[col] = alignment;
  horizontalHeader()->viewport()->update();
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
  const QRect textRect = rect.adjusted(2, 0, -2, 0);
  painter->setClipRect(rect);
  // One line per entry: line breaks inside a cell text show as spaces.
  painter->drawText(textRect, int(align) | Qt::TextSingleLine, TextMatrix(row, col));
  painter->setPen(ColourToQColor(fixed ? gridColorFixed_ : gridColor_));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->restore();
}

// ---- current cell

int Grid::Row() const { return currentRow() < 0 ? 0 : currentRow(); }
int Grid::Col() const { return currentColumn() < 0 ? 0 : currentColumn(); }

void Grid::SetRow(int row) { SetCurrentCell(row, Col()); }
void Grid::SetCol(int col) { SetCurrentCell(Row(), col); }

void Grid::SetCurrentCell(int row, int col) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= 3) return;
  setCurrentCell(row, col, QItemSelectionModel::NoUpdate);
}

void Grid::SetCurrentCellText(const QString& text) { SetTextMatrix(Row(), Col(), text); }

QModelIndex Grid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // The user's keys never move the current cell into the fixed column.
  const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
  if (next.isValid() && next.column() == 0 && currentColumn() != 0) return currentIndex();
  return next;
}

// ---- geometry

int Grid::RowHeightPx() const {
  const int minPx = layout::TwipsToPixels(rowHeightMin_, Dpi());
  return std::max(minPx, fontMetrics().height() + 2);
}

void Grid::ApplyRowHeights() {
  const int px = RowHeightPx();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(px);
  for (int r = 0; r < rowCount(); ++r) setRowHeight(r, px);
  static_cast<FixedRowHeader*>(horizontalHeader())->SetRowHeight(px);
  updateGeometries();
}

void Grid::ApplyColWidths() {
  horizontalHeader()->setMinimumSectionSize(0);
  for (int c = 0; c < 3; ++c) setColumnWidth(c, layout::TwipsToPixels(colWidthTw_[c], Dpi()));
}

void Grid::ApplyBackground() {
  QPalette p = palette();
  p.setColor(QPalette::Base, ColourToQColor(backColorBkg_));
  setPalette(p);
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

int Grid::TopRow() const { return verticalScrollBar()->value() + 1; }

void Grid::SetTopRow(int row) {
  // Row 0 is out of the scrolling area, so scroll position v shows row v + 1 on top.
  updateGeometries();
  verticalScrollBar()->setValue(row - 1);
}

int Grid::ColWidth(int col) const { return (col >= 0 && col < 3) ? colWidthTw_[col] : 0; }

void Grid::SetColWidth(int col, int twips) {
  if (col < 0 || col >= 3 || twips < 0) return;
  colWidthTw_[col] = twips;
  setColumnWidth(col, layout::TwipsToPixels(twips, Dpi()));
}

int Grid::RowHeight(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return layout::PixelsToTwips(RowHeightPx(), Dpi());
}

void Grid::SetRowHeightMin(int twips) {
  if (twips < 0) return;
  rowHeightMin_ = twips;
  ApplyRowHeights();
}

int Grid::HeightTwips() const { return layout::PixelsToTwips(height(), Dpi()); }

// ---- colours

void Grid::SetForeColor(int32_t c) { foreColor_ = c; viewport()->update(); }
void Grid::SetBackColor(int32_t c) { backColor_ = c; viewport()->update(); }
void Grid::SetForeColorFixed(int32_t c) {
  foreColorFixed_ = c;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}
void Grid::SetBackColorFixed(int32_t c) {
  backColorFixed_ = c;
  viewport()->update();
  horizontalHeader()->viewport()->update();
}
void Grid::SetBackColorBkg(int32_t c) {
  backColorBkg_ = c;
  ApplyBackground();
}

void Grid::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) ApplyRowHeights();
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    viewport()->update();
  }
}

// ---- input

QPoint Grid::TrackMouse(const QPoint& gridPos) {
  const QPoint vp = gridPos - viewport()->geometry().topLeft();
  mouseCol_ = columnAt(vp.x());
  mouseRow_ = vp.y() < 0 ? 0 : rowAt(vp.y());
  const double dpi = Dpi();
  return QPoint(layout::PixelsToTwips(gridPos.x(), dpi), layout::PixelsToTwips(gridPos.y(), dpi));
}

void Grid::PressAt(const QPoint& gridPos, QMouseEvent* event, bool callBase) {
  const QPoint tw = TrackMouse(gridPos);
  pressedHere_ = true;
  // A left press on an entry cell makes it current, and one on a row number makes
  // its row current (a double click there acts on the current row). The header row
  // and other buttons leave the current cell to the program.
  if (callBase && event->button() == Qt::LeftButton && mouseRow_ >= 1) {
    if (mouseCol_ >= 1) {
      QTableWidget::mousePressEvent(event);
    } else if (mouseCol_ == 0) {
      SetCurrentCell(mouseRow_, 0);
    }
  }
  emit MouseDown(ButtonBits(event->button()), layout::ShiftState(event->modifiers()), tw.x(), tw.y());
}

void Grid::mousePressEvent(QMouseEvent* event) {
  PressAt(viewport()->mapTo(this, event->position().toPoint()), event, true);
}

void Grid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint tw = TrackMouse(viewport()->mapTo(this, event->position().toPoint()));
  emit MouseMove(ButtonBits(event->buttons()), layout::ShiftState(event->modifiers()), tw.x(), tw.y());
}

void Grid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint tw = TrackMouse(viewport()->mapTo(this, event->position().toPoint()));
  const bool click = pressedHere_ && event->button() == Qt::LeftButton;
  pressedHere_ = false;
  emit MouseUp(ButtonBits(event->button()), layout::ShiftState(event->modifiers()), tw.x(), tw.y());
  if (click) emit Click();
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first press already moved the current cell; a double click is no press.
  TrackMouse(viewport()->mapTo(this, event->position().toPoint()));
  pressedHere_ = true;
  emit DblClick();
}

void Grid::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event->key(), layout::ShiftState(event->modifiers()));
  const QModelIndex before = currentIndex();
  QTableWidget::keyPressEvent(event);
  // The user's own moves keep the current cell in view.
  if (currentIndex() != before && currentIndex().isValid() && currentRow() > 0) scrollTo(currentIndex());
}

void Grid::focusInEvent(QFocusEvent* event) {
  QTableWidget::focusInEvent(event);
  emit GotFocus();
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
  QHeaderView* header = horizontalHeader();
  if (watched != header && watched != header->viewport()) return QTableWidget::eventFilter(watched, event);
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      PressAt(w->mapTo(this, me->position().toPoint()), me, false);
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint tw = TrackMouse(w->mapTo(this, me->position().toPoint()));
      emit MouseMove(ButtonBits(me->buttons()), layout::ShiftState(me->modifiers()), tw.x(), tw.y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint tw = TrackMouse(w->mapTo(this, me->position().toPoint()));
      const bool click = pressedHere_ && me->button() == Qt::LeftButton;
      pressedHere_ = false;
      emit MouseUp(ButtonBits(me->button()), layout::ShiftState(me->modifiers()), tw.x(), tw.y());
      if (click) emit Click();
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(event);
      TrackMouse(w->mapTo(this, me->position().toPoint()));
      pressedHere_ = true;
      emit DblClick();
      return true;
    }
    default:
      return QTableWidget::eventFilter(watched, event);
  }
}

}  // namespace tess
