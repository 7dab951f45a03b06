#include "platform/SeenSecrets.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace tess {

SeenSecrets::SeenSecrets() {
  std::array<quint32, 8> words{};  // 256 bits, the size of the hash
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  key_ = QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words);
  words.fill(0);
}

QByteArray SeenSecrets::Digest(const QByteArray& key, const QString& text) {
  return QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha256);
}

void SeenSecrets::Note(const QByteArray& digest) {
  if (digest.isEmpty()) return;
  const auto known = std::find(digests_.begin(), digests_.end(), digest);
  if (known != digests_.end()) digests_.erase(known);
  digests_.push_back(digest);
  while (digests_.size() > size_t{kRemembered}) digests_.pop_front();
}

bool SeenSecrets::Seen(const QString& text) const {
  if (digests_.empty() || text.isEmpty()) return false;
  return std::find(digests_.begin(), digests_.end(), Digest(key_, text)) != digests_.end();
}

}  // namespace tess
