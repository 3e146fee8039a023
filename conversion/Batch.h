#pragma once

#include "conversion/BatchEstimate.h"
#include "conversion/JobState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The CPUs this process may run on (sched_getaffinity), at least 1.
int UsableCpuCount();

// One row of a batch, as the window's list gives it.
struct BatchRow {
    int row = -1;
    bool page = false;
    // The row's caption: a file's path or a page's address.
    QString source;
    // A file job's input size, 0 when not known (a page job before its download).
    std::int64_t bytes = 0;
};

// What the window is to do next. The owner decides; the window carries it out
// and tells the owner what came of it.
struct BatchAction {
    enum Kind {
        // Start the decoder on `source` into `output` with `threads` workers;
        // `display` names the job in the status line. Answered by
        // DecoderStarted or DecoderNotStarted.
        StartDecoder,
        // Fetch the page `source` and its video. Answered by Downloaded,
        // DownloadFailed or DownloadEnded.
        StartDownload,
        // End the transfer under way; DownloadEnded follows.
        CancelDownload,
        // Hand the row's decoder to the stopper: it ends and leaves nothing.
        // A page job whose decoder has yet to start loses its video.
        AbandonDecoder,
        // Show the row's state.
        SetRowState,
        // The row's MP3.
        SetRowResult,
        // The failed job's box with its check box; answered by BoxClosed.
        ShowFailureBox,
        // The batch is over: the window turns idle, then shows the end boxes.
        End,
    };
    Kind kind = End;
    int row = -1;
    QString source;
    QString output;
    QString display;
    int threads = 0;
    JobState state;
    // End: `row` and `source` name the job whose failure ended the batch
    // early, -1 when none did.
    // ShowFailureBox: its text. End: the box of a failure that ended the batch.
    QString text;
    // End: no job failed, none was skipped and nothing ended the batch early.
    bool succeeded = false;
    // End: the user or a signal stopped it.
    bool stopped = false;
    QStringList notes;
    QStringList failures;
};

enum class BatchPhase {
    Idle,
    // Jobs start as slots free up.
    Running,
    // Something ended the batch early: no new job starts, the running ones finish.
    Ending,
    // A stop came while a download ran; the batch ends once it has unwound.
    Stopping,
};

// A batch under one owner: its rows in order, the jobs running (at most
// `slots` at once, one download among them), their outcomes and the batch's
// flags. Events go in; actions come out (TakeActions), in the order the
// window must carry them out. No widget, no process, no file: the names are
// tested through `taken`.
class Batch {
public:
    using TakenTest = std::function<bool(const QString &path)>;

    // A new batch of `rows` in list order into `outputDir`. `slots`: how many
    // jobs may run at once, which is also the threads the decoders share.
    void Start(const QList<BatchRow> &rows, const QString &outputDir, int jobSlots, TakenTest taken,
               int maxOutputNumber, std::int64_t nowMs = 0);

    void DecoderStarted(int row);
    void DecoderNotStarted(int row);
    // The decoder has ended and the window judged its output: `said` is why
    // it failed, or its note on a success.
    void DecoderEnded(int row, bool succeeded, const QString &said);
    // A page job's video lies in `tempVideo`; its MP3 is named after `title`.
    void Downloaded(int row, const QString &tempVideo, const QString &title, std::int64_t bytes = 0);
    // A page job's page or video could not be had: `reason` for its row, `box`
    // for the user. This ends the batch once the running jobs are done.
    void DownloadFailed(int row, const QString &reason, const QString &box);
    // A transfer that was cancelled (stop, skip) has unwound.
    void DownloadEnded(int row);
    // The failed job's box has closed; `quiet`: no more boxes in this batch.
    void BoxClosed(bool quiet);
    // A question of the window's is open (the stop question): nothing starts meanwhile.
    void PromptOpened();
    void PromptClosed();
    // Goes on after PromptClosed: what was held may start now.
    void Step();
    // Esc after Yes, or a termination signal: every job ends now.
    void Stop();
    // The user skipped a running row: that job alone ends.
    void Skip(int row);
    // How far a running job is, 0 to 1 of its whole (a page job's download is its first half).
    void Progress(int row, double fraction);

    std::vector<BatchAction> TakeActions();
    // The first action waiting, one at a time: an action the window carries
    // out may wait in a loop of its own (a box, a transfer) while further
    // events come in and their actions are carried out.
    std::optional<BatchAction> TakeAction();
    // Puts an action taken back, to be carried out first at the next step.
    void PushFront(BatchAction action);

    BatchPhase Phase() const { return m_phase; }
    bool Idle() const { return m_phase == BatchPhase::Idle; }
    // The batch's rows that are running, in list order.
    QList<int> RunningRows() const;
    bool IsRunning(int row) const;
    bool Downloading(int row) const;
    // A job has failed or was skipped: the batch cannot end as a success.
    bool Failed() const { return m_failed; }
    bool Quiet() const { return m_quiet; }
    bool StopAsked() const { return m_stopAsked; }
    const QList<BatchRow> &Rows() const { return m_rows; }
    // Jobs that have ended, however.
    int Finished() const { return m_finished; }
    int Slots() const { return m_slots; }
    // The threads each running decoder was given, by row.
    QList<QPair<int, int>> Budgets() const;
    const BatchEstimate &Estimate() const { return m_estimate; }
    // The output a running job writes, empty when it has none yet.
    QString OutputOf(int row) const;
    // The source the running job's decoder reads (a page job's video once downloaded).
    QString SourceOf(int row) const;

private:
    struct Job {
        int index = 0; // place in m_rows
        int row = -1;
        bool downloading = false;
        bool converting = false;
        // Skipped while its transfer unwinds.
        bool skipped = false;
        // A page job downloaded and named, waiting for a core to convert on.
        bool ready = false;
        QString source;
        QString output;
        QString display;
        int threads = 0;
    };
    Job *Find(int row);
    const Job *Find(int row) const;
    Job *WantedDownload(int row);
    void Emit(BatchAction action);
    void SetState(int row, const JobState &state);
    void Advance();
    // Starts the next row's job if a slot and the row order allow; true when it did.
    bool StartOne();
    // A failure that ends the batch once the running jobs are done.
    void EndEarly(const BatchRow &row, const QString &reason, const QString &box);
    void StartConversion(Job &job);
    // Starts a named job's decoder.
    void Launch(Job &job);
    // Jobs whose decoders run or are about to.
    int Converting() const;
    void FailJob(Job &job, const QString &reason);
    void Remove(int row);
    int ThreadsFor(const Job &job) const;
    void EndNow();

    QList<BatchRow> m_rows;
    QString m_outputDir;
    int m_slots = 1;
    TakenTest m_taken;
    int m_maxOutputNumber = 0;
    BatchPhase m_phase = BatchPhase::Idle;
    int m_next = 0; // the first row not yet started
    std::vector<Job> m_jobs; // in list order
    struct Box {
        QString text; // the box
        QString entry; // its line in the list at the end, once the user asked for quiet
    };
    std::vector<Box> m_boxes; // failures waiting for their box
    bool m_boxOpen = false;
    int m_prompts = 0;
    bool m_failed = false;
    bool m_quiet = false;
    bool m_stopAsked = false;
    int m_finished = 0;
    // The box of the failure that ends the batch early.
    QString m_endBox;
    QString m_endEntry;
    int m_endRow = -1;
    QString m_endSource;
    QStringList m_notes;
    QStringList m_failures;
    BatchEstimate m_estimate;
    std::vector<BatchAction> m_actions;
};
