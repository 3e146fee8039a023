#pragma once

#include <QString>

#include <cstdint>

// The system's folder for temporary files (TMPDIR when set), ending with "/".
QString GetTempDir();

// Milliseconds of a monotonic clock, cut to 32 bits.
std::uint32_t TickCount();

// A path for a temporary file named `name`: in GetTempDir() unless `name`
// holds a "/". When something other than a folder stands there (a symbolic
// link included), the tick count in eight capital hex digits goes before the
// extension, or at the first "*" if the path has one. The numbered path is
// not tested again.
QString MakeTempName(const QString &name);

// Creates `path` anew for writing, empty and readable by its owner only. Whatever
// stood at the name is removed first, a symbolic link itself and not its target.
// The descriptor, or -1 with errno set.
int CreateTempFile(const QString &path);
