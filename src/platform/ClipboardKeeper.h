#pragma once
// When the program takes the clipboard over from an owner that quit.
//
// X11 and Wayland empty the clipboard when the program that owns it ends. The
// keeper remembers the text the watcher read and stored from the current owner,
// and hands it back when that owner goes away without handing its content over.
// What it remembers is tied to one owner: a new owner, or an owner that empties
// the clipboard on purpose, makes it forget, until the watcher has read the new
// content. Nothing is remembered for a content the watcher did not store: a
// secret, a clipboard without text (a picture), a text that could not be saved.
// A text once offered as a secret stays one for this run (SeenSecrets): it is
// never kept, even when another owner offers it without the mark.
// Toolkit-free, so the rules are tested without a display.

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/SeenSecrets.h"

namespace tess {

class ClipboardKeeper {
 public:
  // Keeping is on while the setting asks for it and the watcher is not suspended.
  void SetOn(bool on) { on_ = on; }
  bool On() const { return on_; }

  // Counts owners: a read remembers the count it was made at, so that a text
  // read from one owner is never kept for the next.
  uint64_t Generation() const { return generation_; }

  // Another program took the clipboard, or it was emptied on purpose (by its
  // owner or by the user): what was kept belongs to a content that is gone.
  void OwnerChanged() {
    ++generation_;
    kept_ = QString();
  }

  // Secrets seen: a backend notes each one it reads (by digest, under
  // Secrets().Key()) and reads a text that is one of them as a secret.
  SeenSecrets& Secrets() { return secrets_; }
  const SeenSecrets& Secrets() const { return secrets_; }

  // The watcher stored text from the content it read at generation; a null or
  // empty text says that content is not to be kept. Storing lets events run, so
  // the owner read may have quit before this call, with nothing else owning the
  // clipboard since: then the text to own the clipboard with now.
  std::optional<QString> Keep(const QString& text, uint64_t generation) {
    if (generation == generation_) {
      kept_ = secrets_.Seen(text) ? QString() : text;
      return std::nullopt;
    }
    if (gone_ != generation || generation_ != generation + 1) return std::nullopt;
    gone_.reset();
    if (!on_ || text.isEmpty() || secrets_.Seen(text)) return std::nullopt;
    return text;
  }

  // The owner quit without handing its content over: the text to own the
  // clipboard with, if any. Asked once per departure.
  std::optional<QString> OwnerGone() {
    const QString kept = kept_;
    const uint64_t gone = generation_;
    OwnerChanged();
    if (kept.isEmpty()) gone_ = gone;  // its text may still be on the way to Keep
    if (!on_ || kept.isEmpty() || secrets_.Seen(kept)) return std::nullopt;
    return kept;
  }

 private:
  bool on_ = false;
  uint64_t generation_ = 0;
  QString kept_;
  std::optional<uint64_t> gone_;  // the generation whose owner quit before its text was kept
  SeenSecrets secrets_;
};

}  // namespace tess
