#pragma once

#include <QString>

#include <cstdint>

// What waits in the pipe, read without ever waiting for more: reads of at most
// `chunk` bytes while whole chunks come and bytes still wait, and returns the
// text of the last read only (local 8-bit encoding, up to its first zero byte).
// Empty when nothing waits.
QString ReadPipeText(int fd, std::int32_t chunk);

// The file's length in bytes. Throws std::system_error when it cannot be
// opened or measured.
std::int64_t FileSizeOf(const QString &path);

// True when a file that is not a folder stands at `path`.
bool FileExists(const QString &path);
