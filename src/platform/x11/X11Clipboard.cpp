#include "platform/x11/X11Clipboard.h"

#include <cstdlib>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace tess {

namespace {

// Password managers mark their texts with this format; its value does not matter.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
// The ICCCM target that answers when the owner took its current content.
const QString kTimestampTarget = QStringLiteral("TIMESTAMP");
// An owner slower than this to give four bytes is not asked at every poll.
constexpr qint64 kSlowStampMs = 500;
// How long an owner may take over the text or one piece of it: Qt's own wait.
constexpr int kTransferTimeoutMs = 5000;

}  // namespace

X11Clipboard::X11Clipboard(QObject* parent) : Clipboard(parent) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    clipboard_ = QGuiApplication::clipboard();
  }
  const QByteArray display = SelectionText::QtDisplayName();
  if (clipboard_ && !display.isEmpty()) reader_ = std::make_unique<SelectionText>(display);
  if (clipboard_) {
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
      if (mode != QClipboard::Clipboard) return;
      dirty_ = true;
      offer_.reset();
      trustStamp_ = true;  // a new owner or content: its stamp is worth asking again
      ownerHung_ = false;
    });
  }
}

Clipboard::Status X11Clipboard::ReadText(QString& text) {
  if (!clipboard_ || ownerHung_) return Status::Failed;
  if (!dirty_) CheckStamp();
  if (dirty_ && !ownerHung_) Fetch();
  if (ownerHung_) return Status::Failed;
  if (status_ == Status::Ok) text = text_;
  return status_;
}

void X11Clipboard::CheckStamp() {
  if (!trustStamp_) return;
  const QByteArray stamp = AskStamp();
  if (stamp.isEmpty() || stamp == stamp_) return;
  dirty_ = true;
  newStamp_ = stamp;
}

std::optional<SelectionText::Offer> X11Clipboard::AskOffer() {
  // Another owner is asked over our own connection, once per content: Qt's list
  // of formats would also load every image-format plug-in to see whether a
  // picture is offered. Our own content is Qt's to tell.
  if (reader_ && !clipboard_->ownsClipboard()) {
    if (offer_) return offer_;
    SelectionText::Offer offer;
    const SelectionText::Outcome outcome = reader_->Offered(kTransferTimeoutMs, offer);
    if (outcome == SelectionText::Outcome::Text) {
      offer_ = offer;
      return offer_;
    }
    if (outcome != SelectionText::Outcome::NoServer) return std::nullopt;
  }
  const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
  const QStringList formats = mime != nullptr ? mime->formats() : QStringList();
  if (formats.isEmpty()) return std::nullopt;
  SelectionText::Offer offer;
  offer.text = formats.contains(QStringLiteral("text/plain"));
  offer.secret = formats.contains(kPasswordManagerHint);
  offer.stamp = formats.contains(kTimestampTarget);
  return offer;
}

QByteArray X11Clipboard::AskStamp() {
  // Our own content changes only through PutText and Clear, which mark it dirty.
  if (!trustStamp_ || clipboard_->ownsClipboard()) return {};
  const std::optional<SelectionText::Offer> offer = AskOffer();
  // No answer from an owner that holds the selection: it let the ask time out,
  // and asking it for the content too would wait as long again.
  if (!offer && SelectionHasOwner()) ownerHung_ = true;
  if (!offer || !offer->stamp) return {};
  QElapsedTimer timer;
  timer.start();
  QByteArray stamp;
  if (!reader_ || reader_->ReadStamp(kTransferTimeoutMs, stamp) == SelectionText::Outcome::NoServer) {
    const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
    stamp = mime != nullptr ? mime->data(kTimestampTarget) : QByteArray();
  }
  if (timer.elapsed() > kSlowStampMs) {
    trustStamp_ = false;
    return {};
  }
  return stamp;
}

void X11Clipboard::Fetch() {
  // Cleared first: a change reported while the transfer runs must cause another fetch.
  dirty_ = false;
  ++fetchCount_;
  // Asked before the content: a copy made between the two is then seen at the next read.
  stamp_ = AskStamp();
  if (ownerHung_) {
    dirty_ = true;
    return;
  }
  // A stamp that moves between two asks in a row says nothing about the content.
  if (!newStamp_.isEmpty() && stamp_ != newStamp_) trustStamp_ = false;
  newStamp_.clear();
  FetchContent();
}

void X11Clipboard::FetchContent() {
  const std::optional<SelectionText::Offer> offer = AskOffer();
  if (!offer && SelectionHasOwner()) {
    // The owner did not answer in time (Qt gives up after a few seconds). That is a
    // failed read, not an empty clipboard. The owner is asked again only once the
    // clipboard changes: asking at every tick would freeze the program each time.
    status_ = Status::Failed;
    dirty_ = true;
    ownerHung_ = true;
    return;
  }
  if (offer && offer->secret) {
    status_ = Status::Secret;
    text_.clear();
    return;
  }
  status_ = Status::Ok;
  // Only an offered text/plain counts: QMimeData::text() alone would fall back to a
  // list of URLs when no text is offered.
  text_ = offer && offer->text ? OfferedText(*offer) : QString();
  // An empty result is not kept: reading it again costs next to nothing, and it may
  // stand for a transfer that timed out.
  if (text_.isEmpty()) dirty_ = true;
}

QString X11Clipboard::OfferedText(const SelectionText::Offer& offer) {
  if (reader_ && offer.utf8 && !clipboard_->ownsClipboard()) {
    QString text;
    switch (reader_->ReadUtf8(kTransferTimeoutMs, text)) {
      case SelectionText::Outcome::Text:
        return text;
      case SelectionText::Outcome::TimedOut:
        return QString();  // what Qt's read gives when its wait runs out
      case SelectionText::Outcome::Refused:
      case SelectionText::Outcome::NoServer:
        break;
    }
  }
  // Text in another encoding (Latin-1 STRING, TEXT): Qt converts it.
  const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
  return mime != nullptr ? mime->text() : QString();
}

bool X11Clipboard::SelectionHasOwner() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr) return false;  // not on X11: Qt's own clipboard has no owner to wait for
  xcb_connection_t* connection = x11->connection();
  if (clipboardAtom_ == 0) {
    static constexpr char kName[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) return false;
    clipboardAtom_ = atom->atom;
    std::free(atom);
  }
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, clipboardAtom_), nullptr);
  if (owner == nullptr) return false;
  const bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

Clipboard::Status X11Clipboard::PutText(const QString& text) {
  if (!clipboard_) return Status::Failed;
  // setText replaces every format the clipboard offered.
  clipboard_->setText(text, QClipboard::Clipboard);
  dirty_ = true;
  offer_.reset();
  ownerHung_ = false;
  return Status::Ok;
}

Clipboard::Status X11Clipboard::Clear() {
  if (!clipboard_) return Status::Failed;
  clipboard_->clear(QClipboard::Clipboard);
  dirty_ = true;
  offer_.reset();
  ownerHung_ = false;
  return Status::Ok;
}

}  // namespace tess
