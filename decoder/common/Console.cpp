/*
 * Sends text to standard error with plain write calls, and closes an open progress line before a
 * message is put out.
 */
#include "Console.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace mirvex {

volatile std::sig_atomic_t gProgressLineOpen = 0;

void WriteConsole(std::string_view text)
{
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error, or a write of nothing, drops the rest of the text.
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ReportLine(std::string_view text)
{
    std::string line;
    if (gProgressLineOpen)
        line += '\n';
    line += "mirvex: ";
    line += text;
    line += '\n';
    gProgressLineOpen = 0;
    WriteConsole(line);
}

} // namespace mirvex
