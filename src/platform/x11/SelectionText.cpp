#include "platform/x11/SelectionText.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "platform/Clipboard.h"
#include "platform/Utf8Pieces.h"

// From Xlib, whose header would bring macros (Status, None, Bool) into this file.
extern "C" char* XDisplayString(Display* display);

namespace tess {

namespace {

// Read a property in pieces of this many bytes: each reply buffer is one piece,
// small enough that the allocator reuses it from one piece and one capture to
// the next instead of mapping fresh pages for it.
constexpr uint32_t kPieceBytes = 128u << 10;
// How long the owner may take over an answer or over one piece of it.
constexpr int64_t kAnswerMs = 5000;
// A transfer that moves on earns time beyond the read's deadline: one
// millisecond per this many bytes (1 MiB a second). A trickle earns nothing.
constexpr uint64_t kBytesPerGraceMs = 1u << 10;
// How long an answer left open by a read that ended is taken in and dropped.
constexpr int64_t kFinishMs = 3000;
// Windows kept for owners that went on sending after that; the oldest goes beyond.
constexpr size_t kSetAsideMax = 16;
// How often a wait looks whether its read was called off.
constexpr int kCancelCheckMs = 50;

int64_t Now() { return QDeadlineTimer::current().deadline(); }

}  // namespace

QByteArray SelectionText::QtDisplayName() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  return display != nullptr ? QByteArray(XDisplayString(display)) : QByteArray();
}

SelectionText::SelectionText(QByteArray displayName)
    : displayName_(std::move(displayName)), largestBytes_(kLargestTextBytes) {}

SelectionText::~SelectionText() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool SelectionText::Connected() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

bool SelectionText::Connect() {
  if (Connected()) return true;
  if (connection_ != nullptr) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    // The server destroyed the old connection's windows with it, and may give
    // their numbers to another program: none of them is ours to destroy now.
    window_ = 0;
    open_.reset();
    setAside_.clear();
  }
  if (failed_) return false;
  int screenNumber = 0;
  connection_ = xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber);
  const auto fail = [this] {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    failed_ = true;
    return false;
  };
  if (xcb_connection_has_error(connection_) != 0) return fail();
  // Programs the tray starts (the sound helper, the editor) do not inherit it.
  const int fd = xcb_get_file_descriptor(connection_);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);

  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail();
  root_ = screens.data->root;
  rootVisual_ = screens.data->root_visual;
  if (!InternAtoms(connection_, {{&clipboard_, "CLIPBOARD"},
                                 {&targetsProperty_, "TESSALORO_TARGETS"},
                                 {&stampProperty_, "TESSALORO_STAMP"},
                                 {&textProperty_, "TESSALORO_TEXT"},
                                 {&timeProperty_, "TESSALORO_TIME"},
                                 {&incr_, "INCR"},
                                 {&utf8String_, "UTF8_STRING"},
                                 {&targets_, "TARGETS"},
                                 {&timestamp_, "TIMESTAMP"},
                                 {&textAtom_, "TEXT"},
                                 {&textPlain_, "text/plain"},
                                 {&passwordHint_, "x-kde-passwordManagerHint"}}))
    return fail();
  return true;
}

bool SelectionText::Begin(int64_t deadlineMs, const std::atomic<bool>* cancel) {
  End();
  if (!Connected()) return false;
  deadline_ = deadlineMs;
  cancel_ = cancel;
  window_ = xcb_generate_id(connection_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    rootVisual_, XCB_CW_EVENT_MASK, &events);
  xcb_flush(connection_);
  return true;
}

void SelectionText::End(const std::atomic<bool>* quit) {
  if (connection_ == nullptr || window_ == 0) return;
  if (open_) {
    deadline_ = Now() + kFinishMs;
    cancel_ = quit;
    if (!FinishOpen()) {
      // Still sending: its next piece must find a window, not an error.
      setAside_.push_back(window_);
      if (setAside_.size() > kSetAsideMax) {
        xcb_destroy_window(connection_, setAside_.front());
        setAside_.erase(setAside_.begin());
      }
      window_ = 0;
    }
    open_.reset();
  }
  if (window_ != 0) xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
  window_ = 0;
  // What came for it meanwhile.
  while (Reply<xcb_generic_event_t> stale{xcb_poll_for_event(connection_)}) {
  }
}

bool SelectionText::Wait(int64_t untilMs, const Accept& accept) {
  const int64_t end = std::min(untilMs, deadline_);
  while (true) {
    if (cancel_ != nullptr && cancel_->load()) return false;
    Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
    if (!event) {
      if (xcb_connection_has_error(connection_) != 0) return false;
      const int64_t left = end - Now();
      if (left <= 0) return false;
      pollfd pfd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, kCancelCheckMs)));
      continue;
    }
    if (accept(event.get(), event->response_type & 0x7F)) return true;
  }
}

bool SelectionText::FinishOpen() {
  while (true) {
    uint32_t property = XCB_NONE;
    const bool got = Wait(deadline_, [&](const void* event, uint8_t type) {
      if (open_->stage == Open::Stage::Asked) return IsAnswer(event, type, property);
      if (!IsNewPiece(event, type)) return false;
      property = open_->property;
      return true;
    });
    if (!got) return false;
    if (property == XCB_NONE) return true;  // refused: nothing more comes
    // Only the type and the size are asked; deleting the piece asks for the next.
    const PropertyReply head(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    xcb_delete_property(connection_, window_, property);
    xcb_flush(connection_);
    if (!head) return false;
    if (open_->stage == Open::Stage::Pieces && head->bytes_after == 0) return true;  // the empty last piece
    if (open_->stage == Open::Stage::Asked && head->type != incr_) return true;      // all in one
    open_->stage = Open::Stage::Pieces;
  }
}

uint32_t SelectionText::ServerTime() {
  // Appending nothing changes no value, but the server still reports the change
  // with its time.
  xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, timeProperty_, string_, 8, 0, nullptr);
  xcb_flush(connection_);
  uint32_t time = 0;
  const bool got = Wait(Now() + kAnswerMs, [&](const void* event, uint8_t type) {
    if (type != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != window_ || notify->atom != timeProperty_) return false;
    time = notify->time;
    return true;
  });
  return got ? time : 0;
}

bool SelectionText::IsAnswer(const void* event, uint8_t type, uint32_t& property) const {
  if (type != XCB_SELECTION_NOTIFY || !open_) return false;
  const auto* notify = static_cast<const xcb_selection_notify_event_t*>(event);
  if (notify->requestor != window_ || notify->selection != clipboard_ || notify->target != open_->target ||
      notify->time != open_->time || (notify->property != open_->property && notify->property != XCB_NONE))
    return false;
  property = notify->property;
  return true;
}

bool SelectionText::IsNewPiece(const void* event, uint8_t type) const {
  if (type != XCB_PROPERTY_NOTIFY || !open_) return false;
  const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
  return notify->window == window_ && notify->atom == open_->property && notify->state == XCB_PROPERTY_NEW_VALUE;
}

SelectionText::PropertyReply SelectionText::ReadPiece(uint32_t property, uint32_t offsetBytes) {
  return PropertyReply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, offsetBytes / 4,
                       kPieceBytes / 4),
      nullptr));
}

SelectionText::Drained SelectionText::DrainProperty(uint32_t property, PropertyReply piece, const Sink& sink,
                                                    const Expect& expect, uint64_t& bytes, uint64_t& total) {
  // Offsets count 32-bit units; every piece but the last is a whole number of them.
  bytes = 0;
  Drained drained = Drained::Whole;
  while (true) {
    if (!piece) return Drained::Broken;
    const int length = xcb_get_property_value_length(piece.get());
    const uint32_t after = piece->bytes_after;
    // A property says its whole size with its first piece: one too big is not
    // taken at all, nor room made for it.
    if (total + static_cast<uint32_t>(length) + (bytes == 0 ? after : 0) > static_cast<uint64_t>(largestBytes_)) {
      drained = Drained::TooBig;
      break;
    }
    if (bytes == 0 && expect) expect(piece->type, after > 0 ? static_cast<qsizetype>(length) + after : 0);
    if (length > 0) sink(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    bytes += static_cast<uint32_t>(length);
    total += static_cast<uint32_t>(length);
    if (after == 0 || length == 0) break;
    piece = ReadPiece(property, static_cast<uint32_t>(bytes));
  }
  xcb_delete_property(connection_, window_, property);
  xcb_flush(connection_);
  return drained;
}

SelectionText::Outcome SelectionText::Transfer(uint32_t target, uint32_t property, const Sink& sink,
                                               const Expect& expect) {
  if (window_ == 0) return Outcome::TimedOut;
  // The time of this request: an answer must carry it.
  const uint32_t time = ServerTime();
  if (time == 0) return Outcome::TimedOut;
  xcb_delete_property(connection_, window_, property);
  xcb_convert_selection(connection_, window_, clipboard_, target, property, time);
  xcb_flush(connection_);
  open_ = Open{Open::Stage::Asked, target, property, time};

  uint32_t given = XCB_NONE;
  bool got = Wait(Now() + kAnswerMs, [&](const void* event, uint8_t type) { return IsAnswer(event, type, given); });
  if (!got) return Outcome::TimedOut;
  if (given == XCB_NONE) {
    open_.reset();
    return Outcome::Refused;
  }

  PropertyReply first = ReadPiece(property, 0);
  if (!first) return Outcome::TimedOut;
  uint64_t bytes = 0;
  uint64_t total = 0;
  const auto outcome = [](Drained drained) {
    return drained == Drained::Whole ? Outcome::Text : drained == Drained::TooBig ? Outcome::TooBig : Outcome::TimedOut;
  };
  if (first->type != incr_) {
    open_.reset();
    return outcome(DrainProperty(property, std::move(first), sink, expect, bytes, total));
  }

  first.reset();
  open_->stage = Open::Stage::Pieces;
  // Deleting the announcement asks the owner for the first piece; each piece
  // is deleted once read, which asks for the next; an empty one ends.
  xcb_delete_property(connection_, window_, property);
  xcb_flush(connection_);
  while (true) {
    got = Wait(Now() + kAnswerMs, [this](const void* event, uint8_t type) { return IsNewPiece(event, type); });
    if (!got) return Outcome::TimedOut;
    // Past the bound, the answer still open is left to End, which takes in
    // and drops the rest for a while: an owner in the middle of an answer
    // serves no one else.
    const Drained drained = DrainProperty(property, ReadPiece(property, 0), sink, expect, bytes, total);
    if (drained != Drained::Whole) return outcome(drained);
    if (bytes == 0) {
      open_.reset();
      return Outcome::Text;
    }
    deadline_ += static_cast<int64_t>(bytes / kBytesPerGraceMs);
  }
}

bool SelectionText::HasOwner() {
  if (!Connected()) return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
  return owner && owner->owner != XCB_NONE;
}

SelectionText::Outcome SelectionText::Offered(Offer& offer) {
  if (!Connected()) return Outcome::TimedOut;  // the connection broke during the read
  QByteArray targets;
  const Outcome outcome =
      Transfer(targets_, targetsProperty_, [&](const char* data, int size) { targets.append(data, size); });
  if (outcome != Outcome::Text) return outcome;
  offer = Offer();
  bool utf8 = false, latin1 = false, text = false, plain = false;
  for (qsizetype i = 0; i + 4 <= targets.size(); i += 4) {
    uint32_t atom = 0;
    std::memcpy(&atom, targets.constData() + i, 4);
    utf8 = utf8 || atom == utf8String_;
    latin1 = latin1 || atom == string_;
    text = text || atom == textAtom_;
    plain = plain || atom == textPlain_;
    offer.secret = offer.secret || atom == passwordHint_;
    offer.stamp = offer.stamp || atom == timestamp_;
  }
  // The targets Qt reads as "text/plain", in the order Qt prefers them.
  offer.text = utf8 || latin1 || text || plain;
  offer.textTarget = utf8 ? utf8String_ : latin1 ? string_ : text ? textAtom_ : plain ? textPlain_ : 0;
  return Outcome::Text;
}

SelectionText::Outcome SelectionText::ReadText(const Offer& offer, QString& text) {
  if (!Connected()) return Outcome::TimedOut;  // the connection broke during the read
  if (!offer.text) return Outcome::Refused;
  // The answer's type says how to decode it: Latin-1 for STRING and TEXT, as Qt
  // does, UTF-8 for anything else.
  enum class Form { Unknown, Utf8, Latin1 } form = Form::Unknown;
  Utf8Pieces pieces;
  QString latin1;
  char last = 1;
  const Outcome outcome = Transfer(
      offer.textTarget, textProperty_,
      [&](const char* data, int size) {
        if (form == Form::Latin1)
          latin1.append(QLatin1String(data, size));
        else
          pieces.Add(data, size);
        last = data[size - 1];
      },
      [&](uint32_t type, qsizetype bytes) {
        if (form == Form::Unknown) form = type == string_ || type == textAtom_ ? Form::Latin1 : Form::Utf8;
        if (form == Form::Utf8 && bytes > 0) pieces.Expect(bytes);
      });
  if (outcome != Outcome::Text) return outcome;
  text = form == Form::Latin1 ? std::move(latin1) : pieces.Finish();
  // Qt drops the terminating NUL some owners add to a string.
  if (last == '\0') text.chop(1);
  return Outcome::Text;
}

SelectionText::Outcome SelectionText::ReadStamp(QByteArray& stamp) {
  if (!Connected()) return Outcome::TimedOut;  // the connection broke during the read
  QByteArray bytes;
  const Outcome outcome =
      Transfer(timestamp_, stampProperty_, [&](const char* data, int size) { bytes.append(data, size); });
  if (outcome == Outcome::Text) stamp = bytes;
  return outcome;
}

}  // namespace tess
