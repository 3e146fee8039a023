#include "pagefetch/StallRules.h"

#include <algorithm>

void StallRules::Start(std::int64_t now, int level)
{
    m_lastTurn = now;
    m_level = level;
}

void StallRules::RequestSent(std::int64_t now)
{
    m_awaiting = true;
    m_lastByte = now;
    m_periodStart = now;
    m_periodBytes = 0;
}

void StallRules::Received(std::int64_t now, std::int64_t bytes)
{
    m_lastByte = now;
    m_periodBytes += bytes;
}

void StallRules::Held(std::int64_t ms)
{
    if (m_awaiting) {
        m_lastByte += ms;
        m_periodStart += ms;
    }
    m_lastTurn += ms;
}

bool StallRules::Stalled(std::int64_t now, int level)
{
    const std::int64_t gap = now - m_lastTurn;
    m_lastTurn = now;
    // A question in a loop of its own, or a handler that held the thread:
    // that time is no silence of the server's. A transfer that was started
    // inside a loop that has ended since waits in the loop below it.
    m_level = std::min(m_level, level);
    const bool deeper = level > m_level;
    const bool late = gap > kLateMs;
    if (m_awaiting && (deeper || late)) {
        const std::int64_t held = deeper ? gap : gap - kTurnMs;
        m_lastByte += held;
        m_periodStart += held;
    }
    if (m_awaiting && now - m_lastByte > m_limitMs)
        return true;
    // Each stall period must bring at least its share at the lowest useful speed.
    if (m_awaiting && now - m_periodStart >= m_limitMs) {
        if (m_periodBytes < kLowSpeedBytesPerSec * m_limitMs / 1000)
            return true;
        m_periodStart = now;
        m_periodBytes = 0;
    }
    return false;
}
