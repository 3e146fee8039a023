// mirvex.dll: converts the audio of a video file into an MP3 file.
//   mirvex.dll -i INPUT [-y | -n] [-vn] [-acodec copy | -c:a copy] [--] OUTPUT
// MP3 audio is copied unchanged, other audio is encoded with LAME. Progress
// and messages go to standard error; standard input is never read.
#include "AtomicOutput.h"
#include "Console.h"
#include "Failure.h"
#include "Input.h"
#include "Mp3Sink.h"
#include "Progress.h"
#include "Remux.h"
#include "Transcode.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace mirvex;

struct Options {
    std::string input;
    std::string output;
    bool overwrite = false;
};

constexpr int kUsageError = 2;

// Reads FFmpeg's option syntax, as far as this program has a use for it.
// Returns the reason when the command line is not usable.
std::optional<std::string> Parse(int argc, char **argv, Options &options)
{
    bool haveInput = false, haveOutput = false, replace = false, keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool last = i + 1 == argc;
        if (arg == "-i") {
            if (last)
                return "-i needs an input path";
            if (haveInput)
                return "only one input is supported";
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
            if (arg == "--") {
                if (last)
                    return "-- needs an output path";
                ++i;
            }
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

int Run(const Options &options)
{
    // The input first: one that cannot be read, or never delivers, must
    // not leave a temporary file behind, not even after SIGKILL.
    Input input(options.input);
    AtomicOutput output;
    output.Create(options.output, options.overwrite);
    Progress progress;
    std::string note;
    {
        Mp3Sink sink(output.Fd(), options.output, progress);
        if (input.Audio()->codecpar->codec_id == AV_CODEC_ID_MP3)
            Remux(input, sink);
        else
            Transcode(input, sink);
        note = input.CutShortNote(sink.Seconds());
    }
    output.Commit();
    if (!note.empty())
        ReportLine(note);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (const auto problem = Parse(argc, argv, options)) {
        ReportLine(*problem + "; usage: mirvex.dll -i INPUT [-y | -n] [-vn] [-acodec copy] [--] OUTPUT");
        return kUsageError;
    }
    // Our own one-line messages say what went wrong; FFmpeg's log would
    // only add noise to the caller's pipe.
    av_log_set_level(AV_LOG_QUIET);
    InstallStopHandlers();
    try {
        return Run(options);
    } catch (const Failure &failure) {
        ReportLine(failure.what());
    } catch (const std::bad_alloc &) {
        ReportLine("out of memory");
    }
    return 1;
}
