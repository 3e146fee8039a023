#pragma once

#include "common/UniqueFd.h"
#include "conversion/DecoderProcess.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a decoder is started on: its file, the job's input and MP3, and the
// share of the machine's cores it may use.
struct DecoderLaunch {
    QString decoder;
    QString source;
    QString output;
    int threads = 1;
};

// The decoder's argument vector: never a command line, so no path can add
// options or reach a shell. -n: a file that appears at the name meanwhile is kept.
QStringList DecoderArguments(const DecoderLaunch &launch);

// A decoder that has started: the child, the read end of its output
// (non-blocking), the write end of its input and its temporary file's path
// in the output folder.
struct StartedDecoder {
    DecoderProcess process;
    UniqueFd outRead;
    UniqueFd inWrite;
    QString part;
};

// Starts the decoder with its pipes and environment (who started it, the
// name of its temporary file, its threads). None when no child was made.
std::optional<StartedDecoder> StartDecoderRun(const DecoderLaunch &launch);

// What a decoder that has ended leaves: its MP3 or the reason it failed.
struct DecoderVerdict {
    bool succeeded = false;
    // Why it failed, or its note on a success; empty for a plain success.
    QString said;
};

// Judges an ended (reaped) decoder from its exit and what it said, and
// removes what it could not: its temporary file after a kill, and an empty
// MP3 it made itself. The decoder runs with -n, so a file that took the name
// meanwhile makes it fail and is not ours: only its own success counts.
DecoderVerdict JudgeDecoderEnd(bool exitedWithSuccess, int endSignal, const QString &output,
                               const QString &part, const QString &said);
