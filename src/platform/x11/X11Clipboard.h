#pragma once
// The desktop clipboard (CLIPBOARD selection, never PRIMARY) through QClipboard.
//
// Reading an X11 selection copies the whole content from its owner, so reading it
// on every poll would cost as much as the clipboard is large. The text read is kept
// and fetched again only after the clipboard reports a change (Qt follows the owner
// through XFixes) or after our own put or clear. Only a text or a secret mark is
// kept: an empty result is read again each time, which costs one small request.
//
// An owner may also change its content without taking the selection again, so no
// change is reported: the XWayland bridge of a Wayland compositor keeps one owner
// window for every text a Wayland program copies. Each read therefore also asks the
// owner for its TIMESTAMP target (four bytes, which ICCCM owners keep for as long as
// they hold one content) and fetches again when it differs from the one asked
// before the last fetch. The owner is asked no more, until the next reported
// change, when its stamp is not stable (two asks in a row differ, so every poll
// would turn into a full read) or when it is slow to answer (a hung owner would
// hold up every poll).
// X11 has no "held open" state, so Busy is never returned; an owner that does not
// answer in time gives Failed, and is not asked again until the clipboard reports
// a change: each ask of a hung owner holds up the program for Qt's whole timeout.

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "platform/Clipboard.h"
#include "platform/x11/SelectionText.h"

class QClipboard;
class QMimeData;

namespace tess {

class X11Clipboard : public Clipboard {
  Q_OBJECT
 public:
  // Uses the application's clipboard; needs a QGuiApplication. Without one, every
  // operation reports Failed.
  explicit X11Clipboard(QObject* parent = nullptr);

  Status ReadText(QString& text) override;
  Status PutText(const QString& text) override;
  Status Clear() override;

  // How many times the content was actually fetched from the clipboard.
  int FetchCount() const { return fetchCount_; }

 private:
  void Fetch();
  void FetchContent();
  // What the owner offers; nullopt when it did not say (no owner, or it timed out).
  std::optional<SelectionText::Offer> AskOffer();
  // The text of an offered text/plain: over our own connection where the owner
  // gives UTF-8, otherwise through Qt.
  QString OfferedText(const SelectionText::Offer& offer);
  bool SelectionHasOwner();
  // The owner's TIMESTAMP answer; empty when it has none, answers too slowly or
  // we own the clipboard.
  QByteArray AskStamp();
  // A stamp that differs from the one before the last fetch marks the content dirty.
  void CheckStamp();

  QPointer<QClipboard> clipboard_;
  std::unique_ptr<SelectionText> reader_;  // null when not on X11
  std::optional<SelectionText::Offer> offer_;  // the current owner's, once asked
  bool dirty_ = true;
  Status status_ = Status::Ok;
  QString text_;
  int fetchCount_ = 0;
  quint32 clipboardAtom_ = 0;  // looked up once
  QByteArray stamp_;         // the owner's TIMESTAMP asked before the last fetch
  QByteArray newStamp_;      // the differing stamp that made the fetch under way
  bool trustStamp_ = true;   // false once the owner's stamp proved of no use
  bool ownerHung_ = false;   // the owner let a read time out; true until a change
};

}  // namespace tess
