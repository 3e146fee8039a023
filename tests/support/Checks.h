#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Small checks and file helpers the test programs share.

// Writes `content` into a new or emptied file at `path`; stops the test run when it cannot.
void Touch(const QString &path, const QByteArray &content = {});
// The same, but false when it cannot, for a test to verify.
bool WriteFile(const QString &path, const QByteArray &content);
// Every entry in `dir` by name: hidden files, folders, fifos and broken links too.
QStringList Entries(const QString &dir);

// What the preview played, read from SDL's disk audio driver: signed 16-bit
// stereo frames at 44.1 kHz.
inline constexpr int kRate = 44100;
inline constexpr qint64 kFrameBytes = 4;
inline constexpr qint64 kBytesPerSecond = kRate * kFrameBytes;
// Sound mixed just before an action can still reach the file after it.
inline constexpr qint64 kLag = kBytesPerSecond / 4;
// Fixture tones peak near 4096; decoded silence stays near 0.
inline constexpr int kLoud = 1000;

class DiskOutput {
public:
    void setPath(const QString &path) { m_path = path; }
    qint64 size() const;
    // Left-channel samples from byte `from` on.
    QList<qint16> left(qint64 from) const;
    // Loudest sample after `from`.
    int peakAfter(qint64 from) const;
    // Pitch of the first sound after `from`, measured over a tenth of a second
    // once it has all been written; 0 until then.
    double firstToneAfter(qint64 from) const;
    // Pitch of the newest tenth of a second; 0 while it is silent.
    double latestTone() const;

private:
    QString m_path;
};

// Within an eighth of the expected pitch.
bool Near(double hz, double expected);

// Fails the running test unless the first sound after byte `from` is a tone of
// `hz`, or, for `hz` 0, the next `seconds` after `from` stay silent. Waits at
// most `waitMs` for the sound to be written.
void ExpectSound(const DiskOutput &out, qint64 from, double hz, int waitMs, double seconds = 1);
