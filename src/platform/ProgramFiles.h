#pragma once
// Where the program's own files are. A portable folder (a build tree, or a copy
// of one that the user unpacked) holds them all beside the program, together
// with the marker file "portable". An installation keeps the program in
// <prefix>/bin, its helpers in <prefix>/libexec/tessaloro and its data in
// <prefix>/share/tessaloro.

#include <QString>

namespace tess {

// The file whose presence beside the program makes its folder portable.
inline constexpr char kPortableMarker[] = "portable";

// True when programDir holds the marker as a file. Only such a folder may keep
// the user's data beside the program: an installed program never writes beside
// itself, whoever runs it and whatever it could write.
bool IsPortableFolder(const QString& programDir);

// The helper program `name`: beside the program when it is there, otherwise
// where an installation puts it.
QString ProgramHelper(const QString& programDir, const QString& name);

// The shipped data file `name` (the start sound): beside the program when it is
// there, otherwise where an installation puts it.
QString ProgramDataFile(const QString& programDir, const QString& name);

}  // namespace tess
