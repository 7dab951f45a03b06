#include "platform/x11/X11Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tess {

namespace {

// Password managers mark their texts with this format; its value does not matter.
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

}  // namespace

X11Clipboard::X11Clipboard(QObject* parent) : Clipboard(parent) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    clipboard_ = QGuiApplication::clipboard();
  }
  if (clipboard_) {
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
      if (mode == QClipboard::Clipboard) dirty_ = true;
    });
  }
}

Clipboard::Status X11Clipboard::ReadText(QString& text) {
  if (!clipboard_) return Status::Failed;
  if (dirty_) Fetch();
  if (status_ == Status::Ok) text = text_;
  return status_;
}

void X11Clipboard::Fetch() {
  // Cleared first: a change reported while the transfer runs must cause another fetch.
  dirty_ = false;
  ++fetchCount_;
  text_.clear();
  status_ = Status::Ok;
  const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
  if (mime == nullptr) return;
  if (mime->hasFormat(kPasswordManagerHint)) {
    status_ = Status::Secret;
    return;
  }
  // Only an offered text/plain counts: QMimeData::text() alone would fall back to a
  // list of URLs when no text is offered.
  if (mime->hasText()) text_ = mime->text();
}

Clipboard::Status X11Clipboard::PutText(const QString& text) {
  if (!clipboard_) return Status::Failed;
  // setText replaces every format the clipboard offered.
  clipboard_->setText(text, QClipboard::Clipboard);
  dirty_ = true;
  return Status::Ok;
}

Clipboard::Status X11Clipboard::Clear() {
  if (!clipboard_) return Status::Failed;
  clipboard_->clear(QClipboard::Clipboard);
  dirty_ = true;
  return Status::Ok;
}

}  // namespace tess
