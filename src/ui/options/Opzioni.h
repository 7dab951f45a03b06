#pragma once
// The options dialog "Opzioni": history length, characters per cell, capture
// sound, editor, and the look of the main window with a live preview. Changes
// are live at once; only "OK" and "Default" write the settings file, and
// "Annulla" puts back what held when the dialog opened. Modeless; one at a time.

#include <QDialog>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

#include "settings/Appearance.h"

class QCheckBox;
class QLabel;
class QTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace tess {

class OptionsHost;
class MainView;

// The forty values the dialog can change, as they were when it opened.
struct OptionsSnapshot {
  int32_t MemoCount = 0;
  int32_t RowChars = 0;
  QString EditorPath;
  Appearance look;  // the 35 keys of "Aspetto"
  int16_t SoundOn = 0;
  QString SoundFile;

  bool operator==(const OptionsSnapshot&) const = default;
};

// The modal choices the dialog asks for. Tests replace them; each returns
// nullopt when the user cancels.
struct OptionsChoosers {
  std::function<std::optional<QColor>(const QColor& initial)> colour;
  std::function<std::optional<QFont>(const QFont& initial)> font;
  // Name filters in the file dialog's form ("Suoni (*.wav)", ";;" between
  // entries); executables offers only programs. The chosen path.
  std::function<std::optional<QString>(const QString& filter, bool executables)> file;
};

class Swatch;

class Opzioni : public QDialog {
  Q_OBJECT
 public:
  explicit Opzioni(OptionsHost& host);
  ~Opzioni() override;

  // The opening sequence: snapshot, controls, on-top suspension, placement,
  // tray items, shown.
  void Open();
  // The closing sequence, then the dialog deletes itself. Safe to call twice.
  void Unload();

  // The buttons at the foot.
  void ClickOk();
  void ClickDefault();
  void ClickAnnulla();
  // Writes "Generali" and "Aspetto" (or deletes "Aspetto" when resetting),
  // applies the history length and lays out and refills the grid again.
  void SaveOptions();

  OptionsChoosers choosers;
  const OptionsSnapshot& SavedValues() const { return saved_; }
  // The forty values as they are now, on screen and in the program.
  OptionsSnapshot Present() const;
  QString AboutText() const { return aboutText_; }

  // ---- controls, for the tests and the screenshots
  QTabWidget* TabStrip1() const { return tabs_; }
  QScrollBar* VScroll1() const { return vscroll_[0]; }
  QScrollBar* VScroll2() const { return vscroll_[1]; }
  QScrollBar* VScroll3() const { return vscroll_[2]; }
  QLabel* Label1() const { return label1_; }
  QLabel* Label5() const { return label5_; }
  QLabel* Label17() const { return label17_; }
  QCheckBox* Check1() const { return check1_; }
  QCheckBox* CheckMantieni() const { return checkMantieni_; }
  QLabel* Label24() const { return label24_; }
  QLabel* Label7() const { return label7_; }
  QPushButton* Command1() const { return command1_; }
  QPushButton* Command4() const { return command4_; }
  QPushButton* Command5() const { return command5_; }
  QPushButton* Command6() const { return command6_; }
  QPushButton* Command7() const { return command7_; }
  QPushButton* Command10() const { return command10_; }
  QPushButton* FontButton(int index) const { return fontButtons_[index]; }  // Command2, 3, 8, 9
  QTextEdit* AboutBox() const { return text1_; }
  // The swatch that edits the colour named by index (see SwatchTarget).
  QLabel* SwatchLabel(int index) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape does not close the dialog: only its buttons and its close box do.
  void reject() override {}

 private:
  int Px(int32_t twips) const;
  void Put(QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) const;
  // The three pages, the tab strip and the buttons at the foot, connected.
  void BuildControls();
  void PaintSwatches();
  void PlaceBesideMainWindow();
  void OnTabChanged(int index);
  void OnVScroll1();
  void OnVScroll2();
  void OnVScroll3();
  void OnCheck1();
  void OnChooseSound();
  void OnChooseEditor();
  void OnSwatch(int index);
  void OnFontButton(int index);
  void OnAboutChanged();
  // A cancelled choice: with the cancel error armed the handler ends, otherwise
  // the value that was passed in is taken as if chosen.
  template <typename T>
  std::optional<T> Chosen(std::optional<T> result, const T& initial) const;
  void FocusText1ThenGrid(MainView* w, bool endInText1);
  void ShowSpin(int index, int value);

  OptionsHost& host_;
  OptionsSnapshot saved_;
  bool ResetAppearance = false;
  bool OnTopSuspended = false;
  bool cancelError_ = false;  // armed by either file choice, until the dialog closes
  bool unloaded_ = false;
  QString aboutText_;

  QTabWidget* tabs_ = nullptr;
  QScrollBar* vscroll_[3] = {};
  QLabel* label1_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label17_ = nullptr;
  QLabel* label14_ = nullptr;
  QLabel* label4_ = nullptr;
  QCheckBox* check1_ = nullptr;
  QCheckBox* checkMantieni_ = nullptr;
  QLabel* label24_ = nullptr;
  QLabel* label7_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command4_ = nullptr;
  QPushButton* command5_ = nullptr;
  QPushButton* command6_ = nullptr;
  QPushButton* command7_ = nullptr;
  QPushButton* command10_ = nullptr;
  QPushButton* fontButtons_[4] = {};
  Swatch* swatches_[14] = {};
  QTextEdit* text1_ = nullptr;
};

// The fourteen colour swatches of the "Aspetto" tab, in the order of its swatch table.
enum SwatchTarget {
  kNormFore, kNormBack, kEdFore, kEdBack, kFixedFore, kFixedBack,
  kCol1Fore, kCol1Back, kCol1ForeSel, kCol1BackSel,
  kCol2Fore, kCol2Back, kCol2ForeSel, kCol2BackSel,
};

// The spin controls' value as the user reads it: the upper arrow raises it.
int SpinValue(const QScrollBar* spin);

}  // namespace tess
