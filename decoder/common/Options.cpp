/*
 * Walks the arguments once, left to right, and returns the text of the first problem met. What
 * depends on the whole line, such as a missing path or -n against -y, is settled after the loop.
 */
#include "Options.h"

#include <string_view>

namespace mirvex {

std::optional<std::string> Parse(int argc, char **argv, int first, Options &options)
{
    bool haveInput = false, haveOutput = false, replace = false, keep = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool last = i + 1 == argc;
        if (arg == "-i") {
            if (last)
                return "-i needs an input path";
            if (haveInput)
                return "only one input is supported";
            // The next argument is taken as it stands, so "-i -y" names an input called "-y".
            options.input = argv[++i];
            haveInput = true;
        } else if (arg == "-y") {
            replace = true;
        } else if (arg == "-n") {
            keep = true; // wins over -y, as in FFmpeg
        } else if (arg == "-vn") {
            // Video is never written anyway.
        } else if (arg == "-acodec" || arg == "-c:a" || arg == "-codec:a") {
            if (last)
                return std::string(arg) + " needs a value";
            if (std::string_view(argv[++i]) != "copy")
                return "only \"copy\" is supported for " + std::string(arg);
        } else if (arg == "--" || arg.size() < 2 || arg[0] != '-') {
            // After "--" the next argument is the output even if it starts with a dash; options
            // may still follow it.
            if (arg == "--") {
                if (last)
                    return "-- needs an output path";
                ++i;
            }
            // A lone "-" also counts as an output path, and so does an empty argument, which the
            // check after the loop turns away.
            if (haveOutput)
                return "only one output is supported";
            options.output = argv[i];
            haveOutput = true;
        } else {
            return "unknown option \"" + std::string(arg) + "\"";
        }
    }
    options.overwrite = replace && !keep;
    if (!haveInput)
        return "no input given";
    if (!haveOutput)
        return "no output given";
    if (options.input.empty() || options.output.empty())
        return "empty path";
    return std::nullopt;
}

} // namespace mirvex
