#pragma once
// The three pages of the options dialog, one class per tab. Each builds its
// controls at their design places, in twips, and hands them to the dialog,
// which connects them and holds what they do.

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QMouseEvent;
class QPushButton;
class QScrollBar;
class QTextEdit;

namespace tess {

// Places controls given in twips at one resolution.
class TwipsPlacer {
 public:
  explicit TwipsPlacer(double dpi) : dpi_(dpi) {}
  int Px(int32_t twips) const;
  // Edges are converted, not sizes, so neighbours stay flush.
  void Put(QWidget* w, int32_t x, int32_t y, int32_t width, int32_t height) const;

 private:
  double dpi_;
};

// The dialog's design font, "Comic Sans MS" at the given size.
QFont DesignFont(double points, bool bold = false, bool italic = false);
// The spin controls run over the negated range, so that the upper arrow raises the value.
void SetSpin(QScrollBar* spin, int value);

// A colour swatch: a bordered label showing its caption in one colour pair.
class Swatch : public QLabel {
 public:
  Swatch(const QString& caption, QWidget* parent);
  void Paint(int32_t fore, int32_t back);
  std::function<void()> clicked;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// "Generale": the history length, the characters per cell, the capture sound,
// the editor and the keeping of the clipboard.
class GeneralePage : public QWidget {
 public:
  explicit GeneralePage(const TwipsPlacer& at);
  QLabel* label14 = nullptr;           // the version caption
  QScrollBar* vscroll[2] = {};         // VScroll1, VScroll2
  QLabel* label1 = nullptr;            // the history length shown
  QLabel* label5 = nullptr;            // the characters per cell shown
  QCheckBox* check1 = nullptr;         // the sound on or off
  QPushButton* command10 = nullptr;    // "Prova"
  QPushButton* command7 = nullptr;     // the sound's "Sfoglia..."
  QLabel* label24 = nullptr;           // the sound's path
  QPushButton* command1 = nullptr;     // the editor's "Sfoglia..."
  QLabel* label7 = nullptr;            // the editor's path
  QCheckBox* checkMantieni = nullptr;  // keeping the clipboard's text when its program quits
};

// "Aspetto": the fonts, the fourteen colour swatches and the row height.
class AspettoPage : public QWidget {
 public:
  explicit AspettoPage(const TwipsPlacer& at);
  QLabel* label17 = nullptr;           // the row height shown
  QScrollBar* vscroll3 = nullptr;
  QPushButton* fontButtons[4] = {};    // Command2, 3, 8, 9
  Swatch* swatches[14] = {};           // in the order of SwatchTarget
};

// "Informazioni": the version caption and the text about the program.
class InformazioniPage : public QWidget {
 public:
  explicit InformazioniPage(const TwipsPlacer& at);
  QLabel* label4 = nullptr;
  QTextEdit* text1 = nullptr;
};

}  // namespace tess
