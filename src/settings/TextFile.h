#pragma once
// Byte-level helpers shared by the settings file and the slot files: how stored
// bytes become text, and how a file is replaced without ever being half-written.

#include <QByteArray>
#include <QString>

namespace tess {

// Texts are stored as UTF-8. Bytes that are not valid UTF-8 come from folders
// written by the older single-byte program and are read as Windows-1252.
QString DecodeText(const QByteArray& bytes);
QByteArray EncodeText(const QString& text);

// True when the bytes are well-formed UTF-8 (an empty array is).
bool IsValidUtf8(const QByteArray& bytes);

// Replaces the file at path by data atomically (write aside, then rename), with
// owner-only permissions. Returns false and leaves any old file as it was on failure.
bool WriteFileAtomic(const QString& path, const QByteArray& data);

// Creates the folder (and parents) when missing, owner-only. True when it exists afterwards.
bool EnsurePrivateDir(const QString& path);

}  // namespace tess
