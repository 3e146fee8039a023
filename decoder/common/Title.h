#pragma once
#include <string>

namespace mirvex {

// The title tag for an output path: its file name without the ending and
// without a trailing number in parentheses ("My Song(2).mp3" -> "My Song").
std::string TitleFor(const std::string &outputPath);

// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string &text);

} // namespace mirvex
