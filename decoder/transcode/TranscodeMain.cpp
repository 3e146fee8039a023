// mirvex-transcode: the part of mirvex.dll that needs FFmpeg's libraries.
// mirvex.dll runs it in its own process for every input it does not take
// itself (anything but MP3 or AAC in FLV), with the input already open:
//   mirvex-transcode --input-fd N [--head-fd M] OPTIONS-OF-MIRVEX.DLL
// MP3 audio in other containers is copied, other audio is encoded with LAME.
#include "AtomicOutput.h"
#include "Console.h"
#include "Failure.h"
#include "Input.h"
#include "Mp3Sink.h"
#include "Options.h"
#include "Progress.h"
#include "Remux.h"
#include "Transcode.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

using namespace mirvex;

constexpr std::size_t kLargestBlock = 16 * 1024 * 1024;

int Run(const Options &options, int inputFd, int headFd)
{
    Input input(options.input, inputFd, headFd);
    AtomicOutput output;
    output.Create(options.output, options.overwrite);
    Progress progress;
    progress.Duration(input.Duration());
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

// Reads "--NAME N" at argv[i]; returns the descriptor or -1.
int FdOption(int argc, char **argv, int &i, std::string_view name)
{
    if (i + 1 >= argc || argv[i] != name)
        return -1;
    char *end = nullptr;
    const long fd = std::strtol(argv[i + 1], &end, 10);
    if (*end != '\0' || fd < 0 || fd > 65535)
        return -1;
    i += 2;
    return static_cast<int>(fd);
}

} // namespace

int main(int argc, char **argv)
{
    const int parent = ExpectedParent();
    int next = 1;
    const int inputFd = FdOption(argc, argv, next, "--input-fd");
    const int headFd = FdOption(argc, argv, next, "--head-fd");
    Options options;
    const auto problem = Parse(argc, argv, next, options);
    if (inputFd < 0 || problem) {
        ReportLine((problem ? *problem : std::string("no input descriptor"))
                   + "; this program is run by mirvex.dll, " + kUsage);
        return kUsageError;
    }
    // Our own one-line messages say what went wrong; FFmpeg's log would
    // only add noise to the caller's pipe.
    av_log_set_level(AV_LOG_QUIET);
    // No single block may be larger: a hostile header that claims a huge
    // picture or packet fails at once instead of taking the machine's memory.
    av_max_alloc(kLargestBlock);
    InstallStopHandlers();
    EndWithParent(parent);
    return ReportFailures([&] { return Run(options, inputFd, headFd); });
}
