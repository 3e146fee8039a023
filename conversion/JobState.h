#pragma once

#include <QString>

#include <utility>

// Where a job of the list stands. A row without a state shows its result (or
// nothing, before its first batch).
enum class JobPhase {
    None,
    Waiting,
    Downloading,
    Converting,
    // Converted, but the decoder left a note (damage, cut short): the row
    // keeps its MP3 and the note is the reason.
    Noted,
    Failed,
    Stopped,
    NotStarted,
    // The user skipped it while it ran; the batch went on without it.
    Skipped,
};

struct JobState {
    JobState() = default;
    JobState(JobPhase p, int pct = -1, QString why = {})
        : phase(p)
        , percent(pct)
        , reason(std::move(why))
    {
    }

    JobPhase phase = JobPhase::None;
    int percent = -1; // while downloading or converting; -1 when not known
    QString reason; // when failed or noted: what the user is told

    bool Running() const { return phase == JobPhase::Downloading || phase == JobPhase::Converting; }
    friend bool operator==(const JobState &, const JobState &) = default;
};

// A row's state once its batch has ended, however it ended: a job that was
// still running was stopped, one that never ran was not started.
JobState AfterBatch(const JobState &state);

// A row the retry commands convert again: one without its MP3 whose last
// batch did not convert it.
bool Retryable(const JobState &state, bool hasMp3);

// The entries of a row's menu that can be used now. A busy window offers
// only what cannot disturb the batch, and skipping the running job.
struct JobMenuEntries {
    bool play = false;
    bool showInFolder = false;
    bool copyPath = false;
    bool remove = false;
    bool retry = false;
    bool retryFailed = false;
    bool skip = false;
    bool details = false;
    friend bool operator==(const JobMenuEntries &, const JobMenuEntries &) = default;
};
// `anyRetryable`: some row of the list is Retryable.
JobMenuEntries JobMenuFor(const JobState &state, bool hasMp3, bool idle, bool anyRetryable);

// What a failed decoder said: its last line that is neither progress nor the
// input's duration, without the program's "name: " in front. Empty when none.
QString DecoderReason(const QString &output);

// A failure's reason as its row shows it: without the quoted absolute paths
// the decoder names ("cannot read input "/home/a/b.flv": ..."), as the row
// names its file already and the batch its folder. The whole reason stays the
// row's tool tip.
QString ShortReason(const QString &reason);
