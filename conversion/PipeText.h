#pragma once

#include <QString>

#include <cstdint>

// What waits in the pipe, read without ever waiting for more: reads of at most
// `chunk` bytes while whole chunks come and bytes still wait, and returns the
// text of all of them (local 8-bit encoding; each read's text ends at its
// first zero byte). Empty when nothing waits.
QString ReadPipeText(int fd, std::int32_t chunk);

// What the running decoder has said. The input's length is taken from its
// "Duration:" line as soon as that line is whole, and the text keeps the last
// kKeep characters, where its last message lies, however much progress came
// between two reads.
class DecoderOutput {
public:
    static constexpr qsizetype kKeep = 64 * 1024;

    void Clear();
    void Add(const QString &text);
    const QString &Text() const { return m_text; }
    // The input's length in seconds; 0 while not announced.
    double Duration() const { return m_duration; }

private:
    QString m_text;
    double m_duration = 0;
};
