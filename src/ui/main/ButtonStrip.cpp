/*
 * Draws and drives the four-button image strip. Each button is a stack of SVG pictures, created
 * lowest first, and its looks come from showing and hiding pictures by index. Mouse positions are
 * turned into twips, hit-tested with the layout functions, and routed to MoveOver or the Press
 * functions. pressed_ remembers the button a press landed on, so moves and the release keep going
 * to it. Clicks and hints go back to the window through StripHost, and ResetButtonStrip restores
 * the resting look from the host's on-top check and list mode.
 */
#include "ui/main/ButtonStrip.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/main/Colours.h"

namespace tess {

using layout::StripButton;

namespace {

// One button's pictures: files holds resource paths by picture index, and bottomToTop lists those
// indices in creation order, which sets their stacking.
struct ArrayDef {
  const char* name;
  std::vector<const char*> files;  // by index
  std::vector<int> bottomToTop;    // stacking, lowest first
};

// Entry order must equal the StripButton values, since the constructor stores defs[a] in
// pictures_[a] and Idx indexes pictures_ by the enum value. In the minimise stack picture 0 is
// created after 1 to 4, so it lies above them, with the sunken and raised frames (5, 6) topmost.
const std::array<ArrayDef, 4>& Arrays() {
  static const std::array<ArrayDef, 4> defs = {{
      {"ImgOnTopBttn",
       {":/buttons/ontop0.svg", ":/buttons/ontop1.svg", ":/buttons/sunken.svg", ":/buttons/raised.svg"},
       {0, 1, 2, 3}},
      {"ImgMinBttn",
       {":/buttons/eyes0.svg", ":/buttons/eyes1.svg", ":/buttons/eyes2.svg", ":/buttons/eyes3.svg",
        ":/buttons/eyes_red.svg", ":/buttons/sunken.svg", ":/buttons/raised.svg"},
       {1, 2, 3, 4, 0, 5, 6}},
      {"ImgClipBoth",
       {":/buttons/clip_list.svg", ":/buttons/both_lists.svg", ":/buttons/sunken.svg",
        ":/buttons/raised.svg"},
       {0, 1, 2, 3}},
      {"ImgMarsBoth",
       {":/buttons/mars.svg", ":/buttons/both_lists.svg", ":/buttons/sunken.svg", ":/buttons/raised.svg"},
       {0, 1, 2, 3}},
  }};
  return defs;
}

int Idx(StripButton b) { return static_cast<int>(b); }

}  // namespace

StripPicture::StripPicture(const QString& resource, QWidget* parent)
    : QWidget(parent), resource_(resource) {
  // The strip handles the mouse for all its pictures.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Renders the drawing into the whole widget when the resource exists and parses. Otherwise it
// draws a dashed frame and the last character of the object name, which is the picture index:
// "ImgMinBttn4" shows "4".
void StripPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (QFile::exists(resource_)) {
    QSvgRenderer svg(resource_);
    if (svg.isValid()) {
      svg.render(&p, QRectF(rect()));
      return;
    }
  }
  // Placeholder for a drawing that is not there.
  p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
  p.drawRect(rect().adjusted(2, 2, -3, -3));
  p.drawText(rect(), Qt::AlignCenter, objectName().right(1));
}

ButtonStrip::ButtonStrip(StripHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("FramBttn"));
  setMouseTracking(true);
  setAutoFillBackground(true);
  // line0_ and line1_ are one-pixel separators in the highlight and shadow colours; like the
  // pictures, both let the mouse through to the strip.
  line0_ = new QWidget(this);
  line0_->setObjectName(QStringLiteral("Line1_0"));
  line1_ = new QWidget(this);
  line1_->setObjectName(QStringLiteral("Line1_1"));
  for (QWidget* line : {line0_, line1_}) {
    line->setAutoFillBackground(true);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QPalette p0 = line0_->palette();
  p0.setColor(QPalette::Window, ColourToQColor(syscolour::k3DHighlight));
  line0_->setPalette(p0);
  QPalette p1 = line1_->palette();
  p1.setColor(QPalette::Window, ColourToQColor(syscolour::kButtonShadow));
  line1_->setPalette(p1);

  const auto& defs = Arrays();
  for (int a = 0; a < 4; ++a) {
    const ArrayDef& def = defs[size_t(a)];
    pictures_[size_t(a)].resize(def.files.size(), nullptr);
    // Created lowest first, so each later one lies on top.
    for (int index : def.bottomToTop) {
      auto* pic = new StripPicture(QString::fromLatin1(def.files[size_t(index)]), this);
      pic->setObjectName(QString::fromLatin1(def.name) + QString::number(index));
      pictures_[size_t(a)][size_t(index)] = pic;
    }
  }
  // The look at design time; the load sets the real state.
  for (int a = 0; a < 4; ++a) {
    for (StripPicture* pic : pictures_[size_t(a)]) pic->hide();
  }
  SetPictureVisible(StripButton::OnTop, 0, true);
  SetPictureVisible(StripButton::OnTop, 2, true);
  SetPictureVisible(StripButton::ClipBoth, 0, true);
  SetPictureVisible(StripButton::MarsBoth, 1, true);
  ApplyDpi(96.0);
}

void ButtonStrip::ApplyDpi(double dpi) {
  // A resolution of zero or less falls back to 96.
  dpi_ = dpi > 0 ? dpi : 96.0;
  const auto px = [this](int twips) { return layout::TwipsToPixels(twips, dpi_); };
  for (int a = 0; a < 4; ++a) {
    const int left = layout::StripButtonLeft(static_cast<StripButton>(a));
    for (StripPicture* pic : pictures_[size_t(a)]) {
      // The width is the difference of the two rounded edges rather than px(kPictureSize) alone,
      // so each picture ends exactly where its twip right edge rounds to.
      pic->setGeometry(px(left), 0, px(left + layout::kPictureSize) - px(left), px(layout::kPictureSize));
    }
  }
  line0_->setGeometry(px(900), 0, 1, px(360));
  line1_->setGeometry(px(915), 0, 1, px(360));
}

StripPicture* ButtonStrip::Picture(StripButton button, int index) const {
  const auto& v = pictures_[size_t(Idx(button))];
  // Out-of-range indices give nullptr, so SetPictureVisible ignores them and PictureVisible
  // reports false.
  return (index >= 0 && index < int(v.size())) ? v[size_t(index)] : nullptr;
}

bool ButtonStrip::PictureVisible(StripButton button, int index) const {
  const StripPicture* pic = Picture(button, index);
  return pic && !pic->isHidden();
}

void ButtonStrip::SetPictureVisible(StripButton button, int index, bool visible) {
  if (StripPicture* pic = Picture(button, index)) pic->setVisible(visible);
}

void ButtonStrip::ShowOnTopState() {
  const bool on = host_.OnTopChecked();
  // Checked: picture 0 and the sunken frame 2 are shown and 1 is hidden; unchecked: only picture 1
  // is shown.
  SetPictureVisible(StripButton::OnTop, 0, on);
  SetPictureVisible(StripButton::OnTop, 1, !on);
  SetPictureVisible(StripButton::OnTop, 2, on);
}

void ButtonStrip::ResetButtonStrip() {
  ShowOnTopState();
  const int mode = host_.CurrentListMode();
  // A mode outside 1..3 leaves the view pictures as they are. Mode 1 shows ClipBoth's picture 1
  // and MarsBoth's 0; mode 2 shows ClipBoth's 0 and MarsBoth's 1; mode 3 shows picture 0 of both.
  if (mode >= 1 && mode <= 3) {
    SetPictureVisible(StripButton::ClipBoth, 0, mode != 1);
    SetPictureVisible(StripButton::ClipBoth, 1, mode == 1);
    SetPictureVisible(StripButton::MarsBoth, 0, mode != 2);
    SetPictureVisible(StripButton::MarsBoth, 1, mode == 2);
  }
  // Then every hover and press overlay is hidden: minimise pictures 4 to 6, the on-top raised
  // frame 3, and the view frames 2 and 3.
  for (int i : {4, 5, 6}) SetPictureVisible(StripButton::Min, i, false);
  SetPictureVisible(StripButton::OnTop, 3, false);
  for (StripButton b : {StripButton::ClipBoth, StripButton::MarsBoth}) {
    SetPictureVisible(b, 2, false);
    SetPictureVisible(b, 3, false);
  }
  host_.ShowHint(0);
}

void ButtonStrip::PressOnTopButton() {
  const bool on = host_.OnTopChecked();
  // Swaps the raised frame for the sunken one and shows the picture opposite to the resting look
  // for the same check mark.
  SetPictureVisible(StripButton::OnTop, 3, false);
  SetPictureVisible(StripButton::OnTop, 2, true);
  // The sunken border surrounds the picture of the state a click will give.
  SetPictureVisible(StripButton::OnTop, 1, on);
  SetPictureVisible(StripButton::OnTop, 0, !on);
  host_.ShowHint(on ? 1 : 2);
}

void ButtonStrip::PressMinButton() {
  SetPictureVisible(StripButton::Min, 6, false);
  SetPictureVisible(StripButton::Min, 5, true);
  SetPictureVisible(StripButton::Min, 4, true);
}

void ButtonStrip::PressViewButton(StripButton button) {
  SetPictureVisible(button, 2, true);
  SetPictureVisible(button, 3, false);
}

QPoint ButtonStrip::ToTwips(const QPoint& px) const {
  return QPoint(layout::PixelsToTwips(px.x(), dpi_), layout::PixelsToTwips(px.y(), dpi_));
}

void ButtonStrip::MoveOver(StripButton button, int x, int y, bool buttonHeld) {
  // x is in twips from the button's left edge. A point outside the area InsideForMove allows
  // resets the whole strip, which is how a held press loses its pressed look when dragged off.
  if (!layout::InsideForMove(x, y)) {
    ResetButtonStrip();
    return;
  }
  switch (button) {
    case StripButton::OnTop:
      if (buttonHeld) {
        PressOnTopButton();
      } else {
        // Hovering shows the raised frame 3 in place of the sunken frame 2.
        SetPictureVisible(StripButton::OnTop, 3, true);
        SetPictureVisible(StripButton::OnTop, 2, false);
        host_.ShowHint(host_.OnTopChecked() ? 1 : 2);
      }
      break;
    case StripButton::Min:
      host_.ShowHint(3);
      if (buttonHeld) {
        PressMinButton();
      } else {
        SetPictureVisible(StripButton::Min, 6, true);
      }
      break;
    case StripButton::ClipBoth:
    case StripButton::MarsBoth: {
      const int hint = layout::ViewButtonHint(button, host_.CurrentListMode());
      // A negative hint from ViewButtonHint leaves the status panel unchanged.
      if (hint >= 0) host_.ShowHint(hint);
      if (buttonHeld) {
        PressViewButton(button);
      } else {
        SetPictureVisible(button, 3, true);
      }
      break;
    }
  }
}

void ButtonStrip::mousePressEvent(QMouseEvent* event) {
  const QPoint tw = ToTwips(event->position().toPoint());
  // The first button down picks the picture; more buttons keep it.
  if (event->buttons() == event->button() || !pressed_) pressed_ = layout::StripButtonAt(tw.x(), tw.y());
  // A press outside every button leaves nothing pressed, so later moves hit-test again.
  if (!pressed_) return;
  switch (*pressed_) {
    case StripButton::OnTop: PressOnTopButton(); break;
    case StripButton::Min: PressMinButton(); break;
    // default covers the two view switches.
    default: PressViewButton(*pressed_); break;
  }
}

void ButtonStrip::mouseMoveEvent(QMouseEvent* event) {
  const QPoint tw = ToTwips(event->position().toPoint());
  const bool held = event->buttons() != Qt::NoButton;
  // While a button is held the pressed picture keeps the mouse.
  const std::optional<StripButton> target =
      (held && pressed_) ? pressed_ : layout::StripButtonAt(tw.x(), tw.y());
  if (!target) {
    ResetButtonStrip();  // the strip's own surface
    return;
  }
  // The x passed on is relative to the target's left edge; while a held press is dragged away it
  // may be negative or past the button.
  MoveOver(*target, tw.x() - layout::StripButtonLeft(*target), tw.y(), held);
}

void ButtonStrip::mouseReleaseEvent(QMouseEvent* event) {
  // The target is taken before pressed_ is cleared. pressed_ is kept while other buttons are still
  // down, so the last release still reaches the same button.
  const std::optional<StripButton> target = pressed_;
  if (event->buttons() == Qt::NoButton) pressed_.reset();
  if (!target) return;
  const QPoint tw = ToTwips(event->position().toPoint());
  const int x = tw.x() - layout::StripButtonLeft(*target);
  // Only a release that CountsAsClick accepts for this button acts; otherwise the press is
  // dropped.
  if (!layout::CountsAsClick(*target, x, tw.y())) return;
  switch (*target) {
    case StripButton::OnTop:
      host_.ToggleOnTop();
      break;
    case StripButton::Min:
      host_.MinimiseToTray();
      break;
    default: {
      const int mode = layout::ViewButtonTarget(*target, host_.CurrentListMode());
      // A target mode of zero or less means no change of view.
      if (mode > 0) host_.ShowListMode(mode);
      break;
    }
  }
}

void ButtonStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is no press: only the on-top button answers it.
  const QPoint tw = ToTwips(event->position().toPoint());
  // The hit button becomes pressed_ for the release that follows, whichever button it is; no
  // pressed look is drawn for it here.
  pressed_ = layout::StripButtonAt(tw.x(), tw.y());
  if (pressed_ == StripButton::OnTop) {
    host_.GoToDefaultPos();
    // GoToDefaultPos runs before ToggleOnTop, and ResetButtonStrip then redraws the on-top button
    // for the new check mark.
    host_.ToggleOnTop();
    ResetButtonStrip();
  }
}

}  // namespace tess
