#pragma once
// FramBttn: the image-button strip over the left end of the status bar. Four
// buttons (always-on-top, minimise, the two view switches), each a stack of
// pictures of which some are shown and others hidden to give its resting,
// hover and pressed looks. The strip takes the mouse for its pictures, so a
// press keeps feeding the pressed button until the release, wherever the pointer goes.

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "ui/main/Layout.h"

namespace tess {

class StripPicture;

// What the strip needs from its window.
class StripHost {
 public:
  virtual ~StripHost() = default;
  virtual bool OnTopChecked() const = 0;
  virtual int CurrentListMode() const = 0;
  virtual void ShowHint(int index) = 0;  // status panel 2 := Hints(index)
  virtual void ToggleOnTop() = 0;
  virtual void MinimiseToTray() = 0;
  virtual void GoToDefaultPos() = 0;
  virtual void ShowListMode(int mode) = 0;
};

class ButtonStrip : public QWidget {
  Q_OBJECT
 public:
  ButtonStrip(StripHost& host, QWidget* parent);

  // Pictures by array and index; nullptr when out of range.
  StripPicture* Picture(layout::StripButton button, int index) const;
  bool PictureVisible(layout::StripButton button, int index) const;
  void SetPictureVisible(layout::StripButton button, int index, bool visible);

  void ResetButtonStrip();
  void PressOnTopButton();
  void PressMinButton();
  void PressViewButton(layout::StripButton button);
  // The resting look of the on-top button for the present check mark (pictures 0, 1, 2).
  void ShowOnTopState();
  // Places and sizes the pictures and the separator for the given resolution.
  void ApplyDpi(double dpi);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPoint ToTwips(const QPoint& px) const;
  void MoveOver(layout::StripButton button, int x, int y, bool buttonHeld);

  StripHost& host_;
  std::array<std::vector<StripPicture*>, 4> pictures_;
  QWidget* line0_ = nullptr;
  QWidget* line1_ = nullptr;
  std::optional<layout::StripButton> pressed_;  // the button holding the mouse
  double dpi_ = 96.0;
};

// One picture of the strip: an SVG drawing scaled to its place, transparent
// where the drawing is; a missing drawing shows a placeholder.
class StripPicture : public QWidget {
  Q_OBJECT
 public:
  StripPicture(const QString& resource, QWidget* parent);
  QString Resource() const { return resource_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString resource_;
};

}  // namespace tess
