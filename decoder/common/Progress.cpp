/*
 * Formats size, time and bit rate into status lines and holds them back by a steady clock. Update
 * marks its line as open in gProgressLineOpen, which ReportLine reads to begin on a fresh line,
 * and Finish clears the mark.
 */
#include "Progress.h"

#include "Console.h"

#include <cmath>
#include <cstdio>

namespace mirvex {

namespace {
// Twice as often as the caller needs, so a slow packet does not make it wait.
constexpr auto kInterval = std::chrono::milliseconds(250);

std::string Line(std::int64_t bytes, double seconds)
{
    // Written as a negation so that NaN becomes 0 too.
    if (!(seconds > 0))
        seconds = 0;
    // Rounding to whole hundredths first lets the carry reach the minutes: 59.996 s becomes 6000
    // and prints as 00:01:00.00.
    const long long centis = std::llround(seconds * 100);
    const long long hours = centis / 360000;
    const int minutes = static_cast<int>(centis / 6000 % 60);
    const int secs = static_cast<int>(centis / 100 % 60);
    const int cents = static_cast<int>(centis % 100);
    const double kbits = seconds > 0 ? static_cast<double>(bytes) * 8 / seconds / 1000 : 0.0;
    char text[128];
    std::snprintf(text, sizeof text, "size=%8lldkB time=%02lld:%02d:%02d.%02d bitrate=%6.1fkbits/s",
                  static_cast<long long>(bytes / 1024), hours, minutes, secs, cents, kbits);
    return text;
}

} // namespace

std::string ClockText(double seconds)
{
    const long long centis = static_cast<long long>(seconds * 100 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60,
                  centis / 100 % 60, centis % 100);
    return text;
}

Progress::Progress()
    : last_(Clock::now())
{
}

void Progress::Duration(double seconds)
{
    if (started_ || !(seconds > 0) || !std::isfinite(seconds))
        return;
    WriteConsole("  Duration: " + ClockText(seconds) + ", start: 0.000000, bitrate: N/A\n");
}

void Progress::Update(std::int64_t bytes, double seconds)
{
    const auto now = Clock::now();
    // last_ starts at construction, so the first line also waits out the interval.
    if (now - last_ < kInterval)
        return;
    last_ = now;
    started_ = true;
    WriteConsole(Line(bytes, seconds) + "\r");
    gProgressLineOpen = 1;
}

void Progress::Finish(std::int64_t bytes, double seconds)
{
    started_ = true;
    // Written whatever the interval says; it lands over a line still open, since that one ended in
    // "\r".
    WriteConsole(Line(bytes, seconds) + "\n");
    gProgressLineOpen = 0;
}

} // namespace mirvex
