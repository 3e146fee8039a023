#pragma once

#include <QString>
#include <QStringList>

class PromptRecorder;
struct TestWindow;

// How long a batch of fake decoders may take on a busy machine.
inline constexpr int kBatchTimeoutMs = 20000;

// What a batch run to its end left.
struct BatchRun {
    // Convert could be clicked and the window was idle again in time.
    bool ended = false;
    // Where the window stood when it was not: the rows' states, the status
    // line and the boxes shown. Also logged as a warning.
    QString failure;
    // The texts of the boxes shown from the click on, in order.
    QStringList messages;
    // Each row's MP3 (empty when none) and its state as the result cell's
    // tool tip gives it, once the batch ended.
    QStringList results, states;
    explicit operator bool() const { return ended; }
};

// Queues `folder` as the answer to the folder question, clicks Convert and
// waits at most `timeoutMs` for the window to be idle again. Add the rows
// and any watchers first; a test that acts while the batch runs keeps its
// own steps.
BatchRun RunBatch(TestWindow &w, PromptRecorder &prompts, const QString &folder,
                  int timeoutMs = kBatchTimeoutMs);
