#pragma once

#include <QByteArray>

#include <cstdint>

// What the header lines of the answer being read say. A status line starts
// a new answer: interim answers and followed redirects each bring their own.
class ResponseHeaders {
public:
    enum class Line {
        StatusLine, // a new answer begins
        Header,
        // The end of a header block whose body is the one of interest: not an
        // interim answer, a redirect that is followed, nor a refusal.
        BodyBegins,
    };
    // Takes one header line, its line break included or not.
    Line Take(const QByteArray &rawLine);

    long Status() const { return m_status; }
    bool Chunked() const { return m_chunked; }
    // The declared body length; -1 when none is declared (a chunked body included).
    std::int64_t Declared() const { return m_declared; }

private:
    long m_status = 0;
    bool m_chunked = false;
    bool m_hasLocation = false;
    std::int64_t m_declared = -1;
};
