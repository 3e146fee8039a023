#pragma once

#include <cstdint>

// When a transfer that waits for its server has waited too long: silence
// longer than the limit, or less than 1 KiB/s over a whole limit's time.
// Time the thread spent elsewhere (a handler, a question in a loop of its
// own, a thread held up) is no silence of the server's. Times are
// milliseconds on the caller's clock, handed in.
class StallRules {
public:
    // How often a waiting transfer should take a turn.
    static constexpr int kTurnMs = 50;
    // A turn later than this means the thread was held elsewhere meanwhile.
    static constexpr std::int64_t kLateMs = 4 * kTurnMs;
    // Slower than this over a whole stall period is no use either: a server
    // that trickles a byte now and then counts as stalled, as one that is silent.
    static constexpr std::int64_t kLowSpeedBytesPerSec = 1024;

    void SetLimit(int limitMs) { m_limitMs = limitMs; }
    int Limit() const { return m_limitMs; }

    // A transfer begins, its turns coming from an event loop at `level`.
    void Start(std::int64_t now, int level);
    // A request went out: its answer is awaited from now.
    void RequestSent(std::int64_t now);
    // Bytes of an answer came.
    void Received(std::int64_t now, std::int64_t bytes);
    // A handler of the caller's held the thread for `ms`.
    void Held(std::int64_t ms);
    // Nothing more is awaited.
    void Done() { m_awaiting = false; }
    bool Awaiting() const { return m_awaiting; }

    // A turn at `now` from an event loop at `level`: true when the transfer has stalled.
    bool Stalled(std::int64_t now, int level);

private:
    int m_limitMs = 0;
    bool m_awaiting = false; // a request went out and its answer is not complete
    std::int64_t m_lastByte = 0;
    // The bytes that came since the current stall period began.
    std::int64_t m_periodStart = 0;
    std::int64_t m_periodBytes = 0;
    std::int64_t m_lastTurn = 0;
    int m_level = 0; // the level of the transfer's own event loop
};
