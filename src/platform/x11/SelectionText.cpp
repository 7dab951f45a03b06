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

// From Xlib, whose header would bring macros (Status, None, Bool) into this file.
extern "C" char* XDisplayString(Display* display);

namespace tess {

namespace {

// Read a plain property in pieces of this many bytes: the reply buffer is one piece.
constexpr uint32_t kPieceBytes = 1u << 20;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Where bytes may be cut so that each side decodes as the whole would: before the
// lead byte of a sequence the bytes do not yet complete. Returns how many of the
// last bytes to keep for the next piece.
int IncompleteTail(const char* data, int size) {
  for (int back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    int need = 1;
    if ((byte & 0xE0) == 0xC0) need = 2;
    else if ((byte & 0xF0) == 0xE0) need = 3;
    else if ((byte & 0xF8) == 0xF0) need = 4;
    return need > back ? back : 0;
  }
  return 0;
}

// Decodes pieces of a UTF-8 stream into one text, as QString::fromUtf8 decodes the
// whole: a sequence cut between two pieces waits for the rest.
class Utf8Pieces {
 public:
  void Add(const char* data, int size) {
    QByteArray joined;
    if (!carry_.isEmpty()) {
      joined = carry_ + QByteArray::fromRawData(data, size);
      data = joined.constData();
      size = static_cast<int>(joined.size());
    }
    const int keep = IncompleteTail(data, size);
    text_.append(QString::fromUtf8(data, size - keep));
    carry_ = QByteArray(data + size - keep, keep);
  }

  QString Finish() {
    if (!carry_.isEmpty()) text_.append(QString::fromUtf8(carry_));
    carry_.clear();
    text_.squeeze();
    return std::move(text_);
  }

 private:
  QString text_;
  QByteArray carry_;
};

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

SelectionText::Outcome SelectionText::Transfer(uint32_t target, int timeoutMs, const Sink& sink) {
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

  auto read = [&](bool remove, uint32_t offset, uint32_t longs) {
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, remove ? 1 : 0, window_, property_, XCB_GET_PROPERTY_TYPE_ANY,
                                      offset, longs),
        nullptr));
  };
  auto give = [&](const xcb_get_property_reply_t& reply) {
    const int length = xcb_get_property_value_length(&reply);
    if (length > 0) sink(static_cast<const char*>(xcb_get_property_value(&reply)), length);
    return length;
  };

  Reply<xcb_get_property_reply_t> first = read(false, 0, kPieceBytes / 4);
  if (!first) return Outcome::TimedOut;
  if (first->type == incr_) {
    // Deleting the announcement asks the owner for the first piece; each piece
    // is deleted as it is read, which asks for the next; an empty one ends.
    first.reset();
    xcb_delete_property(connection_, window_, property_);
    xcb_flush(connection_);
    while (true) {
      deadline = Now() + timeoutMs;
      do {
        event = Wait(deadline);
        if (!event) return Outcome::TimedOut;
      } while (event->type != XCB_PROPERTY_NOTIFY || event->state != XCB_PROPERTY_NEW_VALUE);
      Reply<xcb_get_property_reply_t> reply = read(true, 0, UINT32_MAX / 4);
      if (!reply) return Outcome::TimedOut;
      if (give(*reply) == 0) return Outcome::Text;
    }
  }
  // A plain property, read a piece at a time; offsets count 32-bit units.
  uint32_t offset = 0;
  uint32_t after = first->bytes_after;
  int length = give(*first);
  first.reset();
  while (after > 0 && length > 0) {
    offset += static_cast<uint32_t>(length) / 4;
    Reply<xcb_get_property_reply_t> reply = read(false, offset, kPieceBytes / 4);
    if (!reply) return Outcome::TimedOut;
    after = reply->bytes_after;
    length = give(*reply);
  }
  xcb_delete_property(connection_, window_, property_);
  xcb_flush(connection_);
  return Outcome::Text;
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
  const Outcome outcome = Transfer(utf8String_, timeoutMs, [&](const char* data, int size) {
    pieces.Add(data, size);
    last = data[size - 1];
  });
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
