#pragma once

#include "conversion/DecoderProcess.h"

#include <QObject>
#include <QString>

#include <list>
#include <memory>

// How long a decoder asked to end gets to remove its temporary file itself.
constexpr int kDecoderGraceMs = 600;

// A fresh name for a decoder's temporary file, of the form the decoder takes
// (".mirvex-" and 12 hex digits, ".part"), to give it in its environment.
QString DecoderTempName();

// Decoders a batch has let go of. Each is asked to end (SIGTERM) and watched
// through its pidfd; one still running after the grace period is killed. Once
// it has gone, its temporary file goes, and so does an output it finished just
// before the stop, which nobody will record. Nothing here waits on the
// caller's thread but the destructor, which kills and reaps what is left.
class DecoderStopper final : public QObject {
    Q_OBJECT

public:
    // What a stopped decoder may leave: its temporary file (removed whenever
    // present) and its output (removed only when the decoder finished it).
    struct Leftovers {
        QString temporary;
        QString output;
    };

    explicit DecoderStopper(int graceMs, QObject *parent = nullptr);
    ~DecoderStopper() override;

    // Takes `process` over (it is left released) and stops it.
    void Stop(DecoderProcess &&process, Leftovers leftovers);
    // True while a decoder it stopped has not been reaped.
    bool Busy() const { return !m_stopping.empty(); }

signals:
    // A stopped decoder is gone and its leftovers with it.
    void Gone();

private:
    struct Stopping;
    void Check(Stopping *entry);
    static void Clean(const DecoderProcess &process, const Leftovers &leftovers);

    int m_graceMs;
    std::list<std::unique_ptr<Stopping>> m_stopping;
    std::list<std::unique_ptr<Stopping>> m_done;
};
