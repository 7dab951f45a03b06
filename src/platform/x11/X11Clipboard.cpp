#include "platform/x11/X11Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tess {

namespace {

// Password managers mark their texts with this format; its value does not matter.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
// How long ReadText waits for the read it starts: an owner that answers at all
// answers well within it, and the event loop hardly notices.
constexpr int kReadWaitMs = 150;

}  // namespace

X11Clipboard::X11Clipboard(QObject* parent) : Clipboard(parent) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    clipboard_ = QGuiApplication::clipboard();
  }
  const QByteArray display = SelectionText::QtDisplayName();
  if (clipboard_ && !display.isEmpty()) reader_ = std::make_unique<SelectionReader>(display);
  if (clipboard_) {
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) Changed();
    });
  }
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::Changed() {
  ++generation_;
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
  if (!clipboard_) return Status::Failed;
  if (!reader_ || clipboard_->ownsClipboard()) return ReadThroughQt(text);
  if (state_.ownerHung) return Status::Failed;
  if (!reading_) {
    // Clean, and the owner's stamp not worth asking: nothing to ask.
    if (!state_.dirty && !state_.trustStamp) return Current(text);
    reader_->Start(state_, generation_);
    reading_ = true;
  }
  SelectionState read;
  // Still under way: the caller keeps what it has; a later call takes the outcome.
  if (!reader_->Take(kReadWaitMs, generation_, read)) return Status::Failed;
  reading_ = false;
  state_ = std::move(read);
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
    } else {
      state_.status = Status::Ok;
      // Only an offered text/plain counts: QMimeData::text() alone would fall
      // back to a list of URLs when no text is offered.
      state_.text = formats.contains(QStringLiteral("text/plain")) ? mime->text() : QString();
      if (state_.text.isEmpty()) state_.dirty = true;
    }
  }
  return Current(text);
}

Clipboard::Status X11Clipboard::PutText(const QString& text) {
  if (!clipboard_) return Status::Failed;
  // setText replaces every format the clipboard offered.
  clipboard_->setText(text, QClipboard::Clipboard);
  Changed();
  return Status::Ok;
}

Clipboard::Status X11Clipboard::Clear() {
  if (!clipboard_) return Status::Failed;
  clipboard_->clear(QClipboard::Clipboard);
  Changed();
  return Status::Ok;
}

}  // namespace tess
