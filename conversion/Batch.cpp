// The batch's owner: its start, which job starts when and with how many
// threads, how the batch ends, and what the window reads of it. What the
// window tells it comes in through BatchEvents.cpp.
#include "conversion/Batch.h"

#include "app/Texts.h"
#include "conversion/OutputNaming.h"

#include <QFileInfo>

#include <algorithm>

#include <sched.h>

int UsableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

void Batch::Start(const QList<BatchRow> &rows, const QString &outputDir, int jobSlots, TakenTest taken,
                  int maxOutputNumber, std::int64_t nowMs)
{
    *this = Batch();
    m_rows = rows;
    m_outputDir = outputDir;
    m_slots = std::max(1, jobSlots);
    m_taken = std::move(taken);
    m_maxOutputNumber = maxOutputNumber;
    m_phase = rows.isEmpty() ? BatchPhase::Idle : BatchPhase::Running;
    std::vector<std::int64_t> sizes;
    for (const BatchRow &r : rows) {
        sizes.push_back(r.page ? 0 : r.bytes);
        Emit([&] {
            BatchAction a;
            a.kind = BatchAction::SetRowResult;
            a.row = r.row;
            return a;
        }());
        SetState(r.row, {JobPhase::Waiting});
    }
    m_estimate.Start(std::move(sizes), nowMs);
    Advance();
}

Batch::Job *Batch::Find(int row)
{
    for (Job &job : m_jobs)
        if (job.row == row)
            return &job;
    return nullptr;
}

const Batch::Job *Batch::Find(int row) const
{
    return const_cast<Batch *>(this)->Find(row);
}

void Batch::Emit(BatchAction action)
{
    m_actions.push_back(std::move(action));
}

void Batch::SetState(int row, const JobState &state)
{
    Emit([&] {
        BatchAction a;
        a.kind = BatchAction::SetRowState;
        a.row = row;
        a.state = state;
        return a;
    }());
}

std::vector<BatchAction> Batch::TakeActions()
{
    return std::exchange(m_actions, {});
}

std::optional<BatchAction> Batch::TakeAction()
{
    if (m_actions.empty())
        return std::nullopt;
    BatchAction first = std::move(m_actions.front());
    m_actions.erase(m_actions.begin());
    return first;
}

void Batch::PushFront(BatchAction action)
{
    m_actions.insert(m_actions.begin(), std::move(action));
}

QList<int> Batch::RunningRows() const
{
    QList<int> rows;
    for (const Job &job : m_jobs)
        rows << job.row;
    return rows;
}

bool Batch::IsRunning(int row) const
{
    const Job *job = Find(row);
    return job && !job->skipped;
}

bool Batch::Downloading(int row) const
{
    const Job *job = Find(row);
    return job && job->downloading;
}

QList<QPair<int, int>> Batch::Budgets() const
{
    QList<QPair<int, int>> budgets;
    for (const Job &job : m_jobs)
        if (job.converting)
            budgets << qMakePair(job.row, job.threads);
    return budgets;
}

QString Batch::OutputOf(int row) const
{
    const Job *job = Find(row);
    return job ? job->output : QString();
}

QString Batch::SourceOf(int row) const
{
    const Job *job = Find(row);
    return job ? job->source : QString();
}

void Batch::Remove(int row)
{
    std::erase_if(m_jobs, [row](const Job &job) { return job.row == row; });
}

int Batch::ThreadsFor(const Job &job) const
{
    // The cores the running decoders leave, shared with every job still to
    // come, so the last jobs of a batch get the machine to themselves.
    int spare = m_slots;
    int others = m_phase == BatchPhase::Running ? int(m_rows.size()) - m_next : 0;
    for (const Job &j : m_jobs) {
        if (j.row == job.row)
            continue;
        if (j.converting)
            spare -= j.threads;
        else if (j.downloading || j.ready)
            ++others;
    }
    return std::max(1, spare / (1 + others));
}

void Batch::StartConversion(Job &job)
{
    // Names in row order, and a name a running job will write counts as
    // taken: the same names as one job after another would get.
    const auto taken = [this](const QString &path) {
        for (const Job &j : m_jobs)
            if ((j.converting || j.ready) && j.output == path)
                return true;
        return m_taken && m_taken(path);
    };
    job.output = MakeOutputPath(m_outputDir, job.output, taken, m_maxOutputNumber);
    if (job.output.isEmpty()) {
        FailJob(job, Texts::ReasonNoOutputName);
        return;
    }
    // A download needs no core, so one may end while every core converts:
    // its job keeps its name and waits for the next free one.
    if (Converting() >= m_slots) {
        job.ready = true;
        return;
    }
    Launch(job);
}

int Batch::Converting() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return j.converting; }));
}

void Batch::Launch(Job &job)
{
    job.ready = false;
    job.threads = ThreadsFor(job);
    job.converting = true;
    Emit([&] {
        BatchAction a;
        a.kind = BatchAction::StartDecoder;
        a.row = job.row;
        a.source = job.source;
        a.output = job.output;
        a.display = job.display;
        a.threads = job.threads;
        return a;
    }());
}

void Batch::FailJob(Job &job, const QString &reason)
{
    const int row = job.row;
    const BatchRow &r = m_rows.at(job.index);
    m_failed = true;
    ++m_finished;
    m_estimate.SetDone(job.index, 1.0);
    SetState(row, {JobPhase::Failed, -1, reason});
    // Named as the decoder knew it: a page job's downloaded video.
    m_boxes.push_back({Texts::CantConvert(job.source), Texts::FailedJob(r.source, reason)});
    Remove(row);
}

bool Batch::StartOne()
{
    if (m_next >= m_rows.size())
        return false;
    const BatchRow &r = m_rows.at(m_next);
    // A conversion needs a core; a download only the network, so with more
    // than one core it runs beside as many conversions. With one, the jobs
    // go one after another as ever.
    const bool needsCore = !r.page || m_slots == 1;
    if (needsCore && (m_slots > 1 ? Converting() : int(m_jobs.size())) >= m_slots)
        return false;
    // One download at a time, and the jobs start in row order. A download
    // names its MP3 only once it has the title, so no later row may take a
    // name before it: the names stay those of one job after another.
    if (std::any_of(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return j.downloading || j.ready; }))
        return false;
    Job job;
    job.index = m_next++;
    job.row = r.row;
    job.source = r.source;
    m_jobs.push_back(job);
    Job &added = m_jobs.back();
    if (r.page) {
        added.downloading = true;
        SetState(r.row, {JobPhase::Downloading});
        Emit([&] {
            BatchAction a;
            a.kind = BatchAction::StartDownload;
            a.row = r.row;
            a.source = r.source;
            return a;
        }());
        return true;
    }
    added.display = QFileInfo(r.source).fileName();
    added.output = added.display;
    StartConversion(added);
    return true;
}

void Batch::Advance()
{
    for (;;) {
        if (m_phase == BatchPhase::Idle)
            return;
        if (m_phase == BatchPhase::Stopping) {
            if (m_jobs.empty())
                EndNow();
            return;
        }
        // A box or a question holds the batch: nothing starts, nothing ends.
        if (m_boxOpen || m_prompts > 0)
            return;
        if (!m_boxes.empty()) {
            const Box box = m_boxes.front();
            m_boxes.erase(m_boxes.begin());
            if (m_quiet) {
                m_failures << box.entry;
                continue;
            }
            m_boxOpen = true;
            Emit([&] {
                BatchAction a;
                a.kind = BatchAction::ShowFailureBox;
                a.text = box.text;
                return a;
            }());
            return;
        }
        // A downloaded job started already: it converts once a core is free,
        // even when something has ended the batch early.
        const auto ready = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return j.ready; });
        if (ready != m_jobs.end() && Converting() < m_slots) {
            Launch(*ready);
            continue;
        }
        if (m_phase == BatchPhase::Running && StartOne())
            continue;
        if (m_jobs.empty() && (m_phase == BatchPhase::Ending || m_next >= m_rows.size()))
            EndNow();
        return;
    }
}

void Batch::EndNow()
{
    BatchAction end = [&] {
        BatchAction a;
        a.kind = BatchAction::End;
        a.row = m_endRow;
        a.source = m_endSource;
        a.stopped = m_stopAsked;
        return a;
    }();
    // A failure that ends the batch after the user asked for quiet goes into
    // the list at the end, with the others.
    if (!m_endBox.isEmpty() && m_quiet)
        m_failures << m_endEntry;
    else
        end.text = m_endBox;
    end.succeeded = !m_failed && m_endBox.isEmpty() && !m_stopAsked;
    end.notes = std::exchange(m_notes, {});
    end.failures = std::exchange(m_failures, {});
    m_phase = BatchPhase::Idle;
    m_jobs.clear();
    m_boxes.clear();
    Emit(std::move(end));
}

void Batch::EndEarly(const BatchRow &r, const QString &reason, const QString &box)
{
    m_failed = true;
    ++m_finished;
    if (m_phase == BatchPhase::Running)
        m_phase = BatchPhase::Ending;
    if (m_endBox.isEmpty()) {
        m_endBox = box;
        m_endEntry = Texts::FailedJob(r.source, reason);
        m_endRow = r.row;
        m_endSource = r.source;
    }
    SetState(r.row, {JobPhase::Failed, -1, reason});
}
