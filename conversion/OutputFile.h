#pragma once

#include <QString>

#include <cstdint>

// True when a file that is not a folder stands at `path`.
bool FileExists(const QString &path);

// The file's length in bytes. Throws std::system_error when it cannot be
// opened or measured.
std::int64_t FileSizeOf(const QString &path);
