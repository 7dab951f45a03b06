#pragma once
// The main window "Tessaloro": Text1 above the three-column grid, the status bar
// with the button strip, the popup menu MnuTessaloro. Created hidden by the
// application object on first use; its constructor runs the load sequence.
// Closing it with its close box unloads it (the object is deleted).

#include <QWidget>

namespace tess {

class App;

class Tessaloro : public QWidget {
  Q_OBJECT
 public:
  explicit Tessaloro(App& app);
  ~Tessaloro() override;

  // Runs the load sequence (settings, colours, fonts, layout, geometry, capture,
  // numbers, headers, fills, on-top, status caption, MainShown). Called once by
  // App::MainWindow() right after construction, with the window registered.
  void Load();
  // The unload steps: save section "Window", then App::MainWindowUnloaded().
  // Runs from the close box and from QuitApp.
  void Unload();

  // ---- what the watcher, the capture and the tray drive
  void SetText1(const QString& text);     // runs Text1's change handler
  void ShowMinBttnPicture(int index);     // shows ImgMinBttn(index) without hiding others
  void AnimateMinBttn(int frame);         // shows eyes picture frame 0..3, hides the other three
  void ShowCaptureFlash();                // pictures 4 and 6
  void ResetButtonStrip();
  void FillClipColumn();
  void FillMarsColumn();
  void ScrollToCurrentRow();
  void GoToDefaultPos();
  void FocusGrid();
};

}  // namespace tess
