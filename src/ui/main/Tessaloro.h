#pragma once
// The main window "Tessaloro": Text1 above the three-column grid, the status bar
// with the button strip, the popup menu MnuTessaloro. Created hidden by the
// application object on first use; its constructor runs the load sequence.
// Closing it with its close box unloads it (the object is deleted).

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "history/ColumnFill.h"
#include "ui/main/ButtonStrip.h"
#include "ui/main/EntryDrag.h"
#include "ui/main/ItemView.h"
#include "ui/main/Layout.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainView.h"
#include "settings/Appearance.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;

namespace tess {

class Grid;
class IniStore;
class MainMenu;
struct ClipCache;

class Tessaloro : public QWidget, public StripHost, public MainView, public ItemView {
  Q_OBJECT
 public:
  explicit Tessaloro(MainHost& app);
  ~Tessaloro() override;

  // Runs the load sequence (settings, colours, fonts, layout, geometry, capture,
  // numbers, headers, fills, on-top, status caption, MainShown). Called once by
  // App::MainWindow() right after construction, with the window registered.
  void Load();
  // The unload steps: save section "Window", then App::MainWindowUnloaded().
  // Runs from the close box and from QuitApp.
  void Unload();

  // ---- what the watcher, the capture and the tray drive
  void SetText1(const QString& text) override;  // runs Text1's change handler
  void ShowMinBttnPicture(int index);     // shows ImgMinBttn(index) without hiding others
  void AnimateMinBttn(int frame);         // shows eyes picture frame 0..3, hides the other three
  void ShowCaptureFlash();                // pictures 4 and 6
  void ResetButtonStrip() override;
  void FillClipColumn() override { FillClipColumn(nullptr); }
  // known: what a running capture has just learnt of the files.
  void FillClipColumn(const ClipCache* known);
  void FillMarsColumn() override;
  void ScrollToCurrentRow() override;
  void GoToDefaultPos() override;
  // Focus moves made by the program: the focus rules run as for the user's own.
  void FocusGrid() override;
  void FocusText1() override;

  // ---- list modes and layout
  void ShowClipList();
  void ShowMarsList();
  void ShowBothLists();
  void ShowListMode(int mode) override;
  void MinimiseToTray() override;  // the minimise button: HideMainWindow
  void LayoutMainWindow();

  // ---- always-on-top and the default geometry
  void ToggleOnTop() override;
  void ApplyOnTop();
  bool OnTopChecked() const override;
  int CurrentListMode() const override;
  void SaveDefaultPos();
  void UpdateSaveDefaultItem();

  // ---- status bar
  void ShowHint(int index) override;  // panel 2 := Hints(index)
  void SetStatusText(const QString& text) override;
  QString StatusText() const;
  void SetStatusBold(bool bold) override;
  bool StatusBold() const;

  // ---- the popup menu for a grid column (0, 1 or 2), at the pointer
  void PopupMenuForColumn(int col) override;
  // Tests replace the modal popup; the default runs QMenu::exec at the pointer.
  void SetMenuPopper(std::function<void(QMenu*)> popper) { menuPopper_ = std::move(popper); }
  void AddItemCommands(const QList<QAction*>& pasting, const QList<QAction*>& deleting,
                       std::function<void(int col)> opening) override;

  // ---- the look as one value (section "Aspetto"): the load, the options
  // dialog's live preview and its "Annulla" go through these. Applying does not
  // refill the list columns; the caller does when the texts are to follow.
  Appearance CurrentAppearance() const override;
  void ApplyAppearance(const Appearance& look) override;
  // The grid laid out again for the present history length, as the load does:
  // rows, the number column's width, the numbers and the headings.
  void RelayoutGrid() override;
  void SetRowHeightMin(int twips) override;
  void RepaintGrid() override;
  QFont Text1Font() const override;
  QFont GridFont() const override;
  QFont ColumnFont(int col) const override;
  QScreen* Screen() const override { return screen(); }

  // ---- colours of Text1 (edit mode switches them)
  void SetText1Colours(int32_t fore, int32_t back) override;
  void ShowEditModeLabel(bool shown) override;

  // ---- geometry of the whole window, twips
  // The outer frame as it is now, or with normalState the geometry a minimised or
  // maximised window returns to.
  layout::Rect OuterGeometryTwips(bool normalState = false) const override;
  void SetOuterGeometryTwips(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t InnerWidthTwips() const;
  int32_t InnerHeightTwips() const;
  const layout::MainLayout& CurrentLayout() const { return layout_; }

  // ---- what the item actions work on (see ItemView)
  QWidget* Widget() override { return this; }
  QPlainTextEdit* Text1() override {
    ShowPendingText1();
    return text1_;
  }
  Grid* MSFlexGrid1() const override { return grid_; }
  EntryDrag& Drag() override { return drag_; }
  void ShowDropBar(int top, int height) override;
  void HideDropBar() override;
  const ButtonStrip& Strip() const override { return *strip_; }

  // For tests only: the controls and the menu, which the program reaches through
  // the operations above.
  struct Parts {
    QFrame* Frame1;
    QFrame* Frame2;
    QFrame* Frame3;
    QLabel* Label1;
    QWidget* StatusBar1;
    ButtonStrip* FramBttn;
    const MainMenu* Menu;
  };
  Parts PartsForTest() const { return {frame1_, frame2_, frame3_, label1_, statusBar_, strip_, menu_.get()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void LoadAppearance(const IniStore& ini);
  void LoadGeometry(const IniStore& ini);
  void NumberGrid();
  void PlaceControl(QWidget* w, const layout::Rect& r);
  void PlaceStatusBar();
  void SetListModeChecks(int mode);
  void OnText1Change();
  void ShowPendingText1();
  void PaintEntryCell(int row, int col, bool current);
  void OnLeaveCell(int row, int col);
  void OnEnterCell(int row, int col);
  void OnGridMouseDown(int button, int shift, int x, int y);
  void RunKeyAction(layout::KeyAction action);
  void StatusMouseMove();
  void ShowSplitterBar(int32_t y);
  double Dpi() const;
  int32_t Tw(int px) const;
  int Px(double twips) const;
  QMargins FrameMargins() const;
  void NoteFrameMargins();
  void ApplyPendingOuterSize();

  // The grid as the column fills write it: texts in place, and the look the
  // current cell's enter and leave rules give a cell.
  class GridColumns;
  friend class GridColumns;

  MainHost& app_;
  std::unique_ptr<GridColumns> columns_;
  // What each list column shows, so that a fill reads only the rows whose files changed.
  ColumnMemo clipMemo_;
  ColumnMemo marsMemo_;
  QPlainTextEdit* text1_ = nullptr;
  void MoveFocus(QWidget* target);
  // A text set into Text1 while the window is hidden waits here until the window
  // is shown or Text1 is asked for: nobody sees it before, and laying out every
  // captured text in a hidden window was most of a capture's own work. Its change
  // handler has run when the text was set, as it would have.
  std::optional<QString> pendingText1_;
  bool showingPendingText1_ = false;
  Grid* grid_ = nullptr;
  QWidget* statusBar_ = nullptr;
  QLabel* panel1_ = nullptr;
  QLabel* panel2_ = nullptr;
  ButtonStrip* strip_ = nullptr;
  QFrame* frame1_ = nullptr;
  QFrame* frame2_ = nullptr;
  QFrame* frame3_ = nullptr;
  QLabel* label1_ = nullptr;
  std::unique_ptr<MainMenu> menu_;
  std::function<void(QMenu*)> menuPopper_;
  std::function<void(int col)> menuOpening_;  // the item actions' part of opening the menu

  layout::MainLayout layout_;
  int32_t statusHeight_ = 405;      // twips; 360 once loaded
  bool windowPointerHot_ = false;   // the first drag gives the window the highlighted picture
  bool surfacePressed_ = false;     // a press on the window surface holds the mouse
  bool unloaded_ = false;
  EntryDrag drag_;
  std::optional<QRect> pendingOuter_;  // outer geometry to finish once the frame is known
};

}  // namespace tess
