// mirvex.dll: converts the audio of a video file into an MP3 file.
//   mirvex.dll -i INPUT [-y | -n] [-vn] [-acodec copy | -c:a copy] [--] OUTPUT
// MP3 audio in FLV is copied unchanged, AAC in FLV is decoded with FAAD2 and
// encoded with LAME; any other input goes to the converter beside it, which
// does the same through FFmpeg. Progress and messages go to standard error;
// standard input is never read.
#include "AacToMp3.h"
#include "AtomicOutput.h"
#include "Console.h"
#include "Failure.h"
#include "FlvReader.h"
#include "Handoff.h"
#include "Mp3File.h"
#include "Mp3Stream.h"
#include "Options.h"
#include "ParsingPart.h"
#include "Progress.h"
#include "RateScan.h"
#include "Sandbox.h"
#include "common/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace mirvex;

// The parsing part: everything that reads the input, in the sandbox.
ParserReport Parse(int fd, int partFd, const Options &options)
{
    FlvReader reader(fd, options.input);
    AacDecoder aac;
    const FlvReader::Content content = reader.Probe();
    switch (content) {
    case FlvReader::Content::Mp3: break;
    case FlvReader::Content::NoAudio:
        throw Failure("input " + Quoted(options.input) + " has no audio stream");
    case FlvReader::Content::Aac:
        // One MP3 has one rate; the converter resamples what follows a change.
        if (StartAac(reader, aac) && !(reader.Seekable() && AacRateChangesMidway(fd, options.input)))
            break;
        [[fallthrough]];
    case FlvReader::Content::NotFlv:
    case FlvReader::Content::OtherAudio: {
        // The trusted part starts the converter, with what a pipe gave so far.
        ParserReport report{ParserReport::Kind::Rewind, {}, {}};
        const UniqueFd head = reader.Rewind();
        if (head.valid()) {
            report.kind = ParserReport::Kind::HandOver;
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(head.get(), buffer, sizeof buffer)) > 0)
                report.text.append(buffer, static_cast<std::size_t>(n));
            if (n < 0)
                throw Failure(std::string("cannot keep the start of the input: ") + std::strerror(errno));
        }
        return report;
    }
    }
    // Threads only on the AAC path.
    if (content != FlvReader::Content::Aac)
        RefuseThreads();
    SandboxTrialPoint();

    BeginsWriting();
    Progress progress;
    progress.Duration(reader.Duration());
    Mp3File file(partFd, options.output, progress);
    std::string note;
    if (content == FlvReader::Content::Aac) {
        // A change of rate the scan above did not foresee (a pipe): what
        // follows it is resampled into the first rate's form.
        const AacOutcome outcome = EncodeAac(reader, aac, file, false);
        file.Finish();
        note = reader.Note(outcome.seconds, outcome.damaged);
    } else {
        Mp3Stream stream(file);
        const std::uint8_t *data;
        std::size_t size;
        while (reader.NextMp3(data, size)) {
            stream.Feed(data, size);
            file.Tick();
        }
        stream.End();
        file.Finish();
        note = reader.Note(file.Seconds(), stream.Damaged());
    }
    return {ParserReport::Kind::Commit, note, {}};
}

// The trusted part: opens, starts the parsing part, commits or hands over.
int Run(int argc, char **argv, const Options &options)
{
    // The input first: one that cannot be read, or never delivers, must
    // not leave a temporary file behind, not even after SIGKILL (where the
    // file system has no unnamed files).
    const UniqueFd input(::open(options.input.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid())
        throw Failure("cannot read input " + Quoted(options.input) + ": " + std::strerror(errno));
    const int fd = input.get();
    AwaitInput(fd);
    AtomicOutput output;
    output.Create(options.output, options.overwrite);
    // The AAC path may start threads, but the part cannot know the content
    // before it is in the sandbox.
    const ParserReport report = RunParsingPart(
        {fd, output.Fd()}, {.threads = true}, [&] { return Parse(fd, output.Fd(), options); },
        [&] { output.Name(); }, [&] { output.Sync(); });
    switch (report.kind) {
    case ParserReport::Kind::Failed: return 1;
    case ParserReport::Kind::Commit:
        output.Commit();
        if (!report.text.empty())
            ReportLine(report.text);
        return 0;
    case ParserReport::Kind::Rewind:
        if (::lseek(fd, 0, SEEK_SET) != 0)
            throw Failure("cannot read input " + Quoted(options.input) + ": " + std::strerror(errno));
        [[fallthrough]];
    case ParserReport::Kind::HandOver:
        // The converter makes its own temporary file, under the same name.
        output.Discard();
        // Both pass on across the exec; the owners close them only if it fails.
        HandOver(argc, argv, fd, report.headFd.get());
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const int parent = ExpectedParent();
    Options options;
    if (const auto problem = Parse(argc, argv, 1, options)) {
        ReportLine(*problem + "; " + kUsage);
        return kUsageError;
    }
    LimitMemory();
    // Neither part, nor the converter, may gain privileges by exec.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    InstallStopHandlers();
    EndWithParent(parent);
    return ReportFailures([&] { return Run(argc, argv, options); });
}
