#pragma once
// Progress lines in FFmpeg's form, "size=     123kB time=00:01:02.03
// bitrate= 192.0kbits/s", which the caller parses for the size figure.
#include <chrono>
#include <cstdint>
#include <string>

namespace mirvex {

// "HH:MM:SS.cc", as the progress lines give times.
std::string ClockText(double seconds);

class Progress {
public:
    Progress();

    // Writes "  Duration: HH:MM:SS.cc, ..." as FFmpeg does, before the first
    // progress line, so the caller can tell how far along a job is. Nothing
    // when the duration is not known (0) or a progress line went out already.
    void Duration(double seconds);

    // Notes the output so far (bytes written, seconds of audio) and writes a
    // line ending in "\r" when the last one is a quarter second old.
    void Update(std::int64_t bytes, double seconds);

    // Writes the closing line, ending in "\n".
    void Finish(std::int64_t bytes, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_;
    bool started_ = false;
};

} // namespace mirvex
