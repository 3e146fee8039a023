// What the window tells the batch's owner: a decoder's start and end, a
// download's outcome, a box or question closing, a stop, a skip, progress.
// Each event records what came of its job and lets the owner go on (Advance,
// in Batch.cpp).
#include "conversion/Batch.h"

#include "app/Texts.h"

#include <algorithm>

void Batch::DecoderStarted(int row)
{
    (void)row;
    Advance();
}

void Batch::DecoderNotStarted(int row)
{
    Job *job = Find(row);
    if (!job)
        return;
    // Without a decoder no job can go on: the batch ends.
    m_estimate.SetDone(job->index, 1.0);
    EndEarly(m_rows.at(job->index), Texts::ReasonDecoderNotStarted, Texts::CantStartDecoder);
    Remove(row);
    Advance();
}

void Batch::DecoderEnded(int row, bool succeeded, const QString &said)
{
    Job *job = Find(row);
    if (!job || !job->converting)
        return;
    if (!succeeded) {
        FailJob(*job, said.isEmpty() ? QString(Texts::ReasonNoOutput) : said);
        Advance();
        return;
    }
    ++m_finished;
    m_estimate.SetDone(job->index, 1.0);
    Emit([&] {
        BatchAction a;
        a.kind = BatchAction::SetRowResult;
        a.row = row;
        a.output = job->output;
        return a;
    }());
    if (said.isEmpty()) {
        SetState(row, {});
    } else {
        SetState(row, {JobPhase::Noted, -1, said});
        m_notes << Texts::FailedJob(m_rows.at(job->index).source, said);
    }
    Remove(row);
    Advance();
}

// The job downloading `row`, or null. A download the user skipped, or that
// a stop overtook, ends here as cancelled, and gives null too.
Batch::Job *Batch::WantedDownload(int row)
{
    Job *job = Find(row);
    if (!job || !job->downloading)
        return nullptr;
    if (job->skipped || m_phase == BatchPhase::Stopping) {
        DownloadEnded(row);
        return nullptr;
    }
    return job;
}

void Batch::Downloaded(int row, const QString &tempVideo, const QString &title, std::int64_t bytes)
{
    Job *job = WantedDownload(row);
    if (!job)
        return;
    job->downloading = false;
    job->source = tempVideo;
    job->display = m_rows.at(job->index).source;
    job->output = title + QStringLiteral(".flv");
    m_estimate.SetSize(job->index, bytes);
    StartConversion(*job);
    Advance();
}

void Batch::DownloadFailed(int row, const QString &reason, const QString &box)
{
    Job *job = WantedDownload(row);
    if (!job)
        return;
    // A page job that fails here ends the batch; what runs beside it finishes.
    m_estimate.SetDone(job->index, 1.0);
    EndEarly(m_rows.at(job->index), reason, box);
    Remove(row);
    Advance();
}

void Batch::DownloadEnded(int row)
{
    Job *job = Find(row);
    if (!job)
        return;
    Remove(row);
    Advance();
}

void Batch::BoxClosed(bool quiet)
{
    m_boxOpen = false;
    m_quiet = m_quiet || quiet;
    Advance();
}

void Batch::PromptOpened()
{
    ++m_prompts;
}

void Batch::PromptClosed()
{
    // What was held starts at the next step, once the answer is known.
    m_prompts = std::max(0, m_prompts - 1);
}

void Batch::Step()
{
    Advance();
}

void Batch::Stop()
{
    if (m_phase == BatchPhase::Idle || m_stopAsked)
        return;
    m_stopAsked = true;
    m_boxes.clear();
    // Starts not yet carried out never happen.
    std::erase_if(m_actions, [](const BatchAction &a) {
        return a.kind == BatchAction::StartDecoder || a.kind == BatchAction::StartDownload
               || a.kind == BatchAction::ShowFailureBox;
    });
    bool transfer = false;
    for (const Job &job : m_jobs) {
        // A job waiting for a core has its video: it goes as a decoder's would.
        if (job.converting || job.ready) {
            Emit([&] {
                BatchAction a;
                a.kind = BatchAction::AbandonDecoder;
                a.row = job.row;
                return a;
            }());
        } else if (job.downloading) {
            transfer = true;
            if (!job.skipped)
                Emit([&] {
                    BatchAction a;
                    a.kind = BatchAction::CancelDownload;
                    a.row = job.row;
                    return a;
                }());
        }
    }
    std::erase_if(m_jobs, [](const Job &job) { return !job.downloading; });
    m_phase = BatchPhase::Stopping;
    if (!transfer)
        EndNow();
}

void Batch::Skip(int row)
{
    Job *job = Find(row);
    if (!job || job->skipped || m_phase == BatchPhase::Idle || m_phase == BatchPhase::Stopping)
        return;
    const JobState skipped{JobPhase::Skipped};
    SetState(row, skipped);
    // Not converted: the end box lists it, and the batch is no success.
    m_failed = true;
    ++m_finished;
    m_estimate.SetDone(job->index, 1.0);
    m_failures << Texts::FailedJob(m_rows.at(job->index).source, Texts::JobStateText(skipped));
    if (job->converting || job->ready) {
        Emit([&] {
            BatchAction a;
            a.kind = BatchAction::AbandonDecoder;
            a.row = row;
            return a;
        }());
        Remove(row);
    } else {
        job->skipped = true;
        Emit([&] {
            BatchAction a;
            a.kind = BatchAction::CancelDownload;
            a.row = row;
            return a;
        }());
    }
    Advance();
}

void Batch::Progress(int row, double fraction)
{
    if (const Job *job = Find(row))
        m_estimate.SetDone(job->index, fraction);
}
