#pragma once
// The clipboard of a Wayland session through the data-control protocol, which
// compositors offer to clipboard managers: every change of the selection is
// reported to a client without a window or the keyboard focus, and such a
// client may set the selection. The newer ext_data_control_manager_v1 is used
// where the compositor offers it, else zwlr_data_control_manager_v1; the two
// carry the same messages.
//
// The compositor introduces each selection with its MIME types before any
// transfer, so a read fetches the content only when the selection changed since
// the last read; otherwise it answers with the text kept. A transfer goes
// through a pipe and never blocks: a read waits a moment for it, and one that
// takes longer goes on from the event loop (a read meanwhile gives Failed) until
// a later read takes its outcome.
//
// The connection is private to this object and served from the event loop. If
// it fails (the compositor went away), the loss is reported once and, where
// the program also has an X11 clipboard, that one serves from then on.
//
// Keeping (Clipboard::SetKeeping): when the selection becomes empty because its
// source went away, the text the watcher stored from it is put back as our own
// source; the read that notices the emptied selection puts it back first. Where
// XWayland runs beside (the fallback is an X11 clipboard), an X owner that goes
// away counts too: KWin goes on offering its content, gone with it, and says
// nothing. Once another clipboard manager is seen putting texts back (it fills
// the selection right after an owner went, or takes it from our put-back), it
// goes first: the text comes back only if it left the selection as it was.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/Clipboard.h"
#include "platform/ClipboardKeeper.h"

struct wl_callback;
struct wl_display;
struct wl_interface;
struct wl_proxy;
struct wl_registry;
class QSocketNotifier;

namespace tess {

class PipeReader;

class WaylandClipboard : public Clipboard {
  Q_OBJECT
 public:
  // Connects to $WAYLAND_DISPLAY. fallback serves once the connection failed.
  explicit WaylandClipboard(std::unique_ptr<Clipboard> fallback = nullptr, QObject* parent = nullptr);
  ~WaylandClipboard() override;

  // A data-control manager and a seat were bound: the object can serve.
  bool Available() const { return device_ != nullptr; }
  // The protocol bound, for the log.
  const char* Protocol() const;
  // The fallback given, handed back to serve in this object's place when it
  // is not Available().
  std::unique_ptr<Clipboard> TakeFallback() { return std::move(fallback_); }

  Status ReadText(QString& text) override;
  Status PutText(const QString& text) override;
  Status Clear() override;
  void SetKeeping(bool on) override;
  void Keep(const QString& text) override;

  // How many transfers of another program's content were started.
  int FetchCount() const { return fetchCount_; }

  // The interfaces of one of the two protocols.
  struct Family;

  // The messages of the compositor, public for its listeners only.
  void OnGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  void OnDataOffer(wl_proxy* offer);
  void OnOfferMime(wl_proxy* offer, const char* mime);
  void OnSelection(wl_proxy* offer);
  void OnPrimarySelection(wl_proxy* offer);
  void OnDeviceFinished();
  void OnSend(wl_proxy* source, int fd);
  void OnCancelled(wl_proxy* source);
  void OnSynced(wl_callback* callback);

 signals:
  // The selection became empty without this program clearing it: its owner
  // went away (or a program emptied it; the compositor does not tell which).
  void SelectionEmptied();

 private:
  struct Offer {
    QStringList mimes;
  };

  // Reads and dispatches what the compositor sent, waiting up to waitMs for it
  // and, while a transfer runs, for its pipe. False once the connection failed.
  bool Pump(int waitMs);
  bool Flush();
  // Waits for the compositor to answer everything asked so far, bounded.
  bool RoundTrip(int timeoutMs);
  // Sends a sync whose answer OnSynced receives.
  wl_callback* Sync();
  void Lose();
  void DestroyOffer(wl_proxy*& offer);
  void DestroySources();
  // The text of the current selection, waiting for its transfer until wait.
  Status FetchSelection(QString& text, const QDeadlineTimer& wait);
  // Takes what the pipe holds; asks the compositor to confirm an ended one.
  void AdvanceRead();
  void StopReading();
  // Puts back the text kept for an owner that went away, while the selection
  // is still the empty one it left.
  void Restore();
  void PlanRestore(const QString& text);
  // An X owner on XWayland went away without handing its content over.
  void XOwnerQuit();

  std::unique_ptr<Clipboard> fallback_;
  wl_display* display_ = nullptr;
  uint32_t seatGlobal_ = 0;  // the first seat announced: the session's own
  uint32_t extGlobal_ = 0;
  uint32_t wlrGlobal_ = 0;
  wl_registry* registry_ = nullptr;
  wl_proxy* seat_ = nullptr;
  wl_proxy* manager_ = nullptr;
  wl_proxy* device_ = nullptr;
  const Family* family_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  QSocketNotifier* writable_ = nullptr;  // armed while requests wait for room
  bool lost_ = false;
  bool finished_ = false;  // the compositor withdrew our device

  std::map<wl_proxy*, Offer> offers_;  // introduced, not yet the selection
  wl_proxy* selection_ = nullptr;
  QStringList selectionMimes_;
  wl_proxy* primary_ = nullptr;        // kept only to be destroyed in time
  quint64 generation_ = 0;             // counts selection changes
  bool clearing_ = false;              // our own Clear awaits its echo

  // What the last read answered, and for which selection.
  quint64 keptGeneration_ = ~quint64(0);
  Status keptStatus_ = Status::Ok;
  QString keptText_;

  std::unique_ptr<PipeReader> reader_;
  std::unique_ptr<QSocketNotifier> pipeNotifier_;  // reader_'s pipe, while it runs
  quint64 readerGeneration_ = 0;
  wl_callback* confirm_ = nullptr;  // after the pipe ended: has the owner stayed?
  bool confirmed_ = false;
  QDeadlineTimer confirmBound_;
  wl_callback* echo_ = nullptr;     // after our put or clear: has it come back?
  QDeadlineTimer echoBound_;
  int fetchCount_ = 0;

  std::map<wl_proxy*, QByteArray> sources_;  // ours, with their content
  wl_proxy* selectionSource_ = nullptr;      // the one we made the selection, until cancelled
  bool ownSelection_ = false;                // the selection is selectionSource_'s
  QString ownText_;

  ClipboardKeeper keeper_;
  uint64_t readKeeperGeneration_ = 0;  // the keeper's owner count at the last read
  std::optional<QString> restore_;     // to put back, while generation_ is restoreAt_
  quint64 restoreAt_ = 0;
  wl_proxy* restoreOver_ = nullptr;    // the selection it replaces: none, or a gone X owner's
  QDeadlineTimer restoreWait_;         // not before then
  QDeadlineTimer keeperActive_;        // after an owner went or our put-back: a foreign selection is a keeper's
  bool otherKeeper_ = false;           // another clipboard manager puts texts back
};

}  // namespace tess
