/*
 * Weighs each job by its input size to tell how much of a batch is done, and stretches the time
 * spent so far over the rest. Start must come first, as it sets the clock's origin and keeps
 * m_done as long as m_sizes, which Fraction relies on when it indexes both.
 */
#include "conversion/BatchEstimate.h"

#include <algorithm>
#include <cmath>

void BatchEstimate::Start(std::vector<std::int64_t> sizes, std::int64_t nowMs)
{
    m_sizes = std::move(sizes);
    m_startMs = nowMs;
    m_done.assign(m_sizes.size(), 0.0);
}

void BatchEstimate::SetSize(int job, std::int64_t bytes)
{
    if (job >= 0 && std::size_t(job) < m_sizes.size())
        m_sizes[std::size_t(job)] = std::max<std::int64_t>(bytes, 0);
}

void BatchEstimate::SetProgress(int job, double fraction)
{
    for (std::size_t j = 0; j < m_done.size(); ++j)
        m_done[j] = int(j) < job ? 1.0 : 0.0;
    SetDone(job, fraction);
}

void BatchEstimate::SetDone(int job, double fraction)
{
    if (job >= 0 && std::size_t(job) < m_done.size())
        m_done[std::size_t(job)] = std::clamp(fraction, 0.0, 1.0);
}

double BatchEstimate::SizeOf(std::size_t job) const
{
    // Sizes 100, 0 and 300 make the unknown job weigh 200, so the total is 600.
    if (m_sizes[job] > 0)
        return double(m_sizes[job]);
    double known = 0;
    int count = 0;
    for (std::int64_t s : m_sizes) {
        if (s > 0) {
            known += double(s);
            ++count;
        }
    }
    // With nothing known, every job weighs the same.
    return count > 0 ? known / count : 1.0;
}

double BatchEstimate::Fraction() const
{
    double total = 0, done = 0;
    for (std::size_t job = 0; job < m_sizes.size(); ++job) {
        const double size = SizeOf(job);
        total += size;
        done += size * m_done[job];
    }
    return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
}

std::optional<std::int64_t> BatchEstimate::MsLeft(std::int64_t nowMs) const
{
    const std::int64_t elapsed = nowMs - m_startMs;
    const double fraction = Fraction();
    // The fraction is at least 0.05 past this check, so the division below cannot be by zero.
    // After 6000 ms at 0.25, 6000 * 0.75 / 0.25 leaves 18000 ms.
    if (elapsed < kSettleMs || fraction < kSettleFraction)
        return std::nullopt;
    // The pace so far holds for the rest.
    return std::int64_t(std::llround(double(elapsed) * (1.0 - fraction) / fraction));
}
