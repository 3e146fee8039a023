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
#include "Progress.h"
#include "RateScan.h"
#include "Sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace mirvex;

int Run(int argc, char **argv, const Options &options)
{
    // The input first: one that cannot be read, or never delivers, must
    // not leave a temporary file behind, not even after SIGKILL.
    const int fd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot read input " + Quoted(options.input) + ": " + std::strerror(errno));
    FlvReader reader(fd, options.input);
    AacDecoder aac;
    const FlvReader::Content content = reader.Probe();
    switch (content) {
    case FlvReader::Content::Mp3: break;
    case FlvReader::Content::NoAudio:
        throw Failure("input " + Quoted(options.input) + " has no audio stream");
    case FlvReader::Content::Aac:
        // One MP3 has one rate; the converter resamples what follows a change.
        if (StartAac(reader, aac) && !(reader.Seekable() && AacRateChangesMidway(options.input)))
            break;
        [[fallthrough]];
    case FlvReader::Content::NotFlv:
    case FlvReader::Content::OtherAudio: HandOver(argc, argv, fd, reader.Rewind());
    }

    AtomicOutput output;
    output.Create(options.output, options.overwrite);
    Progress progress;
    progress.Duration(reader.Duration());
    // From here on, only the descriptors held so far.
    EnterSandbox({output.DirFd(), options.overwrite, content == FlvReader::Content::Aac});
    Mp3File file(output.Fd(), options.output, progress);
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
    output.Commit();
    if (!note.empty())
        ReportLine(note);
    return 0;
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
    InstallStopHandlers();
    EndWithParent(parent);
    return ReportFailures([&] { return Run(argc, argv, options); });
}
