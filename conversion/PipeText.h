#pragma once

#include <QString>

#include <cstdint>

// What waits in the pipe, read without ever waiting for more: reads of at most
// `chunk` bytes while whole chunks come and bytes still wait, and returns the
// text of the last read only (local 8-bit encoding, up to its first zero byte).
// Empty when nothing waits.
QString ReadPipeText(int fd, std::int32_t chunk);
