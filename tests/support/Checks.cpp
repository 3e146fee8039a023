/*
 * Holds the tests' file helpers and measures recorded sound. DiskOutput caches nothing: each call
 * reads the file again, so results change while the audio is still being written. The measurements
 * all rest on the samples from left, and ExpectSound polls them until sound or enough silence has
 * arrived. Positions are byte offsets into the file, not samples.
 */
#include "support/Checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cmath>

void Touch(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

QStringList Entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

qint64 DiskOutput::size() const
{
    return QFileInfo(m_path).size();
}

QList<qint16> DiskOutput::left(qint64 from) const
{
    QList<qint16> out;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Rounds down to a frame start, 10 to 8 for example; from a misaligned offset the channels and
    // bytes would be mixed up.
    f.seek(from - from % kFrameBytes);
    const QByteArray data = f.readAll();
    // The division drops a last frame that is only partly written.
    const qsizetype frames = data.size() / kFrameBytes;
    out.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + i * kFrameBytes);
        // Low byte first; the cast restores the sign, so FF FF becomes 65535 and then -1.
        out.append(qint16(p[0] | p[1] << 8));
    }
    return out;
}

int DiskOutput::peakAfter(qint64 from) const
{
    int peak = 0;
    // Widened to int first, so -32768 has a positive counterpart.
    for (qint16 s : left(from))
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

double DiskOutput::firstToneAfter(qint64 from) const
{
    const QList<qint16> s = left(from);
    qsizetype start = 0;
    while (start < s.size() && std::abs(int(s[start])) < kLoud)
        ++start;
    // Skip the attack, then count crossings with some hysteresis.
    start += kRate / 50;
    // 4410 samples. If nothing loud was found, start is already past the end and the result is 0.
    const qsizetype count = kRate / 10;
    if (start + count > s.size())
        return 0;
    int crossings = 0;
    int sign = 0;
    for (qsizetype i = start; i < start + count; ++i) {
        // Samples within 200 of zero leave the sign as it was, so small noise around zero adds no
        // crossings.
        const int now = s[i] > 200 ? 1 : s[i] < -200 ? -1 : 0;
        if (now != 0 && now != sign) {
            if (sign != 0)
                ++crossings;
            sign = now;
        }
    }
    // A cycle has two crossings: 88 of them in 0.1 s give 440 Hz.
    return crossings / 2.0 / (double(count) / kRate);
}

double DiskOutput::latestTone() const
{
    const qint64 from = size() - kBytesPerSecond / 10;
    if (from < 0 || peakAfter(from) < kLoud)
        return 0;
    // Starts 50 ms earlier, because firstToneAfter skips 20 ms and still needs a full 100 ms after
    // that.
    return firstToneAfter(from - kBytesPerSecond / 20);
}

bool Near(double hz, double expected)
{
    return std::abs(hz - expected) < expected / 8;
}

void ExpectSound(const DiskOutput &out, qint64 from, double hz, int waitMs, double seconds)
{
    if (hz > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(out.firstToneAfter(from) > 0, waitMs);
        QVERIFY2(Near(out.firstToneAfter(from), hz), qPrintable(QString::number(out.firstToneAfter(from))));
    } else {
        // Waits for the whole stretch to be written first; an empty one would pass as silent.
        QTRY_VERIFY_WITH_TIMEOUT(out.size() > from + qint64(seconds * kBytesPerSecond), waitMs);
        QCOMPARE_LT(out.peakAfter(from), kLoud);
    }
}
