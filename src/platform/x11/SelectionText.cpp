#include "platform/x11/SelectionText.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "platform/x11/Utf8Pieces.h"

// From Xlib, whose header would bring macros (Status, None, Bool) into this file.
extern "C" char* XDisplayString(Display* display);

namespace tess {

namespace {

// Read a property in pieces of this many bytes: each reply buffer is one piece,
// small enough that the allocator reuses it from one piece and one capture to
// the next instead of mapping fresh pages for it.
constexpr uint32_t kPieceBytes = 128u << 10;

int64_t Now() { return QDeadlineTimer::current().deadline(); }

}  // namespace

QByteArray SelectionText::QtDisplayName() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  return display != nullptr ? QByteArray(XDisplayString(display)) : QByteArray();
}

SelectionText::SelectionText(QByteArray displayName) : displayName_(std::move(displayName)) {}

SelectionText::~SelectionText() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool SelectionText::Connect() {
  if (connection_ != nullptr) {
    if (xcb_connection_has_error(connection_) == 0) return true;
    xcb_disconnect(connection_);
    connection_ = nullptr;
  }
  if (failed_) return false;
  int screenNumber = 0;
  connection_ = xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    failed_ = true;
    return false;
  }
  // Programs the tray starts (the sound helper, the editor) do not inherit it.
  const int fd = xcb_get_file_descriptor(connection_);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);

  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    failed_ = true;
    return false;
  }
  window_ = xcb_generate_id(connection_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, XCB_CW_EVENT_MASK, &events);
  clipboard_ = Atom("CLIPBOARD");
  property_ = Atom("TESSALORO_SELECTION");
  incr_ = Atom("INCR");
  utf8String_ = Atom("UTF8_STRING");
  targets_ = Atom("TARGETS");
  timestamp_ = Atom("TIMESTAMP");
  textAtom_ = Atom("TEXT");
  textPlain_ = Atom("text/plain");
  passwordHint_ = Atom("x-kde-passwordManagerHint");
  if (clipboard_ == 0 || property_ == 0 || incr_ == 0 || utf8String_ == 0 || targets_ == 0 ||
      timestamp_ == 0 || textAtom_ == 0 || textPlain_ == 0 || passwordHint_ == 0) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    failed_ = true;
    return false;
  }
  return true;
}

uint32_t SelectionText::Atom(const QByteArray& name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.constData()),
      nullptr));
  return reply ? reply->atom : 0;
}

std::optional<SelectionText::Event> SelectionText::Wait(int64_t deadlineMs) {
  while (true) {
    Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
    if (!event) {
      if (xcb_connection_has_error(connection_) != 0) return std::nullopt;
      const int64_t left = deadlineMs - Now();
      if (left <= 0) return std::nullopt;
      pollfd pfd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
      continue;
    }
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor == window_ && notify->selection == clipboard_)
        return Event{type, notify->property, 0, notify->target};
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (notify->window == window_ && notify->atom == property_) return Event{type, notify->atom, notify->state, 0};
    }
  }
}

void SelectionText::FreeReply::operator()(void* reply) const { std::free(reply); }

SelectionText::PropertyReply SelectionText::ReadPiece(uint32_t offsetBytes) {
  return PropertyReply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offsetBytes / 4,
                       kPieceBytes / 4),
      nullptr));
}

bool SelectionText::DrainProperty(PropertyReply piece, const Sink& sink, const Expect& expect,
                                  uint64_t& bytes) {
  // Offsets count 32-bit units; every piece but the last is a whole number of them.
  bytes = 0;
  while (true) {
    if (!piece) return false;
    const int length = xcb_get_property_value_length(piece.get());
    const uint32_t after = piece->bytes_after;
    if (bytes == 0 && after > 0 && expect) expect(static_cast<qsizetype>(length) + after);
    if (length > 0) sink(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
    bytes += static_cast<uint32_t>(length);
    if (after == 0 || length == 0) break;
    piece = ReadPiece(static_cast<uint32_t>(bytes));
  }
  xcb_delete_property(connection_, window_, property_);
  xcb_flush(connection_);
  return true;
}

SelectionText::Outcome SelectionText::Transfer(uint32_t target, int timeoutMs, const Sink& sink,
                                               const Expect& expect) {
  // What an earlier transfer that timed out left behind.
  while (Reply<xcb_generic_event_t> stale{xcb_poll_for_event(connection_)}) {
  }
  xcb_delete_property(connection_, window_, property_);
  xcb_convert_selection(connection_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
  xcb_flush(connection_);

  int64_t deadline = Now() + timeoutMs;
  std::optional<Event> event;
  do {
    event = Wait(deadline);
    if (!event) return Outcome::TimedOut;
    // The answer to a request an earlier transfer gave up on is not this one's.
  } while (event->type != XCB_SELECTION_NOTIFY || event->target != target);
  if (event->atom == XCB_NONE) return Outcome::Refused;

  PropertyReply first = ReadPiece(0);
  if (!first) return Outcome::TimedOut;
  uint64_t bytes = 0;
  if (first->type != incr_)
    return DrainProperty(std::move(first), sink, expect, bytes) ? Outcome::Text : Outcome::TimedOut;

  first.reset();
  // Deleting the announcement asks the owner for the first piece; each piece
  // is deleted once read, which asks for the next; an empty one ends.
  xcb_delete_property(connection_, window_, property_);
  xcb_flush(connection_);
  while (true) {
    deadline = Now() + timeoutMs;
    do {
      event = Wait(deadline);
      if (!event) return Outcome::TimedOut;
    } while (event->type != XCB_PROPERTY_NOTIFY || event->state != XCB_PROPERTY_NEW_VALUE);
    if (!DrainProperty(ReadPiece(0), sink, expect, bytes)) return Outcome::TimedOut;
    if (bytes == 0) return Outcome::Text;
  }
}

SelectionText::Outcome SelectionText::Offered(int timeoutMs, Offer& offer) {
  if (!Connect()) return Outcome::NoServer;
  QByteArray targets;
  const Outcome outcome =
      Transfer(targets_, timeoutMs, [&](const char* data, int size) { targets.append(data, size); });
  if (outcome != Outcome::Text) return outcome;
  offer = Offer();
  for (qsizetype i = 0; i + 4 <= targets.size(); i += 4) {
    uint32_t atom = 0;
    std::memcpy(&atom, targets.constData() + i, 4);
    // The targets Qt reads as "text/plain".
    offer.text = offer.text || atom == utf8String_ || atom == string_ || atom == textAtom_ || atom == textPlain_;
    offer.utf8 = offer.utf8 || atom == utf8String_;
    offer.secret = offer.secret || atom == passwordHint_;
    offer.stamp = offer.stamp || atom == timestamp_;
  }
  return Outcome::Text;
}

SelectionText::Outcome SelectionText::ReadUtf8(int timeoutMs, QString& text) {
  if (!Connect()) return Outcome::NoServer;
  Utf8Pieces pieces;
  char last = 1;
  const Outcome outcome = Transfer(
      utf8String_, timeoutMs,
      [&](const char* data, int size) {
        pieces.Add(data, size);
        last = data[size - 1];
      },
      [&](qsizetype bytes) { pieces.Expect(bytes); });
  if (outcome != Outcome::Text) return outcome;
  text = pieces.Finish();
  // Qt drops the terminating NUL some owners add to a string.
  if (last == '\0') text.chop(1);
  return Outcome::Text;
}

SelectionText::Outcome SelectionText::ReadStamp(int timeoutMs, QByteArray& stamp) {
  if (!Connect()) return Outcome::NoServer;
  QByteArray bytes;
  const Outcome outcome =
      Transfer(timestamp_, timeoutMs, [&](const char* data, int size) { bytes.append(data, size); });
  if (outcome == Outcome::Text) stamp = bytes;
  return outcome;
}

}  // namespace tess
