#pragma once
// Reads the CLIPBOARD selection as UTF-8 text over a connection of its own to the
// X server, decoding each piece as it arrives. Qt's clipboard gathers the whole
// transfer first and decodes it afterwards, so a text of 10 MB needs its 10 MB of
// bytes and its 20 MB decoded at once; here the bytes are never whole, and the
// peak is the decoded text and one piece.
//
// The answer matches what QMimeData::text() gives: the bytes decoded as UTF-8,
// without one trailing NUL.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;
struct xcb_get_property_reply_t;

namespace tess {

class SelectionText {
 public:
  // displayName as for XOpenDisplay; empty for $DISPLAY. Connects on first use.
  explicit SelectionText(QByteArray displayName);
  // The display Qt's xcb connection uses; empty when the program is not on X11.
  static QByteArray QtDisplayName();
  ~SelectionText();
  SelectionText(const SelectionText&) = delete;
  SelectionText& operator=(const SelectionText&) = delete;

  enum class Outcome {
    Text,       // the owner gave the text
    Refused,    // the owner refused the conversion, or no owner: Qt reads that as ""
    TimedOut,   // the owner stopped answering within timeoutMs between two pieces
    NoServer,   // no connection of our own could be made: use Qt's clipboard
  };

  // What the owner of CLIPBOARD offers, from its TARGETS.
  struct Offer {
    bool text = false;    // a plain-text target of any encoding
    bool utf8 = false;    // UTF8_STRING among them
    bool secret = false;  // a password manager's mark
    bool stamp = false;   // TIMESTAMP
  };
  Outcome Offered(int timeoutMs, Offer& offer);
  // The CLIPBOARD selection as UTF8_STRING; ask only an owner that offers it.
  Outcome ReadUtf8(int timeoutMs, QString& text);
  // The owner's TIMESTAMP, as its bytes.
  Outcome ReadStamp(int timeoutMs, QByteArray& stamp);

 private:
  using Sink = std::function<void(const char*, int)>;
  // Told how many bytes a property holds, before its first piece; an INCR
  // announcement is not believed, as an owner may claim any size there.
  using Expect = std::function<void(qsizetype)>;
  // Converts CLIPBOARD to target and gives the bytes to sink as they come.
  Outcome Transfer(uint32_t target, int timeoutMs, const Sink& sink, const Expect& expect = {});
  // xcb's replies and events are freed with free().
  struct FreeReply {
    void operator()(void* reply) const;
  };
  template <typename T>
  using Reply = std::unique_ptr<T, FreeReply>;
  using PropertyReply = Reply<xcb_get_property_reply_t>;
  // One piece of our property, from offsetBytes (a multiple of 4).
  PropertyReply ReadPiece(uint32_t offsetBytes);
  // Gives our property to sink a piece at a time, from its first piece on, then
  // deletes it; false when the connection failed. bytes: how many it held.
  bool DrainProperty(PropertyReply piece, const Sink& sink, const Expect& expect, uint64_t& bytes);
  bool Connect();
  uint32_t Atom(const QByteArray& name);
  // Waits for the next event of our window; nullopt past the deadline.
  struct Event {
    uint8_t type = 0;
    uint32_t atom = 0;    // PropertyNotify: the property; SelectionNotify: the property given
    uint8_t state = 0;    // PropertyNotify: new value (0) or deleted (1)
    uint32_t target = 0;  // SelectionNotify: the target asked
  };
  std::optional<Event> Wait(int64_t deadlineMs);

  QByteArray displayName_;
  xcb_connection_t* connection_ = nullptr;
  bool failed_ = false;  // a connection was tried and could not be made
  uint32_t window_ = 0;
  uint32_t clipboard_ = 0;
  uint32_t property_ = 0;
  uint32_t incr_ = 0;
  uint32_t utf8String_ = 0;
  uint32_t targets_ = 0;
  uint32_t timestamp_ = 0;
  uint32_t string_ = 31;  // XA_STRING, predefined
  uint32_t textAtom_ = 0;
  uint32_t textPlain_ = 0;
  uint32_t passwordHint_ = 0;
};

}  // namespace tess
