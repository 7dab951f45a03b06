#pragma once
// Texts a password manager marked secret, remembered for this run of the
// program: the same text offered again without the mark (a desktop's own
// clipboard keeper offers it anew once the password manager has quit) is still
// a secret, neither stored nor put back.
//
// Only a keyed digest (HMAC-SHA256) of the last few is kept, in memory, never
// written anywhere: the key is random, made at start and never leaves the
// process, so a digest is worth nothing outside this run and cannot be matched
// against guesses without it. Digest() only reads the key, which never changes,
// so a reading thread may digest a text while the owner notes and asks.

#include <QByteArray>
#include <QString>

#include <deque>

namespace tess {

class SeenSecrets {
 public:
  // How many secrets are remembered: the newest ones.
  static constexpr int kRemembered = 8;

  SeenSecrets();

  const QByteArray& Key() const { return key_; }
  // The digest of text under key.
  static QByteArray Digest(const QByteArray& key, const QString& text);

  // A secret's digest, made with Key().
  void Note(const QByteArray& digest);
  void NoteText(const QString& text) { Note(Digest(key_, text)); }
  // Whether text is one of the secrets remembered. The empty text never is.
  bool Seen(const QString& text) const;

 private:
  QByteArray key_;
  std::deque<QByteArray> digests_;
};

}  // namespace tess
