#pragma once
// The requestor's side of the CLIPBOARD selection (SelectionOwner is the
// owner's): reads it as text over a connection of its own to the X server,
// decoding each piece as it arrives. Qt's clipboard gathers the whole transfer
// first and decodes it afterwards, so a text of 10 MB needs its 10 MB of bytes
// and its 20 MB decoded at once; here the bytes are never whole, and the peak
// is the decoded text and one piece.
//
// The owner is another program and may do anything: answer late, never, in
// trickles, or for a request given up long ago. So every read (Begin .. End)
// asks from a window of its own: an answer meant for an earlier read never
// reaches a later one. A read that ends with a request still open (called off,
// or past its deadline) lets that answer finish first, for a few seconds, taking
// and dropping its pieces: an owner often serves one requestor at a time, and
// some quit on an error when the window they write to has gone. Each request of a read
// has its own property and its own server time, and an answer is taken only when
// requestor, selection, target, property and time all match. A read has one
// deadline for everything it asks, and can be called off from another thread.
//
// Not thread-safe: one thread uses an object (ReaderThread's), and the
// connection is made on the GUI thread (Connect), never on the reading one
// (see XConnection).
//
// The answer matches what QMimeData::text() gives: UTF8_STRING decoded as UTF-8,
// STRING and TEXT as Latin-1, without one trailing NUL.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/XConnection.h"
#include "platform/x11/XcbReply.h"

struct xcb_get_property_reply_t;

namespace tess {

class SelectionRequestor {
 public:
  // displayName as for XOpenDisplay; empty for $DISPLAY. Connect() makes the connection.
  explicit SelectionRequestor(QByteArray displayName);
  ~SelectionRequestor();
  SelectionRequestor(const SelectionRequestor&) = delete;
  SelectionRequestor& operator=(const SelectionRequestor&) = delete;

  enum class Outcome {
    Done,       // the owner gave its whole answer
    Refused,    // the owner refused the conversion, or no owner: Qt reads that as ""
    TimedOut,   // no whole answer: the deadline passed, the read was called off,
                // or the owner or the connection went away in the middle
    TooBig,     // the answer went past the largest size taken: nothing of it is kept
  };

  // Makes the connection, or a new one in place of a broken one (the windows of
  // the old one went with it); true when there is one. On the GUI thread only,
  // never during a read.
  [[nodiscard]] bool Connect();
  // A connection that works is there.
  bool Connected() const;

  // The largest answer taken, in bytes; the default is kLargestTextBytes.
  // Tests lower it.
  void SetLargestBytes(qsizetype bytes) { largestBytes_ = bytes; }

  // Starts a read that must end by deadlineMs (a QDeadlineTimer::current()
  // value); every step gives up when *cancel turns true. False: no connection.
  [[nodiscard]] bool Begin(int64_t deadlineMs, const std::atomic<bool>* cancel);
  // Ends the read. An answer still under way is taken in and dropped for a
  // bounded time (or until *quit), then the window goes; a window whose owner is
  // still sending is kept aside, out of every later read's way.
  void End(const std::atomic<bool>* quit = nullptr);

  // What the owner of CLIPBOARD offers, from its TARGETS.
  struct Offer {
    bool text = false;    // a plain-text target of any encoding
    uint32_t textTarget = 0;  // the one to ask for it: UTF8_STRING first
    bool secret = false;  // a password manager's mark
    bool stamp = false;   // TIMESTAMP
  };
  // The calls below run inside Begin .. End.
  Outcome Offered(Offer& offer);
  // The text, in the best form the owner offers.
  Outcome ReadText(const Offer& offer, QString& text);
  // The owner's TIMESTAMP, as its bytes.
  Outcome ReadStamp(QByteArray& stamp);
  // Whether CLIPBOARD has an owner at all.
  bool HasOwner();

 private:
  using Sink = std::function<void(const char*, int)>;
  // Told the type of the answer and how many bytes its property holds, before
  // its first piece; an INCR announcement is not believed, as an owner may
  // claim any size there.
  using Expect = std::function<void(uint32_t type, qsizetype bytes)>;
  // Converts CLIPBOARD to target into property and gives the bytes to sink as
  // they come.
  Outcome Transfer(uint32_t target, uint32_t property, const Sink& sink, const Expect& expect = {});
  template <typename T>
  using Reply = XcbReply<T>;
  using PropertyReply = Reply<xcb_get_property_reply_t>;
  // One piece of a property of our window, from offsetBytes (a multiple of 4).
  PropertyReply ReadPiece(uint32_t property, uint32_t offsetBytes);
  // Gives a property to sink a piece at a time, from its first piece on, then
  // deletes it. bytes: how many it held; total: how many the answer has given
  // so far, this property's included, which must stay within largestBytes_.
  enum class Drained { Whole, Broken, TooBig };
  Drained DrainProperty(uint32_t property, PropertyReply piece, const Sink& sink, const Expect& expect,
                        uint64_t& bytes, uint64_t& total);
  // The request of the read still open, if any, and how far its answer came.
  struct Open {
    enum class Stage { Asked, Pieces } stage = Stage::Asked;
    uint32_t target = 0;
    uint32_t property = 0;
    uint32_t time = 0;
  };
  // Takes in and drops the open request's answer; true when it ended.
  bool FinishOpen();
  // The event is our window's answer to the open request; property: the one it
  // names, None when refused.
  bool IsAnswer(const void* event, uint8_t type, uint32_t& property) const;
  // The event brings a new piece of the open request's incremental answer.
  bool IsNewPiece(const void* event, uint8_t type) const;
  // Waits for the next event of our window that accept takes; nullopt past
  // the deadline (the read's, or untilMs when sooner), when called off, or when
  // the connection broke.
  using Accept = std::function<bool(const void* event, uint8_t type)>;
  bool Wait(int64_t untilMs, const Accept& accept);

  XConnection x_;
  uint32_t window_ = 0;  // the read's own, 0 between reads
  std::optional<Open> open_;
  std::vector<uint32_t> setAside_;  // windows of owners that never finished
  int64_t deadline_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  // Atoms: the selection, the properties of our windows, the targets and types spoken.
  uint32_t clipboard_ = 0;
  uint32_t targetsProperty_ = 0, stampProperty_ = 0, textProperty_ = 0, timeProperty_ = 0;
  uint32_t incr_ = 0, utf8String_ = 0, targets_ = 0, timestamp_ = 0, textAtom_ = 0, textPlain_ = 0,
           passwordHint_ = 0;
  qsizetype largestBytes_;
};

}  // namespace tess
