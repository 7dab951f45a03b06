#include "platform/x11/X11Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <utility>

#include "log/Log.h"
#include "platform/x11/SelectionOwner.h"

namespace tess {

namespace {

// Password managers mark their texts with this format; its value does not matter.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
// How long ReadText waits for the read it starts: an owner that answers at all
// answers well within it, and the event loop hardly notices.
constexpr int kReadWaitMs = 150;
// How often a hand-over looks whether the quitting owner's text has been read.
constexpr int kTakeOverStepMs = 20;
// Beside another clipboard manager, how long it is given to put back the text
// of an owner that quit before we do (the desktops' own answer within a few ms).
constexpr int kOtherManagerFirstMs = 750;

}  // namespace

X11Clipboard::X11Clipboard(QObject* parent) : Clipboard(parent) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    clipboard_ = QGuiApplication::clipboard();
  }
  const QByteArray display = XConnection::QtDisplayName();
  if (clipboard_ && !display.isEmpty()) {
    reader_ = std::make_unique<ReaderThread>(display);
    owner_ = std::make_unique<SelectionOwner>(display);
    if (!owner_->Connected()) {
      qCWarning(lcClipboard) << "no connection of our own to serve the clipboard: Qt serves it";
      owner_.reset();
    }
  }
  if (owner_) {
    // Qt reports these changes to the reader too (Changed): a second notice
    // would call off a read that had just started, and some owners (xclip)
    // serve no one else while an abandoned transfer of theirs is pending.
    connect(owner_.get(), &SelectionOwner::OwnerChanged, this, [this] { keeper_.OwnerChanged(); });
    connect(owner_.get(), &SelectionOwner::OwnerGone, this, [this] {
      if (const std::optional<QString> kept = keeper_.OwnerGone()) PutBack(*kept);
      emit OwnerQuit();
    });
    connect(owner_.get(), &SelectionOwner::SaveRequested, this, &X11Clipboard::TakeOver);
    takeOverTimer_ = new QTimer(this);
    takeOverTimer_->setInterval(kTakeOverStepMs);
    connect(takeOverTimer_, &QTimer::timeout, this, &X11Clipboard::TakeOverStep);
    putBackTimer_ = new QTimer(this);
    putBackTimer_->setSingleShot(true);
    putBackTimer_->setInterval(kOtherManagerFirstMs);
    connect(putBackTimer_, &QTimer::timeout, this, &X11Clipboard::PutBackLate);
  }
  state_.secretKey = keeper_.Secrets().Key();
  if (clipboard_) {
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) Changed();
    });
  }
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::Changed() {
  ++changes_;
  if (reading_ && reader_) reader_->CallOff();
  reading_ = false;
  state_.dirty = true;
  state_.offer.reset();
  state_.trustStamp = true;  // a new owner or content: its stamp is worth asking again
  state_.ownerHung = false;
}

Clipboard::Status X11Clipboard::Current(QString& text) const {
  if (state_.status == Status::Ok) text = state_.text;
  return state_.status;
}

Clipboard::Status X11Clipboard::ReadText(QString& text) {
  if (owner_) {
    // What the server reported before this read is taken in first: an owner
    // that quit is replaced now, so the read finds its text and not a gap.
    owner_->Sync();
    ownerCountAtRead_ = keeper_.Generation();
    if (owner_->Owns()) {
      text = owner_->Text();
      return Status::Ok;
    }
  }
  if (!clipboard_) return Status::Failed;
  if (!reader_ || clipboard_->ownsClipboard()) return ReadThroughQt(text);
  if (state_.ownerHung) return Status::Failed;
  if (!reading_) {
    // Clean, and the owner's stamp not worth asking: nothing to ask.
    if (!state_.dirty && !state_.trustStamp) return Current(text);
    reader_->Start(state_, changes_);
    reading_ = true;
  }
  SelectionState read;
  // Still under way: the caller keeps what it has; a later call takes the outcome.
  if (!reader_->Take(kReadWaitMs, changes_, read)) return Status::Failed;
  Took(std::move(read));
  if (state_.noServer) {
    reader_.reset();
    return ReadThroughQt(text);
  }
  if (state_.ownerHung) return Status::Failed;
  return Current(text);
}

Clipboard::Status X11Clipboard::ReadThroughQt(QString& text) {
  if (state_.dirty) {
    state_.dirty = false;
    ++state_.fetchCount;
    const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
    const QStringList formats = mime != nullptr ? mime->formats() : QStringList();
    if (formats.contains(kPasswordManagerHint)) {
      state_.status = Status::Secret;
      state_.text.clear();
      keeper_.Secrets().NoteText(mime->text());
    } else {
      state_.status = Status::Ok;
      // Only an offered text/plain counts: QMimeData::text() alone would fall
      // back to a list of URLs when no text is offered.
      state_.text = formats.contains(QStringLiteral("text/plain")) ? mime->text() : QString();
      if (state_.text.isEmpty()) state_.dirty = true;
      TellSecret();
    }
  }
  return Current(text);
}

void X11Clipboard::Took(SelectionState&& read) {
  reading_ = false;
  state_ = std::move(read);
  TellSecret();
  if (saveId_ != 0) FinishTakeOver();
}

void X11Clipboard::TellSecret() {
  if (state_.status == Status::Secret) {
    keeper_.Secrets().Note(std::exchange(state_.secretDigest, QByteArray()));
  } else if (state_.status == Status::Ok && keeper_.Secrets().Seen(state_.text)) {
    state_.status = Status::Secret;
    state_.text.clear();
  }
}

Clipboard::Status X11Clipboard::PutText(const QString& text) {
  if (owner_ && owner_->Own(text)) {
    Changed();
    return Status::Ok;
  }
  if (!clipboard_) return Status::Failed;
  // setText replaces every format the clipboard offered.
  clipboard_->setText(text, QClipboard::Clipboard);
  Changed();
  return Status::Ok;
}

Clipboard::Status X11Clipboard::Clear() {
  if (owner_) {
    // Emptied on purpose: nothing is put back when its last owner quits.
    keeper_.OwnerChanged();
    if (owner_->Clear()) {
      Changed();
      return Status::Ok;
    }
  }
  if (!clipboard_) return Status::Failed;
  clipboard_->clear(QClipboard::Clipboard);
  Changed();
  return Status::Ok;
}

void X11Clipboard::SetKeeping(bool on) {
  keeper_.SetOn(on);
  if (!owner_) return;
  if (!on) {
    owner_->ReleaseManager();
    return;
  }
  if (owner_->TakeManager() == SelectionOwner::Manager::HeldByOther && !otherManagerTold_) {
    otherManagerTold_ = true;
    qCInfo(lcClipboard) << "another clipboard manager is running; we only put back texts whose owner quit,"
                        << "and only when it leaves the clipboard empty";
  }
}

void X11Clipboard::Keep(const QString& text) {
  // Storing the text let events run: its owner may have quit meanwhile, and a
  // departure the server reported since the read is taken in now.
  if (owner_) owner_->Sync();
  if (const std::optional<QString> late = keeper_.Keep(text, ownerCountAtRead_); late && owner_) PutBack(*late);
}

void X11Clipboard::PutBack(const QString& text) {
  // Another clipboard manager puts the text back too: two that both did would
  // take the clipboard from each other (a compositor's bridge has crashed of
  // it). It goes first; the text comes back only if the clipboard stays empty.
  if (owner_->ManagerHeldByOther()) {
    putBack_ = text;
    putBackAt_ = keeper_.Generation();
    putBackTimer_->start();
    return;
  }
  putBack_.reset();
  if (owner_->PutBack(text)) qCDebug(lcClipboard) << "the owner quit; its text is served by us now";
}

void X11Clipboard::PutBackLate() {
  // A change reported meanwhile (another manager or a new copy) is taken in first.
  owner_->Sync();
  const std::optional<QString> text = std::exchange(putBack_, std::nullopt);
  if (!text || !keeper_.On() || keeper_.Generation() != putBackAt_) return;
  if (owner_->PutBack(*text)) qCDebug(lcClipboard) << "the owner quit and no one took its text; it is served by us now";
}

void X11Clipboard::TakeOver(uint64_t id) {
  if (!keeper_.On() || !reader_) {
    static_cast<void>(owner_->AnswerSave(id, false));
    return;
  }
  // It replaced a hand-over still under way, from an owner that has gone on
  // since or stalls: what that one read is not this owner's text.
  if (saveId_ != 0) Changed();
  // The owner serves its text while it waits for our answer, and the event
  // loop runs on meanwhile. A text already read from it is taken as it is,
  // unless its stamp says it changed.
  saveId_ = id;
  TakeOverStep();
  if (saveId_ != 0) takeOverTimer_->start();
}

void X11Clipboard::TakeOverStep() {
  if (saveId_ == 0) {
    takeOverTimer_->stop();
    return;
  }
  // Started here, or again after a change called the read off.
  if (!reading_) {
    reader_->Start(state_, changes_);
    reading_ = true;
  }
  SelectionState read;
  if (reader_->Take(0, changes_, read)) Took(std::move(read));
}

void X11Clipboard::FinishTakeOver() {
  const uint64_t id = std::exchange(saveId_, 0);
  takeOverTimer_->stop();
  QString text;
  const bool saved = !state_.noServer && !state_.ownerHung && Current(text) == Status::Ok && !text.isEmpty();
  // A hand-over no longer waiting (answered for want of time, or replaced)
  // takes nothing: its owner was told no.
  if (owner_->AnswerSave(id, saved) && saved && owner_->Own(text)) {
    Changed();
    qCDebug(lcClipboard) << "took over the text of an owner quitting";
  }
}

}  // namespace tess
