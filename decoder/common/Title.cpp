/*
 * Makes a title from an output path by cutting off the folder, the extension and a copy number,
 * and separately checks text for well-formed UTF-8.
 */
#include "Title.h"

#include <cctype>
#include <cstdint>

namespace mirvex {

std::string TitleFor(const std::string &outputPath)
{
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::string name = outputPath.substr(outputPath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // Drop the "(n)" that made the file name unique.
    if (name.size() >= 3 && name.back() == ')') {
        std::size_t open = name.size() - 1;
        while (open > 0 && std::isdigit(static_cast<unsigned char>(name[open - 1])))
            --open;
        // `open` now stands on the first digit. In "Song(12)" it moves from 7 to 5, and erasing
        // from 4 leaves "Song"; "Song()" has no digits and stays.
        if (open > 0 && open < name.size() - 1 && name[open - 1] == '(')
            name.erase(open - 1);
    }
    return name;
}

bool IsUtf8(const std::string &text)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const std::uint8_t lead = *p++;
        if (lead < 0x80)
            continue;
        int more;
        std::uint32_t code;
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which reads `more` bytes ahead.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        p += more;
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // Refuses codes written longer than needed: C0 80 gives 0, below the 0x80 that two bytes
        // must reach.
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

} // namespace mirvex
