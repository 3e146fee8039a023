#pragma once
// The command line, in FFmpeg's option syntax as far as the decoder has a use
// for it:  -i INPUT [-y | -n] [-vn] [-acodec copy | -c:a copy] [--] OUTPUT
#include <optional>
#include <string>

namespace mirvex {

struct Options {
    std::string input;
    std::string output;
    bool overwrite = false;
};

inline constexpr int kUsageError = 2;
inline constexpr const char *kUsage = "usage: mirvex.dll -i INPUT [-y | -n] [-vn] [-acodec copy] [--] OUTPUT";

// Fills `options` from argv[first..argc). Returns the reason when the
// command line is not usable.
std::optional<std::string> Parse(int argc, char **argv, int first, Options &options);

} // namespace mirvex
