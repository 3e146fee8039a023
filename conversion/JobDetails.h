#pragma once

#include "conversion/JobState.h"

#include <QString>

// What a row's Details window tells about its job.
struct JobStory {
    QString source; // the file or the page address
    QString mp3; // empty without one
    JobState state;
    QString messages; // the decoder's words on the job's last run
};

// The decoder's words without its progress lines, one a line, in order:
// every message it printed, the note or the reason for a failure included.
QString DecoderMessages(const QString &output);

// The window's text: the source, the MP3, the outcome (with the note or the
// reason in full) and the decoder's messages.
QString JobStoryText(const JobStory &story);
