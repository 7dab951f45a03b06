#include "platform/x11/SelectionOwner.h"

#include <algorithm>
#include <array>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "log/Log.h"

namespace tess {

namespace {

constexpr uint32_t kNone = 0;
constexpr uint8_t kBadWindow = 3;
// How long a time stamp from the server may take: it answers at once unless it is gone.
constexpr int kServerTimeMs = 2000;
// Events handled before the event loop gets its turn again.
constexpr int kEventsPerPass = 32;

int64_t NowMs() { return QDeadlineTimer::current().deadline(); }

// A reader deleted a property: for a transfer, that asks for its next piece.
bool IsPieceRequest(const void* event) {
  if ((static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  return static_cast<const xcb_property_notify_event_t*>(event)->state == XCB_PROPERTY_DELETE;
}

// How many bytes from `from` go in a piece of at most `piece` bytes when the
// piece must end between two UTF-8 sequences: some readers (Tk) decode each
// piece by itself. It ends before the continuation bytes it would cut off.
qsizetype WholeCharacters(const QByteArray& bytes, qsizetype from, qsizetype piece) {
  const qsizetype end = from + piece;
  qsizetype cut = end;
  while (cut < bytes.size() && cut > end - 3 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80) --cut;
  return cut - from;
}

}  // namespace

SelectionOwner::SelectionOwner(const QByteArray& displayName, QObject* parent)
    : QObject(parent), x_(displayName) {
  static_cast<void>(Connect());
}

SelectionOwner::~SelectionOwner() {
  // A program waiting for its hand-over is not left to its timeout.
  while (!saves_.empty()) static_cast<void>(AnswerSave(saves_.front().id, false));
}

bool SelectionOwner::Connected() const { return x_.get() != nullptr; }

bool SelectionOwner::Connect() {
  if (!x_.Open({{&clipboard_, "CLIPBOARD"},
                {&manager_atom_, "CLIPBOARD_MANAGER"},
                {&managerMessage_, "MANAGER"},
                {&targets_, "TARGETS"},
                {&timestamp_, "TIMESTAMP"},
                {&saveTargets_, "SAVE_TARGETS"},
                {&incr_, "INCR"},
                {&utf8String_, "UTF8_STRING"},
                {&text_atom_, "TEXT"},
                {&textPlain_, "text/plain"},
                {&textPlainUtf8_, "text/plain;charset=utf-8"},
                {&stampProperty_, "TESSALORO_OWNER_TIME"},
                {&null_, "NULL"}}))
    return false;
  root_ = x_.Root();
  resourceMask_ = xcb_get_setup(x_.get())->resource_id_mask;
  window_ = x_.NewWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);

  // The request size the server takes bounds what goes out in one property.
  const uint64_t maxRequestBytes = uint64_t{xcb_get_maximum_request_length(x_.get())} * 4;
  incrFrom_ = static_cast<qsizetype>(std::min<uint64_t>(kIncrFromBytes, maxRequestBytes - 1024));

  // XFixes reports when the clipboard changes hands, and why: an owner that
  // quit is told apart from one that emptied the clipboard.
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(x_.get(), &xcb_xfixes_id);
  if (xfixes != nullptr && xfixes->present != 0) {
    const XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(x_.get(), xcb_xfixes_query_version(x_.get(), 5, 0), nullptr));
    xfixesEvent_ = xfixes->first_event;
    xcb_xfixes_select_selection_input(x_.get(), window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  } else {
    qCWarning(lcClipboard) << "no XFixes: an owner that quits is not noticed";
  }
  Flush();

  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_.get()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Dispatch(); });
  stallTimer_ = new QTimer(this);
  stallTimer_->setInterval(kStalledTransferMs / 4);
  connect(stallTimer_, &QTimer::timeout, this, &SelectionOwner::DropStalled);
  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(kSaveAnswerMs);
  connect(saveTimer_, &QTimer::timeout, this, [this] {
    if (!saves_.empty()) {
      qCWarning(lcClipboard) << "hand-over not answered in time";
      static_cast<void>(AnswerSave(saves_.front().id, false));
    }
  });
  return true;
}

void SelectionOwner::Flush() {
  if (x_.get() != nullptr) xcb_flush(x_.get());
}

uint32_t SelectionOwner::ServerTime() {
  const uint32_t time = x_.ServerTime(window_, stampProperty_, NowMs() + kServerTimeMs, nullptr,
                                      [this](EventPtr event) { stashed_.push_back(std::move(event)); });
  DispatchSoon();
  if (time == XCB_CURRENT_TIME) qCWarning(lcClipboard) << "no time stamp from the X server";
  return time;
}

uint32_t SelectionOwner::OwnerOf(uint32_t selection) {
  const XcbReply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(x_.get(), xcb_get_selection_owner(x_.get(), selection), nullptr));
  const uint32_t owner = reply ? reply->owner : kNone;
  DispatchSoon();
  return owner;
}

bool SelectionOwner::Own(const QString& text) {
  if (x_.get() == nullptr) return false;
  if (!OwnAt(text, ServerTime())) {
    qCWarning(lcClipboard) << "the X server did not give us the clipboard";
    return false;
  }
  return true;
}

bool SelectionOwner::PutBack(const QString& text) {
  if (x_.get() == nullptr || goneTime_ == XCB_CURRENT_TIME) return false;
  // Taken since by another program, whose notice may still be on its way to us.
  if (OwnerOf(clipboard_) != kNone) return false;
  // Claimed as of the moment the owner went: the server refuses the claim should
  // another program have taken the clipboard after that, even since the ask.
  return OwnAt(text, goneTime_);
}

bool SelectionOwner::OwnAt(const QString& text, uint32_t time) {
  xcb_set_selection_owner(x_.get(), window_, clipboard_, time);
  if (OwnerOf(clipboard_) != window_) return false;
  owns_ = true;
  ownTime_ = time;
  DropText();
  text_ = text;
  return true;
}

void SelectionOwner::DropText() {
  text_.clear();
  utf8_.clear();
  latin1_.clear();
}

bool SelectionOwner::Clear() {
  if (x_.get() == nullptr) return false;
  xcb_set_selection_owner(x_.get(), kNone, clipboard_, ServerTime());
  Flush();
  owns_ = false;
  DropText();
  return true;
}

void SelectionOwner::Sync() {
  if (x_.get() == nullptr) return;
  // A round trip: every event sent before its answer is in our queue after it.
  const XcbReply<xcb_get_input_focus_reply_t> done(
      xcb_get_input_focus_reply(x_.get(), xcb_get_input_focus(x_.get()), nullptr));
  Dispatch(true);
}

SelectionOwner::Manager SelectionOwner::TakeManager() {
  if (x_.get() == nullptr) return Manager::Failed;
  if (manager_) return Manager::Taken;
  const uint32_t owner = OwnerOf(manager_atom_);
  if (owner != kNone && owner != window_) return Manager::HeldByOther;
  const uint32_t time = ServerTime();
  xcb_set_selection_owner(x_.get(), window_, manager_atom_, time);
  if (OwnerOf(manager_atom_) != window_) return Manager::HeldByOther;
  manager_ = true;
  managerTime_ = time;
  // Programs that wait for a clipboard manager learn of it from the root window.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = root_;
  message.type = managerMessage_;
  message.data.data32[0] = time;
  message.data.data32[1] = manager_atom_;
  message.data.data32[2] = window_;
  static_assert(sizeof message == 32);
  xcb_send_event(x_.get(), 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
  Flush();
  return Manager::Taken;
}

bool SelectionOwner::ManagerHeldByOther() {
  if (x_.get() == nullptr) return false;
  const uint32_t owner = OwnerOf(manager_atom_);
  return owner != kNone && owner != window_;
}

void SelectionOwner::ReleaseManager() {
  if (x_.get() == nullptr || !manager_) return;
  while (!saves_.empty()) static_cast<void>(AnswerSave(saves_.front().id, false));
  xcb_set_selection_owner(x_.get(), kNone, manager_atom_, ServerTime());
  Flush();
  manager_ = false;
}

void SelectionOwner::DispatchSoon() {
  if (dispatchQueued_ || dispatching_) return;
  dispatchQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    dispatchQueued_ = false;
    Dispatch();
  });
}

void SelectionOwner::Dispatch(bool queued) {
  // The outer pass goes on with whatever a handler's round trips queued.
  if (x_.get() == nullptr || dispatching_) return;
  dispatching_ = true;
  // Readers answer each piece with a request for the next, and every piece
  // written lets xcb read more of them: events can come as fast as they are
  // handled. So a pass takes a batch, then the loop has its turn; a pass over
  // what is queued already takes all but the requests for pieces, which it
  // leaves to the batches.
  std::deque<EventPtr> pieceRequests;
  int handled = 0;
  while (queued || handled < kEventsPerPass) {
    EventPtr event;
    if (!stashed_.empty()) {
      event = std::move(stashed_.front());
      stashed_.pop_front();
    } else {
      event.reset(queued ? xcb_poll_for_queued_event(x_.get()) : xcb_poll_for_event(x_.get()));
    }
    if (!event) break;
    if (queued && IsPieceRequest(event.get())) {
      pieceRequests.push_back(std::move(event));
      continue;
    }
    Handle(event.get());
    ++handled;
  }
  stashed_.insert(stashed_.begin(), std::make_move_iterator(pieceRequests.begin()),
                  std::make_move_iterator(pieceRequests.end()));
  dispatching_ = false;
  if (handled == kEventsPerPass || !stashed_.empty()) DispatchSoon();
  if (xcb_connection_has_error(x_.get()) != 0 && notifier_ != nullptr && notifier_->isEnabled()) {
    qCWarning(lcClipboard) << "connection to the X server lost";
    notifier_->setEnabled(false);
  }
}

void SelectionOwner::Handle(const void* event) {
  const uint8_t type = static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F;
  switch (type) {
    case 0: {
      // A reader whose window went away before we watched it.
      const auto* error = static_cast<const xcb_generic_error_t*>(event);
      if (error->error_code == kBadWindow) ForgetReader(error->resource_id);
      return;
    }
    case XCB_DESTROY_NOTIFY:
      // A reader whose window went away in the middle of a transfer, or whose
      // program ended: the server may give its id to another program soon.
      ForgetReader(static_cast<const xcb_destroy_notify_event_t*>(event)->window);
      return;
    case XCB_SELECTION_REQUEST:
      HandleRequest(*static_cast<const xcb_selection_request_event_t*>(event));
      return;
    case XCB_SELECTION_CLEAR: {
      const auto* clear = static_cast<const xcb_selection_clear_event_t*>(event);
      // One from before we took the selection again is stale.
      if (clear->selection == clipboard_ && (ownTime_ == XCB_CURRENT_TIME || clear->time >= ownTime_)) {
        owns_ = false;
        DropText();
      } else if (clear->selection == manager_atom_) {
        manager_ = false;
      }
      return;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
      if (notify->state == XCB_PROPERTY_DELETE) Advance(notify->window, notify->atom);
      return;
    }
    default:
      if (xfixesEvent_ != 0 && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) HandleSelectionNotice(event);
      return;
  }
}

void SelectionOwner::HandleSelectionNotice(const void* event) {
  const auto* notice = static_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (notice->selection != clipboard_ || notice->owner == window_) return;
  if (owns_) {
    // A change from before we took the clipboard says nothing of now.
    if (ownTime_ != XCB_CURRENT_TIME && notice->timestamp < ownTime_) return;
    owns_ = false;
    DropText();
  }
  const bool gone = notice->owner == kNone &&
                    (notice->subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_WINDOW_DESTROY ||
                     notice->subtype == XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE);
  if (gone) {
    goneTime_ = notice->timestamp;
    emit OwnerGone();
  } else {
    emit OwnerChanged();
  }
}

void SelectionOwner::HandleRequest(const xcb_selection_request_event_t& request) {
  // We never ask ourselves: a request in the name of a window of ours is
  // another program's doing, and serving it would change that window's events.
  if (ClientOf(request.requestor) == ClientOf(window_)) {
    qCWarning(lcClipboard) << "a request named a window of ours as its requestor; ignored";
    return;
  }
  // Obsolete clients name no property: the target stands for it.
  const uint32_t property = request.property != kNone ? request.property : request.target;
  bool answered = false;
  if (request.selection == clipboard_) answered = ServeClipboard(request, property);
  if (request.selection == manager_atom_) answered = ServeManager(request, property);
  if (!answered) Notify(request.requestor, request.selection, request.target, kNone, request.time);
  Flush();
}

bool SelectionOwner::ServeClipboard(const xcb_selection_request_event_t& request, uint32_t property) {
  // A request made before we took the clipboard is for the owner before us.
  if (!owns_ || (request.time != XCB_CURRENT_TIME && ownTime_ != XCB_CURRENT_TIME && request.time < ownTime_))
    return false;
  const uint32_t target = request.target;
  if (target == targets_) {
    const std::array<uint32_t, 7> offered{targets_, timestamp_, utf8String_, textPlainUtf8_,
                                          XCB_ATOM_STRING, text_atom_, textPlain_};
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        offered.size(), offered.data());
  } else if (target == timestamp_) {
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &ownTime_);
  } else if (target == utf8String_ || target == textPlainUtf8_ || target == textPlain_ || target == text_atom_ ||
             target == XCB_ATOM_STRING) {
    // TEXT leaves the encoding to the owner: ours is UTF-8.
    if (!SendBytes(request.requestor, property, target == text_atom_ ? utf8String_ : target, Encoded(target)))
      return false;
  } else {
    return false;
  }
  Notify(request.requestor, request.selection, request.target, property, request.time);
  return true;
}

const QByteArray& SelectionOwner::Encoded(uint32_t target) {
  if (target == XCB_ATOM_STRING) {
    // Characters beyond Latin-1 become '?'.
    if (latin1_.isNull()) latin1_ = text_.toLatin1();
    return latin1_;
  }
  if (utf8_.isNull()) utf8_ = text_.toUtf8();
  return utf8_;
}

bool SelectionOwner::SendBytes(uint32_t requestor, uint32_t property, uint32_t type, const QByteArray& bytes) {
  if (bytes.size() >= incrFrom_) return StartTransfer(requestor, property, type, bytes);
  xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                      static_cast<uint32_t>(bytes.size()), bytes.constData());
  return true;
}

bool SelectionOwner::StartTransfer(uint32_t requestor, uint32_t property, uint32_t type, const QByteArray& bytes) {
  if (bytes.size() > qsizetype{UINT32_MAX}) return false;
  // A new request on the same property replaces the unfinished one.
  for (size_t i = transfers_.size(); i-- > 0;) {
    if (transfers_[i].requestor == requestor && transfers_[i].property == property)
      transfers_.erase(transfers_.begin() + static_cast<long>(i));
  }
  // One program's readers, stalled or gone, must not take every place.
  const uint32_t client = ClientOf(requestor);
  const auto full = [&] {
    const auto ofClient = std::count_if(transfers_.begin(), transfers_.end(),
                                        [&](const Transfer& transfer) { return ClientOf(transfer.requestor) == client; });
    return ofClient >= kMaxTransfersPerClient || static_cast<int>(transfers_.size()) >= kMaxTransfers;
  };
  if (full()) DropStalled();
  if (full()) {
    qCWarning(lcClipboard) << "too many transfers at once; request refused";
    return false;
  }
  // The reader asks for each piece by deleting the property: we watch its
  // window, and for its end.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x_.get(), requestor, XCB_CW_EVENT_MASK, &events);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, requestor, property, incr_, 32, 1, &size);
  transfers_.push_back(Transfer{requestor, property, type, bytes, 0, NowMs()});
  if (!stallTimer_->isActive()) stallTimer_->start();
  return true;
}

void SelectionOwner::Advance(uint32_t window, uint32_t property) {
  const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
    return transfer.requestor == window && transfer.property == property;
  });
  if (it == transfers_.end()) return;
  Transfer& transfer = *it;
  qsizetype piece = std::min<qsizetype>(kIncrPieceBytes, transfer.bytes.size() - transfer.sent);
  if (transfer.type != XCB_ATOM_STRING) piece = WholeCharacters(transfer.bytes, transfer.sent, piece);
  xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, window, property, transfer.type, 8,
                      static_cast<uint32_t>(piece), transfer.bytes.constData() + transfer.sent);
  transfer.sent += piece;
  transfer.lastMs = NowMs();
  // The empty piece closes the transfer.
  if (piece == 0) EndTransfer(static_cast<size_t>(it - transfers_.begin()));
  Flush();
}

void SelectionOwner::EndTransfer(size_t index) {
  const uint32_t requestor = transfers_[index].requestor;
  transfers_.erase(transfers_.begin() + static_cast<long>(index));
  const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                [&](const Transfer& transfer) { return transfer.requestor == requestor; });
  // Our own window keeps the events its server times come by.
  if (!more && ClientOf(requestor) != ClientOf(window_)) {
    const uint32_t events = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(x_.get(), requestor, XCB_CW_EVENT_MASK, &events);
  }
  if (transfers_.empty()) stallTimer_->stop();
}

void SelectionOwner::ForgetReader(uint32_t window) {
  for (size_t i = transfers_.size(); i-- > 0;) {
    if (transfers_[i].requestor == window) transfers_.erase(transfers_.begin() + static_cast<long>(i));
  }
  if (transfers_.empty()) stallTimer_->stop();
}

void SelectionOwner::DropStalled() {
  const int64_t now = NowMs();
  for (size_t i = transfers_.size(); i-- > 0;) {
    if (now - transfers_[i].lastMs > kStalledTransferMs) {
      qCWarning(lcClipboard) << "a reader stopped taking its pieces; transfer dropped";
      EndTransfer(i);
    }
  }
  Flush();
}

bool SelectionOwner::ServeManager(const xcb_selection_request_event_t& request, uint32_t property) {
  if (!manager_) return false;
  const uint32_t target = request.target;
  if (target == targets_) {
    const std::array<uint32_t, 3> offered{targets_, timestamp_, saveTargets_};
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        offered.size(), offered.data());
  } else if (target == timestamp_) {
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &managerTime_);
  } else if (target == saveTargets_) {
    // Only the program that owns the clipboard may hand it over. GTK and Qt ask
    // from the very window that owns it; any window of that program will do.
    const uint32_t owner = OwnerOf(clipboard_);
    if (owner == kNone || ClientOf(owner) != ClientOf(request.requestor)) {
      qCWarning(lcClipboard) << "a hand-over asked by a program that does not own the clipboard; refused";
      return false;
    }
    // One hand-over at a time: the present owner's replaces one still waiting,
    // whose owner has gone on since or stalls.
    while (!saves_.empty()) static_cast<void>(AnswerSave(saves_.front().id, false));
    const uint64_t id = nextSaveId_++;
    saves_.push_back(PendingSave{id, request.requestor, request.selection, target, property, request.time});
    saveTimer_->start();
    emit SaveRequested(id);  // answered now or later, through AnswerSave
    return true;
  } else {
    return false;
  }
  Notify(request.requestor, request.selection, request.target, property, request.time);
  return true;
}

bool SelectionOwner::AnswerSave(uint64_t id, bool saved) {
  const auto it = std::find_if(saves_.begin(), saves_.end(), [&](const PendingSave& save) { return save.id == id; });
  if (it == saves_.end() || x_.get() == nullptr) return false;
  const PendingSave save = *it;
  saves_.erase(it);
  if (saves_.empty()) saveTimer_->stop();
  if (saved) {
    // A target with only a side effect answers with an empty property of type NULL.
    xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, save.requestor, save.property, null_, 32, 0, nullptr);
  }
  Notify(save.requestor, save.selection, save.target, saved ? save.property : kNone, save.time);
  Flush();
  return true;
}

void SelectionOwner::Notify(uint32_t requestor, uint32_t selection, uint32_t target, uint32_t property,
                            uint32_t time) {
  // Sent events are always 32 bytes long; this one is shorter.
  union {
    xcb_selection_notify_event_t notify;
    char bytes[32];
  } event{};
  xcb_selection_notify_event_t& notify = event.notify;
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = time;
  notify.requestor = requestor;
  notify.selection = selection;
  notify.target = target;
  notify.property = property;
  xcb_send_event(x_.get(), 0, requestor, XCB_EVENT_MASK_NO_EVENT, event.bytes);
}

}  // namespace tess
