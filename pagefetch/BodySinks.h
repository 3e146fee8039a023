#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Where a page's body goes: held in memory whole, up to kMaxBytes.
class PageSink {
public:
    // A watch page is held in memory whole; anything larger is no watch page.
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
    // False, with `error` set, once the page would grow larger than kMaxBytes.
    bool Take(const char *data, size_t n, QString &error);
    // The body as text, by the answer's content type.
    QString Text(const QByteArray &contentType) const;

private:
    QByteArray m_body;
};

// Where a download's body goes: pieces gathered into writes of kWriteBytes
// to the descriptor; whatever arrived is written out however the transfer
// ends, by a last Flush.
class FileSink {
public:
    static constexpr qsizetype kWriteBytes = 256 * 1024;
    explicit FileSink(int fd);
    // False, with `error` set, when a write failed.
    bool Take(const char *data, size_t n, QString &error);
    bool Flush(QString &error);

private:
    int m_fd;
    QByteArray m_pending;
};
