#include "platform/wayland/WaylandClipboard.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "log/Log.h"
#include "platform/wayland/PipeTransfer.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace tess {

// The interfaces of one of the two protocols. Both define the same requests and
// events in the same order, so one set of listeners and opcodes serves either;
// only the names the compositor knows them by differ.
struct WaylandClipboard::Family {
  const char* name;
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* source;
  const wl_interface* offer;
};

namespace {

const WaylandClipboard::Family* Ext() {
  static const WaylandClipboard::Family family{
      "ext_data_control_manager_v1", &ext_data_control_manager_v1_interface,
      &ext_data_control_device_v1_interface, &ext_data_control_source_v1_interface,
      &ext_data_control_offer_v1_interface};
  return &family;
}

const WaylandClipboard::Family* Wlr() {
  static const WaylandClipboard::Family family{
      "zwlr_data_control_manager_v1", &zwlr_data_control_manager_v1_interface,
      &zwlr_data_control_device_v1_interface, &zwlr_data_control_source_v1_interface,
      &zwlr_data_control_offer_v1_interface};
  return &family;
}

// Opcodes, the same in both protocols.
enum : uint32_t {
  kManagerCreateSource = 0,
  kManagerGetDevice = 1,
  kManagerDestroy = 2,
  kDeviceSetSelection = 0,
  kDeviceDestroy = 1,
  kSourceOffer = 0,
  kSourceDestroy = 1,
  kOfferReceive = 0,
  kOfferDestroy = 1,
};

// The text types, most preferred first: the first two say UTF-8 outright, the
// next two are UTF-8 in practice, STRING is Latin-1.
const std::array<QLatin1StringView, 5> kTextMimes{
    QLatin1StringView("text/plain;charset=utf-8"), QLatin1StringView("UTF8_STRING"),
    QLatin1StringView("text/plain"), QLatin1StringView("TEXT"), QLatin1StringView("STRING")};
// Password managers mark their texts with this type; its content does not matter.
const QLatin1StringView kPasswordManagerHint("x-kde-passwordManagerHint");

// A transfer may pause this long between two pieces, and last this long in all.
constexpr int kStallMs = 5000;
constexpr int kTotalMs = 30000;
// How long a read waits for a transfer before it leaves it to go on behind.
constexpr int kReadWaitMs = 150;
// The step of that wait.
constexpr int kPollMs = 10;
// Bound on the compositor's answer to a sync.
constexpr int kAnswerMs = 5000;
// A selection another program sets this soon after an owner went away, or after
// our put-back, comes from another clipboard manager: from then on it is given
// this long to put the text back before we do.
constexpr int kOtherKeeperWithinMs = 1000;
constexpr int kOtherKeeperFirstMs = 750;
// How long the compositor is given to report a change of its own once an X
// owner on XWayland went away.
constexpr int kXOwnerGraceMs = 300;

// The generated listener of a protocol object, for one of either family.
template <typename Listener>
void Listen(wl_proxy* proxy, const Listener& listener, void* data) {
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

WaylandClipboard* Self(void* data) { return static_cast<WaylandClipboard*>(data); }
wl_proxy* Proxy(void* object) { return static_cast<wl_proxy*>(object); }

void Destroy(wl_proxy* proxy, uint32_t opcode) {
  wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

const wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
      Self(data)->OnGlobal(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {}};

const ext_data_control_device_v1_listener kDeviceListener{
    [](void* data, ext_data_control_device_v1*, ext_data_control_offer_v1* offer) {
      Self(data)->OnDataOffer(Proxy(offer));
    },
    [](void* data, ext_data_control_device_v1*, ext_data_control_offer_v1* offer) {
      Self(data)->OnSelection(Proxy(offer));
    },
    [](void* data, ext_data_control_device_v1*) { Self(data)->OnDeviceFinished(); },
    [](void* data, ext_data_control_device_v1*, ext_data_control_offer_v1* offer) {
      Self(data)->OnPrimarySelection(Proxy(offer));
    }};

const ext_data_control_offer_v1_listener kOfferListener{
    [](void* data, ext_data_control_offer_v1* offer, const char* mime) {
      Self(data)->OnOfferMime(Proxy(offer), mime);
    }};

const ext_data_control_source_v1_listener kSourceListener{
    [](void* data, ext_data_control_source_v1* source, const char*, int32_t fd) {
      // Every type is served the same UTF-8 bytes.
      Self(data)->OnSend(Proxy(source), fd);
    },
    [](void* data, ext_data_control_source_v1* source) { Self(data)->OnCancelled(Proxy(source)); }};

const wl_callback_listener kSyncListener{
    [](void* data, wl_callback* callback, uint32_t) { Self(data)->OnSynced(callback); }};

const wl_callback_listener kRoundTripListener{
    [](void* data, wl_callback* callback, uint32_t) {
      *static_cast<bool*>(data) = true;
      wl_callback_destroy(callback);
    }};

}  // namespace

WaylandClipboard::WaylandClipboard(std::unique_ptr<Clipboard> fallback, QObject* parent)
    : Clipboard(parent), fallback_(std::move(fallback)) {
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) return;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  if (!RoundTrip(kAnswerMs)) return;
  family_ = extGlobal_ != 0 ? Ext() : wlrGlobal_ != 0 ? Wlr() : nullptr;
  if (family_ == nullptr || seatGlobal_ == 0) return;
  // Version 1 of either: the primary selection, which the newer zwlr version
  // adds, is not ours to watch.
  manager_ = static_cast<wl_proxy*>(
      wl_registry_bind(registry_, family_ == Ext() ? extGlobal_ : wlrGlobal_, family_->manager, 1));
  seat_ = static_cast<wl_proxy*>(wl_registry_bind(registry_, seatGlobal_, &wl_seat_interface, 1));
  wl_proxy* device = wl_proxy_marshal_flags(manager_, kManagerGetDevice, family_->device,
                                            wl_proxy_get_version(manager_), 0, nullptr, seat_);
  Listen(device, kDeviceListener, this);
  // The current selection comes right after the device.
  if (!RoundTrip(kAnswerMs) || finished_) {
    Destroy(device, kDeviceDestroy);
    return;
  }
  device_ = device;
  // A reader that closes its end early must not end the program with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Pump(0); });
  if (fallback_) connect(fallback_.get(), &Clipboard::OwnerQuit, this, &WaylandClipboard::XOwnerQuit);
}

WaylandClipboard::~WaylandClipboard() {
  pipeNotifier_.reset();
  reader_.reset();
  if (display_ == nullptr) return;
  if (!lost_) {
    if (confirm_ != nullptr) wl_callback_destroy(confirm_);
    if (echo_ != nullptr) wl_callback_destroy(echo_);
    for (auto& [offer, unused] : offers_) Destroy(offer, kOfferDestroy);
    if (selection_ != nullptr) Destroy(selection_, kOfferDestroy);
    if (primary_ != nullptr) Destroy(primary_, kOfferDestroy);
    DestroySources();
    if (device_ != nullptr) Destroy(device_, kDeviceDestroy);
    if (manager_ != nullptr) Destroy(manager_, kManagerDestroy);
    if (seat_ != nullptr) wl_proxy_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
  }
  wl_display_disconnect(display_);
}

const char* WaylandClipboard::Protocol() const { return family_ != nullptr ? family_->name : ""; }

// ---------------------------------------------------------------- connection

bool WaylandClipboard::Flush() {
  if (wl_display_flush(display_) >= 0) {
    if (writable_ != nullptr) writable_->setEnabled(false);
    return true;
  }
  if (errno != EAGAIN) return false;
  // The socket is full: the rest goes when it has room again.
  if (writable_ == nullptr && notifier_ != nullptr) {
    writable_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Write, this);
    connect(writable_, &QSocketNotifier::activated, this, [this] {
      if (!Flush()) Lose();
    });
  }
  if (writable_ != nullptr) writable_->setEnabled(true);
  return true;
}

bool WaylandClipboard::Pump(int waitMs) {
  if (lost_) return false;
  bool ok = true;
  while (ok && wl_display_prepare_read(display_) != 0) ok = wl_display_dispatch_pending(display_) >= 0;
  if (ok && !Flush()) {
    wl_display_cancel_read(display_);
    ok = false;
  }
  if (ok) {
    const bool reading = reader_ && reader_->state() == PipeReader::State::Reading;
    std::array<pollfd, 2> fds{pollfd{wl_display_get_fd(display_), POLLIN, 0},
                              pollfd{reading ? reader_->Fd() : -1, POLLIN, 0}};
    const int ready = ::poll(fds.data(), reading ? 2 : 1, waitMs);
    if (ready > 0 && fds[0].revents != 0)
      ok = wl_display_read_events(display_) >= 0;
    else
      wl_display_cancel_read(display_);
    ok = ok && wl_display_dispatch_pending(display_) >= 0 && Flush();
  }
  if (ok) AdvanceRead();
  if (!ok || finished_) Lose();
  return !lost_;
}

bool WaylandClipboard::RoundTrip(int timeoutMs) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kRoundTripListener, &done);
  const QDeadlineTimer deadline(timeoutMs);
  while (!done && !deadline.hasExpired()) {
    bool ok = true;
    while (ok && wl_display_prepare_read(display_) != 0) ok = wl_display_dispatch_pending(display_) >= 0;
    if (!ok) return false;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(deadline.remainingTime())) > 0) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  if (!done) wl_callback_destroy(callback);  // its late answer is dropped
  return done;
}

wl_callback* WaylandClipboard::Sync() {
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, this);
  return callback;
}

void WaylandClipboard::Lose() {
  if (lost_) return;
  lost_ = true;
  const int error = wl_display_get_error(display_);
  qCWarning(lcClipboard).nospace() << "the Wayland clipboard is gone ("
                                   << (finished_ ? QStringLiteral("the compositor withdrew it") : qt_error_string(error))
                                   << "); "
                         << (fallback_ ? "the X11 clipboard serves from now on" : "no clipboard from now on");
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  if (writable_ != nullptr) writable_->setEnabled(false);
  pipeNotifier_.reset();
  reader_.reset();
  // A failed connection takes no more requests: the objects are only freed.
  for (wl_callback* callback : {confirm_, echo_})
    if (callback != nullptr) wl_callback_destroy(callback);
  confirm_ = echo_ = nullptr;
  for (auto& [offer, unused] : offers_) wl_proxy_destroy(offer);
  offers_.clear();
  for (auto& [source, unused] : sources_) wl_proxy_destroy(source);
  sources_.clear();
  selectionSource_ = nullptr;
  for (wl_proxy** proxy : {&selection_, &primary_, &device_, &manager_, &seat_})
    if (*proxy != nullptr) wl_proxy_destroy(std::exchange(*proxy, nullptr));
  if (registry_ != nullptr) wl_registry_destroy(std::exchange(registry_, nullptr));
  if (fallback_) fallback_->SetKeeping(keeper_.On());
  // Told from the event loop: the loss may be found in the middle of a read.
  QMetaObject::invokeMethod(
      this, [this] { emit ConnectionLost(fallback_ != nullptr); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- the compositor's messages

void WaylandClipboard::OnGlobal(wl_registry*, uint32_t name, const char* interface, uint32_t) {
  const QLatin1StringView what(interface);
  if (what == QLatin1StringView("wl_seat") && seatGlobal_ == 0) seatGlobal_ = name;
  if (what == QLatin1StringView(Ext()->name)) extGlobal_ = name;
  if (what == QLatin1StringView(Wlr()->name)) wlrGlobal_ = name;
}

void WaylandClipboard::OnDataOffer(wl_proxy* offer) {
  offers_[offer];
  Listen(offer, kOfferListener, this);
}

void WaylandClipboard::OnOfferMime(wl_proxy* offer, const char* mime) {
  if (offer == selection_)
    selectionMimes_ << QString::fromUtf8(mime);
  else
    offers_[offer].mimes << QString::fromUtf8(mime);
}

void WaylandClipboard::OnSelection(wl_proxy* offer) {
  if (selection_ != nullptr && selection_ != offer) DestroyOffer(selection_);
  selection_ = offer;
  selectionMimes_.clear();
  if (const auto found = offers_.find(offer); found != offers_.end()) {
    selectionMimes_ = std::move(found->second.mimes);
    offers_.erase(found);
  }
  ++generation_;
  // Ours while the source we set is not cancelled: the compositor cancels it
  // before it reports the selection that replaces it. A name among the types
  // would tell nothing, as any program may offer any type.
  ownSelection_ = offer != nullptr && selectionSource_ != nullptr;
  if (offer != nullptr) {
    // Another program's content: what was kept belongs to the one before.
    if (!ownSelection_) {
      keeper_.OwnerChanged();
      // So soon after an owner went away, or after our put-back, it is another
      // keeper's doing.
      if (!otherKeeper_ && !keeperActive_.hasExpired()) {
        otherKeeper_ = true;
        qCInfo(lcClipboard) << "another clipboard manager puts texts back; it goes first from now on";
      }
      keeperActive_ = QDeadlineTimer();
    }
    return;
  }
  if (std::exchange(clearing_, false)) return;
  // The compositor does not say whether the source went away or a program
  // emptied the selection on purpose; either way the text kept for it, if
  // any, comes back, from the event loop or from the read that comes first.
  if (const std::optional<QString> kept = keeper_.OwnerGone()) {
    keeperActive_.setRemainingTime(kOtherKeeperWithinMs);
    PlanRestore(*kept);
  }
  QMetaObject::invokeMethod(this, &WaylandClipboard::SelectionEmptied, Qt::QueuedConnection);
}

void WaylandClipboard::PlanRestore(const QString& text) {
  restore_ = text;
  restoreAt_ = generation_;
  restoreOver_ = selection_;
  // Beside another keeper, the text comes back only if it left the selection as it was.
  restoreWait_ = otherKeeper_ ? QDeadlineTimer(kOtherKeeperFirstMs) : QDeadlineTimer();
  QTimer::singleShot(otherKeeper_ ? kOtherKeeperFirstMs : 0, this, &WaylandClipboard::Restore);
}

void WaylandClipboard::Restore() {
  if (!restore_ || !restoreWait_.hasExpired()) return;
  const QString text = *std::exchange(restore_, std::nullopt);
  if (lost_ || generation_ != restoreAt_ || selection_ != restoreOver_) return;
  if (PutText(text) == Status::Ok) {
    keeperActive_.setRemainingTime(kOtherKeeperWithinMs);
    qCDebug(lcClipboard) << "the owner went away; its text is served by us now";
  }
}

void WaylandClipboard::XOwnerQuit() {
  if (lost_) return;
  // sway empties the selection too, and the put-back follows from that. KWin
  // goes on offering the content of the X owner that is gone and reports no
  // change: once the compositor has had a moment to say one, the X owner's
  // content still offered is taken for gone.
  QTimer::singleShot(kXOwnerGraceMs, this, [this, at = generation_] {
    if (!Pump(0) || generation_ != at || selection_ == nullptr || ownSelection_) return;
    if (const std::optional<QString> kept = keeper_.OwnerGone()) {
      qCDebug(lcClipboard) << "an X owner went away; the compositor still offers its content";
      PlanRestore(*kept);
    }
  });
}

void WaylandClipboard::SetKeeping(bool on) {
  keeper_.SetOn(on);
  if (lost_ && fallback_) fallback_->SetKeeping(on);
}

void WaylandClipboard::Keep(const QString& text) {
  if (lost_ && fallback_) {
    fallback_->Keep(text);
    return;
  }
  // Storing the text let events run: its owner may have quit meanwhile.
  if (Pump(0)) {
    if (const std::optional<QString> late = keeper_.Keep(text, readKeeperGeneration_)) {
      PlanRestore(*late);
      Restore();
    }
  }
}

void WaylandClipboard::OnPrimarySelection(wl_proxy* offer) {
  if (primary_ != nullptr && primary_ != offer) DestroyOffer(primary_);
  primary_ = offer;
  offers_.erase(offer);
}

void WaylandClipboard::OnDeviceFinished() { finished_ = true; }

void WaylandClipboard::OnSend(wl_proxy* source, int fd) {
  const auto found = sources_.find(source);
  if (found == sources_.end()) {
    ::close(fd);
    return;
  }
  // Writes as the reader takes it and deletes itself at the end.
  new PipeWriter(fd, found->second, kStallMs, this);
}

void WaylandClipboard::OnCancelled(wl_proxy* source) {
  // Another selection replaced ours; transfers under way keep their own copy.
  if (source == selectionSource_) selectionSource_ = nullptr;
  sources_.erase(source);
  Destroy(source, kSourceDestroy);
}

void WaylandClipboard::OnSynced(wl_callback* callback) {
  if (callback == confirm_) {
    confirm_ = nullptr;
    confirmed_ = true;
  }
  if (callback == echo_) echo_ = nullptr;
  wl_callback_destroy(callback);
}

void WaylandClipboard::DestroyOffer(wl_proxy*& offer) {
  offers_.erase(offer);
  Destroy(offer, kOfferDestroy);
  offer = nullptr;
}

void WaylandClipboard::DestroySources() {
  for (auto& [source, unused] : sources_) Destroy(source, kSourceDestroy);
  sources_.clear();
}

// ---------------------------------------------------------------- the clipboard

Clipboard::Status WaylandClipboard::ReadText(QString& text) {
  const QDeadlineTimer wait(kReadWaitMs);
  // An owner that went away is replaced before the read: it finds the text
  // put back, not the gap.
  if (!lost_ && Pump(0) && restore_) Restore();
  // Our own put or clear that has not come back yet: the selection known is older.
  while (!lost_ && Pump(0) && echo_ != nullptr) {
    if (echoBound_.hasExpired()) {
      wl_callback_destroy(std::exchange(echo_, nullptr));
      break;
    }
    if (wait.hasExpired()) return Status::Failed;
    Pump(kPollMs);
  }
  if (lost_) return fallback_ ? fallback_->ReadText(text) : Status::Failed;
  readKeeperGeneration_ = keeper_.Generation();
  if (keptGeneration_ != generation_) {
    const Status status = FetchSelection(text, wait);
    if (lost_) return fallback_ ? fallback_->ReadText(text) : Status::Failed;
    return status;
  }
  if (keptStatus_ == Status::Ok) text = keptText_;
  return keptStatus_;
}

Clipboard::Status WaylandClipboard::FetchSelection(QString& text, const QDeadlineTimer& wait) {
  auto keep = [&](Status status, const QString& kept) {
    keptGeneration_ = generation_;
    keptStatus_ = status;
    keptText_ = kept;
    if (status == Status::Ok) text = kept;
    return status;
  };
  if (selection_ == nullptr) return keep(Status::Ok, QString());
  if (ownSelection_) return keep(Status::Ok, ownText_);
  // A secret's text is read too, only to be digested and dropped: its digest
  // knows it again should another owner offer it without the mark.
  const bool secret = selectionMimes_.contains(kPasswordManagerHint);
  QString mime;
  for (const QLatin1StringView wanted : kTextMimes) {
    for (const QString& offered : selectionMimes_) {
      if (offered.compare(wanted, Qt::CaseInsensitive) == 0) {
        mime = offered;
        break;
      }
    }
    if (!mime.isEmpty()) break;
  }
  if (mime.isEmpty()) return keep(secret ? Status::Secret : Status::Ok, QString());  // a picture, files: no text

  if (!reader_ || readerGeneration_ != generation_) {
    StopReading();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Status::Failed;
    // The request carries a copy of the write end; ours is closed at once, so
    // that the pipe ends when the owner closes its copy.
    wl_proxy_marshal_flags(selection_, kOfferReceive, nullptr, wl_proxy_get_version(selection_), 0,
                           mime.toUtf8().constData(), fds[1]);
    ::close(fds[1]);
    const auto encoding = mime == QLatin1StringView("STRING") ? PipeReader::Encoding::Latin1
                                                              : PipeReader::Encoding::Utf8;
    reader_ = std::make_unique<PipeReader>(fds[0], encoding, kStallMs, kTotalMs, kLargestTextBytes);
    readerGeneration_ = generation_;
    ++fetchCount_;
    // The transfer goes on from the event loop between reads.
    pipeNotifier_ = std::make_unique<QSocketNotifier>(reader_->Fd(), QSocketNotifier::Read);
    connect(pipeNotifier_.get(), &QSocketNotifier::activated, this, [this] { AdvanceRead(); });
  }
  while (true) {
    if (!Pump(static_cast<int>(std::min<qint64>(kPollMs, wait.remainingTime()))) || !reader_) return Status::Failed;
    // The selection changed meanwhile: what was read is no longer the clipboard,
    // and may be half a text if its owner quit. The next read starts over.
    if (readerGeneration_ != generation_) return Status::Failed;
    if (const PipeReader::State state = reader_->state();
        state == PipeReader::State::Failed || state == PipeReader::State::TooBig) {
      // Not asked again until the selection changes: a hung owner would hold
      // up every tick.
      StopReading();
      if (state == PipeReader::State::TooBig)
        qCWarning(lcClipboard) << "the selection's text is over" << (kLargestTextBytes >> 20)
                               << "MiB: not read, not stored";
      else
        qCWarning(lcClipboard) << "the owner of the selection did not finish its text in time";
      return keep(secret ? Status::Secret : Status::Failed, QString());
    }
    // An owner that quits in the middle also ends the pipe. Its selection then
    // goes away, which the compositor says before it answers the sync sent
    // once the end was seen.
    if (reader_->state() == PipeReader::State::Ended && confirmed_) {
      const QString read = reader_->Take();
      StopReading();
      if (secret) keeper_.Secrets().NoteText(read);
      if (secret || keeper_.Secrets().Seen(read)) return keep(Status::Secret, QString());
      return keep(Status::Ok, read);
    }
    if (confirm_ != nullptr && confirmBound_.hasExpired()) {
      StopReading();
      return keep(secret ? Status::Secret : Status::Failed, QString());
    }
    // Still coming: a later read takes it.
    if (wait.hasExpired()) return Status::Failed;
  }
}

void WaylandClipboard::AdvanceRead() {
  if (!reader_) return;
  if (reader_->Drain() == PipeReader::State::Ended && !confirmed_ && confirm_ == nullptr) {
    confirm_ = Sync();
    confirmBound_.setRemainingTime(kAnswerMs);
    if (!Flush()) Lose();
  }
  // The reader closed the pipe once it ended or failed.
  if (reader_ && reader_->state() != PipeReader::State::Reading && pipeNotifier_) pipeNotifier_->setEnabled(false);
}

void WaylandClipboard::StopReading() {
  pipeNotifier_.reset();
  reader_.reset();
  if (confirm_ != nullptr) wl_callback_destroy(std::exchange(confirm_, nullptr));
  confirmed_ = false;
}

Clipboard::Status WaylandClipboard::PutText(const QString& text) {
  if (!lost_) Pump(0);
  if (lost_) return fallback_ ? fallback_->PutText(text) : Status::Failed;
  wl_proxy* source = wl_proxy_marshal_flags(manager_, kManagerCreateSource, family_->source,
                                            wl_proxy_get_version(manager_), 0, nullptr);
  Listen(source, kSourceListener, this);
  for (const QLatin1StringView mime : kTextMimes)
    wl_proxy_marshal_flags(source, kSourceOffer, nullptr, wl_proxy_get_version(source), 0, mime.data());
  // Every text type is served as UTF-8, as the programs that read them expect.
  sources_[source] = text.toUtf8();
  selectionSource_ = source;
  ownText_ = text;
  wl_proxy_marshal_flags(device_, kDeviceSetSelection, nullptr, wl_proxy_get_version(device_), 0, source);
  if (echo_ != nullptr) wl_callback_destroy(echo_);
  echo_ = Sync();
  echoBound_.setRemainingTime(kAnswerMs);
  if (!Flush()) {
    Lose();
    return fallback_ ? fallback_->PutText(text) : Status::Failed;
  }
  return Status::Ok;
}

Clipboard::Status WaylandClipboard::Clear() {
  if (!lost_) Pump(0);
  if (lost_) return fallback_ ? fallback_->Clear() : Status::Failed;
  wl_proxy_marshal_flags(device_, kDeviceSetSelection, nullptr, wl_proxy_get_version(device_), 0, nullptr);
  selectionSource_ = nullptr;
  clearing_ = true;
  keeper_.OwnerChanged();  // emptied on purpose: nothing comes back
  if (echo_ != nullptr) wl_callback_destroy(echo_);
  echo_ = Sync();
  echoBound_.setRemainingTime(kAnswerMs);
  if (!Flush()) {
    Lose();
    return fallback_ ? fallback_->Clear() : Status::Failed;
  }
  return Status::Ok;
}

}  // namespace tess
