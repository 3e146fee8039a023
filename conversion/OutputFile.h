#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// True when a file that is not a folder stands at `path`.
bool FileExists(const QString &path);

// The file's length in bytes; none when it cannot be opened or measured.
std::optional<std::int64_t> FileSizeOf(const QString &path);
