/*
 * Ends decoders in the background and clears up after them. Stop sends SIGTERM, arms a timer that
 * kills, and watches through a notifier or, without a descriptor, a polling timer; both lead to
 * Check, which cleans up once StillActive has reaped the child. An entry lives in m_stopping until
 * then, and passes through m_done so that it is freed outside its own signal.
 */
#include "conversion/DecoderStop.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

namespace {
// Without a pidfd the end is looked for this often.
constexpr int kPollMs = 50;
// The destructor's last wait for a killed decoder.
constexpr int kKillWaitMs = 1000;
} // namespace

QString DecoderTempName()
{
    // The mask keeps 48 bits, which is 12 hex digits; smaller values are zero-padded, so 0xab
    // gives ".mirvex-0000000000ab.part".
    const quint64 bits = QRandomGenerator::system()->generate64() & 0xffffffffffffULL;
    return QStringLiteral(".mirvex-%1.part").arg(bits, 12, 16, QLatin1Char('0'));
}

struct DecoderStopper::Stopping {
    explicit Stopping(DecoderProcess &&p)
        : process(std::move(p))
    {
    }
    // Declared first and so destroyed last: the notifier goes before the descriptor it watches is
    // closed.
    DecoderProcess process;
    Leftovers leftovers;
    std::unique_ptr<QSocketNotifier> ended;
    std::unique_ptr<QTimer> grace;
    std::unique_ptr<QTimer> poll;
};

DecoderStopper::DecoderStopper(int graceMs, QObject *parent)
    : QObject(parent)
    , m_graceMs(graceMs)
{
}

DecoderStopper::~DecoderStopper()
{
    for (const auto &entry : m_stopping) {
        entry->ended.reset();
        entry->process.Kill();
        // Reaping comes before Clean, which reads the exit: a decoder that finished before the
        // kill still has its output removed.
        entry->process.WaitFor(kKillWaitMs);
        Clean(entry->process, entry->leftovers);
    }
}

void DecoderStopper::Stop(DecoderProcess &&process, Leftovers leftovers)
{
    auto entry = std::make_unique<Stopping>(std::move(process));
    entry->leftovers = std::move(leftovers);
    Stopping *e = entry.get();
    // With no child only the temporary file can go, and Gone is not emitted.
    if (e->process.Pid() == 0) {
        Clean(e->process, e->leftovers);
        return;
    }
    e->process.Terminate();
    e->grace = std::make_unique<QTimer>();
    e->grace->setSingleShot(true);
    connect(e->grace.get(), &QTimer::timeout, this, [e] { e->process.Kill(); });
    e->grace->start(m_graceMs);
    if (e->process.EndFd() >= 0) {
        e->ended = std::make_unique<QSocketNotifier>(e->process.EndFd(), QSocketNotifier::Read);
        connect(e->ended.get(), &QSocketNotifier::activated, this, [this, e] { Check(e); });
    } else {
        e->poll = std::make_unique<QTimer>();
        connect(e->poll.get(), &QTimer::timeout, this, [this, e] { Check(e); });
        e->poll->start(kPollMs);
    }
    m_stopping.push_back(std::move(entry));
    // It may have ended already.
    Check(e);
}

void DecoderStopper::Check(Stopping *entry)
{
    if (entry->process.StillActive())
        return;
    Clean(entry->process, entry->leftovers);
    if (entry->ended)
        entry->ended->setEnabled(false);
    if (entry->grace)
        entry->grace->stop();
    if (entry->poll)
        entry->poll->stop();
    // Freed once back in the event loop: this runs inside its own notifier's signal.
    for (auto it = m_stopping.begin(); it != m_stopping.end(); ++it) {
        if (it->get() == entry) {
            m_done.push_back(std::move(*it));
            m_stopping.erase(it);
            break;
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { m_done.clear(); }, Qt::QueuedConnection);
    // The entry has left m_stopping by now, so a slot that asks Busy() no longer counts it.
    emit Gone();
}

void DecoderStopper::Clean(const DecoderProcess &process, const Leftovers &leftovers)
{
    if (!leftovers.temporary.isEmpty() && QFile::exists(leftovers.temporary))
        QFile::remove(leftovers.temporary);
    if (process.ExitedWithSuccess() && !leftovers.output.isEmpty() && QFile::exists(leftovers.output))
        QFile::remove(leftovers.output);
}
