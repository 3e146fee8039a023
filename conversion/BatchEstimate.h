#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// How far a batch is and how long it has left, from the input bytes done and
// remaining. Times are milliseconds on any steady clock the caller keeps.
class BatchEstimate {
public:
    // Input bytes per job, in batch order; 0 where not known yet (a page job
    // before its download), which counts as the mean of the known ones.
    void Start(std::vector<std::int64_t> sizes, std::int64_t nowMs);
    // The job's input size once known.
    void SetSize(int job, std::int64_t bytes);
    // How much of the job is done, 0 to 1. Jobs before it count as done,
    // those after it as not begun.
    void SetProgress(int job, double fraction);
    // How much of this job is done, 0 to 1; the others keep theirs (jobs side by side).
    void SetDone(int job, double fraction);

    // The share of the batch's bytes done, 0 to 1.
    double Fraction() const;
    // Time left; nothing until 2 s and 5 % of the work have passed, when a
    // figure would be a guess.
    std::optional<std::int64_t> MsLeft(std::int64_t nowMs) const;

    static constexpr std::int64_t kSettleMs = 2000;
    static constexpr double kSettleFraction = 0.05;

private:
    double SizeOf(std::size_t job) const;

    std::vector<std::int64_t> m_sizes;
    std::int64_t m_startMs = 0;
    std::vector<double> m_done;
};
