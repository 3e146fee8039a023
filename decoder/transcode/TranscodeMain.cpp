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
#include "ParsingPart.h"
#include "Progress.h"
#include "Remux.h"
#include "Sandbox.h"
#include "Transcode.h"
#include "common/UniqueFd.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace mirvex;

// The largest single block FFmpeg may allocate. A container's index grows
// with the input (MP4 keeps 24 bytes for each frame, and each frame takes at
// least 4 bytes of the file for its size, a chunk at least 4 for its
// offset), so a block may be six times the input's size: a 10-hour M4A gets
// its index, while a small hostile file that claims a huge picture or index
// still fails at once. Pipes, whose size is unknown, get the floor.
constexpr std::int64_t kBlockFloor = 16 * 1024 * 1024;
constexpr std::int64_t kBlockCeiling = 256 * 1024 * 1024;
constexpr std::int64_t kBlockPerInputByte = 6;

std::size_t LargestBlock(int inputFd, int headFd)
{
    struct stat st {};
    const std::int64_t size =
        headFd < 0 && ::fstat(inputFd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    return static_cast<std::size_t>(std::clamp(size * kBlockPerInputByte, kBlockFloor, kBlockCeiling));
}

// The trusted part makes the temporary file; the parsing part reads the
// input through FFmpeg, in the sandbox from its first byte.
int Run(const Options &options, int inputFd, int headFd)
{
    AtomicOutput output;
    output.Create(options.output, options.overwrite);
    const ParserReport report = RunParsingPart(
        {inputFd, headFd, output.Fd()}, {.threads = false},
        [&]() -> ParserReport {
            SandboxTrialPoint();
            // Since the fork this part's copy of the head is its own.
            Input input(options.input, inputFd, UniqueFd(headFd));
            BeginsWriting();
            Progress progress;
            progress.Duration(input.Duration());
            Mp3Sink sink(output.Fd(), options.output, progress);
            if (input.Audio()->codecpar->codec_id == AV_CODEC_ID_MP3)
                Remux(input, sink);
            else
                Transcode(input, sink);
            return {ParserReport::Kind::Commit, input.CutShortNote(sink.Seconds()), {}};
        },
        [&] { output.Name(); }, [&] { output.Sync(); });
    if (report.kind != ParserReport::Kind::Commit)
        return 1; // it said why
    output.Commit();
    if (!report.text.empty())
        ReportLine(report.text);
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
    // mirvex.dll opened them and passed them on across exec: ours now.
    const UniqueFd input(FdOption(argc, argv, next, "--input-fd"));
    const UniqueFd head(FdOption(argc, argv, next, "--head-fd"));
    const int inputFd = input.get(), headFd = head.get();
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
    av_max_alloc(LargestBlock(inputFd, headFd));
    LimitMemory();
    InstallStopHandlers();
    EndWithParent(parent);
    return ReportFailures([&] { return Run(options, inputFd, headFd); });
}
