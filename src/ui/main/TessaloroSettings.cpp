// The main window's load and unload, its default geometry and the outer
// geometry in twips: what the window keeps in the settings file.

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <cmath>
#include <optional>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "settings/Appearance.h"
#include "settings/IniStore.h"
#include "settings/Settings.h"
#include "ui/main/Colours.h"
#include "ui/main/Grid.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MainState.h"
#include "ui/main/Tessaloro.h"

namespace tess {

using layout::Rect;

namespace {

// A stored geometry is never allowed to give a window smaller than this (twips),
// nor one that cannot be reached on any screen.
constexpr int32_t kMinOuterWidth = 2700, kMinOuterHeight = 1800;
constexpr int kReachablePx = 100;  // how much of the width must stay on a screen

bool Present(const IniStore& ini, const QString& section, const QString& key) {
  return !ini.GetIniValue(section, key).isEmpty();
}

bool UsableShare(float rapp) { return rapp >= 0.0f && rapp < 1.0f; }

// A stored decimal: nullopt when absent, 0 when present but not a number.
std::optional<float> PresentDecimal(const IniStore& ini, const QString& section, const QString& key) {
  QString text = ini.GetIniValue(section, key);
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const float v = ParseDecimal(text, &ok);
  return ok ? v : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- load

void Tessaloro::Load() {
  const MainState& m = app_.Main();
  IniStore ini(app_.SettingsPath());
  static_cast<void>(ini.LoadIni());  // unreadable: the defaults, logged
  // The design colours are the defaults.
  Appearance design;
  design.NormForeColor = syscolour::kButtonText;
  design.NormBackColor = syscolour::kScrollBar;
  design.EdForeColor = syscolour::kWindowText;
  design.EdBackColor = syscolour::kWindow;
  design.Col1ForeColor = design.Col2ForeColor = grid_->ForeColor();
  design.Col1BackColor = design.Col2BackColor = grid_->BackColor();
  design.Col1ForeColorSel = design.Col2ForeColorSel = grid_->ForeColorSel();
  design.Col1BackColorSel = design.Col2BackColorSel = grid_->BackColorSel();
  app_.SetColours(design);
  // Characters per cell. Absent keeps the present value (none yet at the first load); outside the range gives the fallback.
  int32_t rowChars = m.RowChars;
  if (auto v = ReadWhole(ini, ini::kGenerali, ini::kCaratteriPerRiga)) rowChars = *v;
  app_.SetRowChars(KeyRange(ini::kGenerali, ini::kCaratteriPerRiga).Clamp(rowChars));
  LoadAppearance(ini);
  ShowListMode(m.ListMode);
  LoadGeometry(ini);
  // The number column fits the grid's font.
  grid_->SetColWidth(0, layout::Column0Width(grid_->font().pointSizeF()));
  // The frame around the grid takes the selection's background.
  QPalette p3 = frame3_->palette();
  p3.setColor(QPalette::Window, ColourToQColor(grid_->BackColorSel()));
  frame3_->setPalette(p3);
  // The status bar's height in twips.
  statusHeight_ = 360;
  PlaceStatusBar();
  // The edit-mode label in the edit colours.
  QPalette pl = label1_->palette();
  pl.setColor(QPalette::Window, ColourToQColor(m.EdBackColor));
  pl.setColor(QPalette::WindowText, ColourToQColor(m.EdForeColor));
  label1_->setPalette(pl);
  // The minimise button at rest.
  ShowMinBttnPicture(0);
  // Puts the text into Text1 through the application's capture host
  static_cast<void>(app_.CaptureClipText());  // retried at the next change
  // Numbers and both lists into the grid.
  NumberGrid();
  FillMarsColumn();
  FillClipColumn();
  ApplyOnTop();
  // The status bar's resting hint.
  ShowHint(0);
  app_.MainWindowLoaded();
}

void Tessaloro::NumberGrid() {
  const int memo = app_.History().MemoCount;
  for (int r = 1; r <= memo; ++r) grid_->SetTextMatrix(r, 0, QString::number(r) + QLatin1Char(' '));
  grid_->SetTextMatrix(0, 1, QStringLiteral("Clipboard"));
  grid_->SetTextMatrix(0, 2, QStringLiteral("Marsupio"));
  grid_->SetFixedAlignment(1, Qt::AlignCenter);
  grid_->SetFixedAlignment(2, Qt::AlignCenter);
}

void Tessaloro::RelayoutGrid() {
  grid_->SetRows(app_.History().MemoCount + 1);
  // Rows added take the columns' fonts, not the grid's base font.
  ApplyAppearance(CurrentAppearance());
  grid_->SetColWidth(0, layout::Column0Width(grid_->Font().pointSizeF()));
  NumberGrid();
  LayoutMainWindow();
}

void Tessaloro::LoadAppearance(const IniStore& ini) {
  // The grid's rows first, so that the column fonts reach every row.
  grid_->SetRows(app_.History().MemoCount + 1);
  // The stored look over the design look.
  ApplyAppearance(ReadAppearance(ini, CurrentAppearance()));
}

Appearance Tessaloro::CurrentAppearance() const {
  const MainState& m = app_.Main();
  Appearance a;
  CopyColours(m, a);
  a.text1Font = ToStoredFont(text1_->font());
  // A font size field holds four decimals.
  a.text1Font.size = static_cast<float>(std::round(double(a.text1Font.size) * 10000.0) / 10000.0);
  a.RowHeightMin = grid_->RowHeightMin();
  a.gridFont = ToStoredFont(grid_->Font());
  a.gridFont.size = static_cast<float>(std::round(double(a.gridFont.size) * 10000.0) / 10000.0);
  a.BackColorFixed = grid_->BackColorFixed();
  a.ForeColorFixed = grid_->ForeColorFixed();
  // One cell stands for its column.
  a.col1Font = ToStoredFont(grid_->CellFont(1, 1));
  a.col2Font = ToStoredFont(grid_->CellFont(1, 2));
  return a;
}

void Tessaloro::ApplyAppearance(const Appearance& a) {
  const MainState& m = app_.Main();
  text1_->setFont(ToQFont(a.text1Font, text1_->font()));
  app_.SetColours(a);
  grid_->SetRowHeightMin(a.RowHeightMin);
  grid_->SetFont(ToQFont(a.gridFont, grid_->Font()));
  grid_->SetForeColorFixed(a.ForeColorFixed);
  grid_->SetBackColorFixed(a.BackColorFixed);
  const QFont base = grid_->Font();
  const QFont c1 = ToQFont(a.col1Font, base), c2 = ToQFont(a.col2Font, base);
  for (int r = 0; r < grid_->Rows(); ++r) {
    grid_->SetCellFont(r, 1, c1);
    grid_->SetCellFont(r, 2, c2);
  }
  // Text1 in the colours of its present mode; the "MODO EDIT" label always in the editor's.
  if (m.EditMode) {
    SetText1Colours(m.EdForeColor, m.EdBackColor);
  } else {
    SetText1Colours(m.NormForeColor, m.NormBackColor);
  }
  QPalette pl = label1_->palette();
  pl.setColor(QPalette::Window, ColourToQColor(m.EdBackColor));
  pl.setColor(QPalette::WindowText, ColourToQColor(m.EdForeColor));
  label1_->setPalette(pl);
}

void Tessaloro::LoadGeometry(const IniStore& ini) {
  const MainState& m = app_.Main();
  // The saved geometry, share and always-on-top.
  const QString keys[4] = {ini::kLeft, ini::kTop, ini::kWidth, ini::kHeight};
  int32_t values[4] = {0, 0, 0, 0};
  bool allPresent = true;
  for (int i = 0; i < 4; ++i) {
    // Written from single-precision numbers; a text that does not convert counts as 0.
    if (const auto v = PresentDecimal(ini, ini::kWindow, keys[i])) {
      values[i] = layout::RoundHalfEven(*v);
    } else {
      allPresent = false;
    }
  }
  // The share is a fraction of the window. A stored share outside 0..1 would push
  // the grid out of the window under the text box, so it counts as absent.
  if (const auto rapp = PresentDecimal(ini, ini::kWindow, ini::kRapp); rapp && UsableShare(*rapp)) app_.SetShare(*rapp);
  if (auto on = ReadBool(ini, ini::kWindow, ini::kPrimoPiano)) menu_->MnuOnTop->setChecked(*on);
  if (allPresent) SetOuterGeometryTwips(values[0], values[1], values[2], values[3]);

  // The default place, where one is saved; else the window's present place.
  const Rect now = OuterGeometryTwips();
  const auto whole = [&ini](const QString& key, int32_t& target, int32_t fallback) {
    if (!Present(ini, ini::kWindowPredefinita, key)) {
      target = fallback;
    } else if (auto v = ReadWhole(ini, ini::kWindowPredefinita, key)) {
      target = *v;
    }
  };
  // A value present but not a whole number keeps the one held.
  Rect place{m.DefaultLeft, m.DefaultTop, m.DefaultWidth, m.DefaultHeight};
  whole(ini::kDefaultLeft, place.left, now.left);
  whole(ini::kDefaultTop, place.top, now.top);
  whole(ini::kDefaultWidth, place.width, now.width);
  whole(ini::kDefaultHeight, place.height, now.height);
  QString defaultRapp = ini.GetIniValue(ini::kWindowPredefinita, ini::kDefaultRapp);
  bool defaultRappOk = false;
  const float parsedDefaultRapp = ParseDecimal(defaultRapp, &defaultRappOk);
  app_.SetDefaultPlace(place, defaultRappOk && UsableShare(parsedDefaultRapp) ? parsedDefaultRapp : m.Rapp);
  if (auto en = ReadBool(ini, ini::kWindowPredefinita, ini::kDefaultEnabled)) {
    menu_->MnuSalvaDefaultPos->setEnabled(*en);
  }
}

// ---------------------------------------------------------------- unload

void Tessaloro::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  // A drag in the window ends with it.
  drag_.End();
  app_.MainWindowUnloading();
  const MainState& m = app_.Main();
  app_.SetTrayOpenItems(true, false);
  // The normal geometry is saved, also for a minimised or maximised window
  NoteFrameMargins();
  const Rect g = OuterGeometryTwips(true);
  // Section "Window" keeps the window for its next load.
  IniStore ini(app_.SettingsPath());
  static_cast<void>(ini.LoadIni());  // unreadable: the defaults, logged
  ini.SetIniValue(ini::kWindow, ini::kLeft, DecimalText(float(g.left)));
  ini.SetIniValue(ini::kWindow, ini::kTop, DecimalText(float(g.top)));
  ini.SetIniValue(ini::kWindow, ini::kWidth, DecimalText(float(g.width)));
  ini.SetIniValue(ini::kWindow, ini::kHeight, DecimalText(float(g.height)));
  ini.SetIniValue(ini::kWindow, ini::kRapp, DecimalText(m.Rapp));
  ini.SetIniValue(ini::kWindow, ini::kPrimoPiano, BoolText(menu_->MnuOnTop->isChecked()));
  ini.SetIniValue(ini::kWindow, ini::kModo, WholeText(m.ListMode));
  static_cast<void>(ini.SaveIni());  // a failed write is logged; the window goes on
  hide();
  app_.MainWindowUnloaded();
  deleteLater();
}

void Tessaloro::closeEvent(QCloseEvent* event) {
  Unload();
  event->accept();
}

// ---------------------------------------------------------------- default geometry

void Tessaloro::SaveDefaultPos() {
  const MainState& m = app_.Main();
  IniStore ini(app_.SettingsPath());
  static_cast<void>(ini.LoadIni());  // unreadable: the defaults, logged
  app_.SetDefaultPlace(OuterGeometryTwips(), m.Rapp);
  menu_->MnuSalvaDefaultPos->setEnabled(false);
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultLeft, WholeText(m.DefaultLeft));
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultTop, WholeText(m.DefaultTop));
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultWidth, WholeText(m.DefaultWidth));
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultHeight, WholeText(m.DefaultHeight));
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultRapp, DecimalText(m.DefaultRapp));
  ini.SetIniValue(ini::kWindowPredefinita, ini::kDefaultEnabled, BoolText(menu_->MnuSalvaDefaultPos->isEnabled()));
  static_cast<void>(ini.SaveIni());  // a failed write is logged; the window goes on
}

void Tessaloro::GoToDefaultPos() {
  const MainState& m = app_.Main();
  if (isMinimized() || isMaximized()) showNormal();
  app_.SetShare(m.DefaultRapp);
  // A pass 20 twips short makes sure the window is laid out again with the restored share.
  SetOuterGeometryTwips(m.DefaultLeft, m.DefaultTop, m.DefaultWidth, m.DefaultHeight - 20);
  QCoreApplication::processEvents();
  SetOuterGeometryTwips(m.DefaultLeft, m.DefaultTop, m.DefaultWidth, m.DefaultHeight);
  LayoutMainWindow();
}

void Tessaloro::UpdateSaveDefaultItem() {
  const MainState& m = app_.Main();
  const Rect g = OuterGeometryTwips();
  const bool differs = float(g.left) != float(m.DefaultLeft) || float(g.top) != float(m.DefaultTop) ||
                       float(g.width) != float(m.DefaultWidth) ||
                       float(g.height) != float(m.DefaultHeight) || m.Rapp != m.DefaultRapp;
  menu_->MnuSalvaDefaultPos->setEnabled(differs);
}

// ---------------------------------------------------------------- window geometry

QMargins Tessaloro::FrameMargins() const {
  const MainState& m = app_.Main();
  return QMargins(m.FrameLeft, m.FrameTop, m.FrameRight, m.FrameBottom);
}

void Tessaloro::NoteFrameMargins() {
  // A maximised frame may lose its borders: only a normal window tells the frame.
  if (!isVisible() || isMinimized() || isMaximized()) return;
  const QRect f = frameGeometry(), g = geometry();
  if (f == g) return;  // the window manager has not framed it (yet)
  app_.SetFrameMargins(QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()));
}

Rect Tessaloro::OuterGeometryTwips(bool normalState) const {
  QRect outer;
  if (normalState && (isMinimized() || isMaximized())) {
    // The geometry the window returns to: what is saved at unload.
    outer = normalGeometry().marginsAdded(FrameMargins());
  } else if (isVisible() && frameGeometry() != geometry()) {
    outer = frameGeometry();
  } else {
    // Not framed (yet): pos() is where the frame goes.
    outer = QRect(pos(), size().grownBy(FrameMargins()));
  }
  const double dpi = Dpi();
  return Rect{layout::PixelsToTwips(outer.x(), dpi), layout::PixelsToTwips(outer.y(), dpi),
              layout::PixelsToTwips(outer.width(), dpi), layout::PixelsToTwips(outer.height(), dpi)};
}

void Tessaloro::SetOuterGeometryTwips(int32_t left, int32_t top, int32_t width, int32_t height) {
  // A stored geometry may come from another screen set-up or a damaged file:
  // keep the window big enough to use and its title bar on a screen.
  width = std::max(width, kMinOuterWidth);
  height = std::max(height, kMinOuterHeight);
  QRect r(Px(left), Px(top), Px(width), Px(height));
  QScreen* best = nullptr;
  int bestArea = -1;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect i = s->availableGeometry().intersected(r);
    const int area = i.isValid() ? i.width() * i.height() : 0;
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  if (bestArea <= 0 && QGuiApplication::primaryScreen()) best = QGuiApplication::primaryScreen();
  if (best) {
    const QRect a = best->availableGeometry();
    r.setWidth(std::min(r.width(), a.width()));
    r.setHeight(std::min(r.height(), a.height()));
    const int reach = std::min(kReachablePx, r.width());
    r.moveLeft(std::clamp(r.left(), a.left() - r.width() + reach, a.right() + 1 - reach));
    r.moveTop(std::clamp(r.top(), a.top(), std::max(a.top(), a.bottom() + 1 - 30)));
  }
  NoteFrameMargins();
  const QMargins fm = FrameMargins();
  move(r.topLeft());
  resize(std::max(1, r.width() - fm.left() - fm.right()), std::max(1, r.height() - fm.top() - fm.bottom()));
  // Before the window manager has framed the window its frame is unknown: finish
  // the size once it is.
  if (fm.isNull()) {
    pendingOuter_ = r;
  } else {
    pendingOuter_.reset();
  }
  // A hidden window gets its resize event only when shown; lay it out now so
  // that its controls match its size meanwhile.
  if (!isVisible()) LayoutMainWindow();
}

void Tessaloro::ApplyPendingOuterSize() {
  if (!pendingOuter_ || !isVisible() || frameGeometry() == geometry()) return;
  NoteFrameMargins();
  const QRect r = *pendingOuter_;
  pendingOuter_.reset();
  const QMargins fm = FrameMargins();
  resize(std::max(1, r.width() - fm.left() - fm.right()), std::max(1, r.height() - fm.top() - fm.bottom()));
}

void Tessaloro::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  ApplyPendingOuterSize();
  NoteFrameMargins();
}

void Tessaloro::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowPendingText1();
  LayoutMainWindow();
  ApplyPendingOuterSize();
}

void Tessaloro::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyPendingOuterSize();
  LayoutMainWindow();
}

}  // namespace tess
