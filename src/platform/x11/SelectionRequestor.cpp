#include "platform/x11/SelectionRequestor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include "platform/Clipboard.h"
#include "platform/Utf8Pieces.h"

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

int64_t Now() { return QDeadlineTimer::current().deadline(); }

}  // namespace

SelectionRequestor::SelectionRequestor(QByteArray displayName)
    : x_(std::move(displayName)), largestBytes_(kLargestTextBytes) {}

SelectionRequestor::~SelectionRequestor() = default;

bool SelectionRequestor::Connected() const { return x_.Connected(); }

bool SelectionRequestor::Connect() {
  if (x_.Connected()) return true;
  // The server destroyed a broken connection's windows with it, and may give
  // their numbers to another program: none of them is ours to destroy now.
  window_ = 0;
  open_.reset();
  setAside_.clear();
  return x_.Open({{&clipboard_, "CLIPBOARD"},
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
                  {&passwordHint_, "x-kde-passwordManagerHint"}});
}

bool SelectionRequestor::Begin(int64_t deadlineMs, const std::atomic<bool>* cancel) {
  End();
  if (!Connected()) return false;
  deadline_ = deadlineMs;
  cancel_ = cancel;
  window_ = x_.NewWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
  xcb_flush(x_.get());
  return true;
}

void SelectionRequestor::End(const std::atomic<bool>* quit) {
  if (x_.get() == nullptr || window_ == 0) return;
  if (open_) {
    deadline_ = Now() + kFinishMs;
    cancel_ = quit;
    if (!FinishOpen()) {
      // Still sending: its next piece must find a window, not an error.
      setAside_.push_back(window_);
      if (setAside_.size() > kSetAsideMax) {
        xcb_destroy_window(x_.get(), setAside_.front());
        setAside_.erase(setAside_.begin());
      }
      window_ = 0;
    }
    open_.reset();
  }
  if (window_ != 0) xcb_destroy_window(x_.get(), window_);
  xcb_flush(x_.get());
  window_ = 0;
  // What came for it meanwhile.
  while (Reply<xcb_generic_event_t> stale{xcb_poll_for_event(x_.get())}) {
  }
}

bool SelectionRequestor::Wait(int64_t untilMs, const Accept& accept) {
  return x_.Wait(std::min(untilMs, deadline_), cancel_, [&](XConnection::Event& event) {
    return accept(event.get(), event->response_type & 0x7F);
  });
}

bool SelectionRequestor::FinishOpen() {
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
        x_.get(), xcb_get_property(x_.get(), 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    xcb_delete_property(x_.get(), window_, property);
    xcb_flush(x_.get());
    if (!head) return false;
    if (open_->stage == Open::Stage::Pieces && head->bytes_after == 0) return true;  // the empty last piece
    if (open_->stage == Open::Stage::Asked && head->type != incr_) return true;      // all in one
    open_->stage = Open::Stage::Pieces;
  }
}

bool SelectionRequestor::IsAnswer(const void* event, uint8_t type, uint32_t& property) const {
  if (type != XCB_SELECTION_NOTIFY || !open_) return false;
  const auto* notify = static_cast<const xcb_selection_notify_event_t*>(event);
  if (notify->requestor != window_ || notify->selection != clipboard_ || notify->target != open_->target ||
      notify->time != open_->time || (notify->property != open_->property && notify->property != XCB_NONE))
    return false;
  property = notify->property;
  return true;
}

bool SelectionRequestor::IsNewPiece(const void* event, uint8_t type) const {
  if (type != XCB_PROPERTY_NOTIFY || !open_) return false;
  const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
  return notify->window == window_ && notify->atom == open_->property && notify->state == XCB_PROPERTY_NEW_VALUE;
}

SelectionRequestor::PropertyReply SelectionRequestor::ReadPiece(uint32_t property, uint32_t offsetBytes) {
  return PropertyReply(xcb_get_property_reply(
      x_.get(),
      xcb_get_property(x_.get(), 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, offsetBytes / 4,
                       kPieceBytes / 4),
      nullptr));
}

SelectionRequestor::Drained SelectionRequestor::DrainProperty(uint32_t property, PropertyReply piece, const Sink& sink,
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
  xcb_delete_property(x_.get(), window_, property);
  xcb_flush(x_.get());
  return drained;
}

SelectionRequestor::Outcome SelectionRequestor::Transfer(uint32_t target, uint32_t property, const Sink& sink,
                                               const Expect& expect) {
  if (window_ == 0) return Outcome::TimedOut;
  // The time of this request: an answer must carry it.
  const uint32_t time = x_.ServerTime(window_, timeProperty_, std::min(Now() + kAnswerMs, deadline_), cancel_, {});
  if (time == 0) return Outcome::TimedOut;
  xcb_delete_property(x_.get(), window_, property);
  xcb_convert_selection(x_.get(), window_, clipboard_, target, property, time);
  xcb_flush(x_.get());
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
    return drained == Drained::Whole ? Outcome::Done : drained == Drained::TooBig ? Outcome::TooBig : Outcome::TimedOut;
  };
  if (first->type != incr_) {
    open_.reset();
    return outcome(DrainProperty(property, std::move(first), sink, expect, bytes, total));
  }

  first.reset();
  open_->stage = Open::Stage::Pieces;
  // Deleting the announcement asks the owner for the first piece; each piece
  // is deleted once read, which asks for the next; an empty one ends.
  xcb_delete_property(x_.get(), window_, property);
  xcb_flush(x_.get());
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
      return Outcome::Done;
    }
    deadline_ += static_cast<int64_t>(bytes / kBytesPerGraceMs);
  }
}

bool SelectionRequestor::HasOwner() {
  if (!Connected()) return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(x_.get(), xcb_get_selection_owner(x_.get(), clipboard_), nullptr));
  return owner && owner->owner != XCB_NONE;
}

SelectionRequestor::Outcome SelectionRequestor::Offered(Offer& offer) {
  if (!Connected()) return Outcome::TimedOut;  // the connection broke during the read
  QByteArray targets;
  const Outcome outcome =
      Transfer(targets_, targetsProperty_, [&](const char* data, int size) { targets.append(data, size); });
  if (outcome != Outcome::Done) return outcome;
  offer = Offer();
  bool utf8 = false, latin1 = false, text = false, plain = false;
  for (qsizetype i = 0; i + 4 <= targets.size(); i += 4) {
    uint32_t atom = 0;
    std::memcpy(&atom, targets.constData() + i, 4);
    utf8 = utf8 || atom == utf8String_;
    latin1 = latin1 || atom == XCB_ATOM_STRING;
    text = text || atom == textAtom_;
    plain = plain || atom == textPlain_;
    offer.secret = offer.secret || atom == passwordHint_;
    offer.stamp = offer.stamp || atom == timestamp_;
  }
  // The targets Qt reads as "text/plain", in the order Qt prefers them.
  offer.text = utf8 || latin1 || text || plain;
  offer.textTarget = utf8     ? utf8String_
                     : latin1 ? uint32_t{XCB_ATOM_STRING}
                     : text   ? textAtom_
                     : plain  ? textPlain_
                              : 0;
  return Outcome::Done;
}

SelectionRequestor::Outcome SelectionRequestor::ReadText(const Offer& offer, QString& text) {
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
        if (form == Form::Unknown) form = type == XCB_ATOM_STRING || type == textAtom_ ? Form::Latin1 : Form::Utf8;
        if (form == Form::Utf8 && bytes > 0) pieces.Expect(bytes);
      });
  if (outcome != Outcome::Done) return outcome;
  text = form == Form::Latin1 ? std::move(latin1) : pieces.Finish();
  // Qt drops the terminating NUL some owners add to a string.
  if (last == '\0') text.chop(1);
  return Outcome::Done;
}

SelectionRequestor::Outcome SelectionRequestor::ReadStamp(QByteArray& stamp) {
  if (!Connected()) return Outcome::TimedOut;  // the connection broke during the read
  QByteArray bytes;
  const Outcome outcome =
      Transfer(timestamp_, stampProperty_, [&](const char* data, int size) { bytes.append(data, size); });
  if (outcome == Outcome::Done) stamp = bytes;
  return outcome;
}

}  // namespace tess
