#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A small video site on 127.0.0.1, serving from threads of its own so that a
// client may block the test's thread. Watch pages (/watch...) set a cookie;
// /get_video?video_id=ID&t=TOKEN refuses (403) without that cookie, answers 404
// for another id or token, and redirects once to /videoplayback/..., which
// serves the video. Change the settings between requests, not during one.
class VideoSite {
public:
    // How the video body is sent.
    enum class Body {
        Declared, // Content-Length, then the whole body
        Chunked, // chunked transfer coding, no length
        Unframed, // no length at all, ended by closing the connection
        CutShort, // a length beyond what is sent, then the connection closes
        Stall, // a length and the headers, then nothing until the site stops
        Trickle, // a length and the headers, then a byte every 100 ms
        Pause, // a length and the headers, silence (4 s unless set), then the body
    };

    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray version; // "HTTP/1.1"

        QList<QPair<QByteArray, QByteArray>> headers;
        // The value of the first header of that name (any letter case), or a null array.
        QByteArray header(const QByteArray &name) const;
    };

    VideoSite();
    ~VideoSite();
    VideoSite(const VideoSite &) = delete;
    VideoSite &operator=(const VideoSite &) = delete;

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool start();
    // Closes every connection and joins the threads.
    void stop();

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    QString base() const;
    // The address of a watch page of this site.
    QString watchUrl(const QString &v = QStringLiteral("abcdefghijk")) const;

    // The watch page's answer.
    void setPage(const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8",
                 int status = 200);
    // The id and token the download address must carry.
    void setVideoKeys(const QByteArray &id, const QByteArray &token);
    // The video's bytes, or a file whose content is sent as it is read.
    void setVideo(const QByteArray &bytes);
    void setVideoFile(const QString &path);
    void setBody(Body body);
    // How long Body::Pause keeps silent.
    void setPauseMs(int ms);
    // A status other than 0 answers /get_video with it (and an empty body).
    void setDownloadStatus(int status);
    // Whether connections stay open for further requests (default: yes).
    void setKeepAlive(bool keepAlive);
    // A pause after each piece of the video (a small video goes in pieces of 1000 bytes).
    void setPieceDelayMs(int ms);
    // Sends the video's body at about this many bytes a second, as a slow
    // line would (0: as fast as it goes).
    void setBytesPerSecond(qint64 rate);

    // Every request received so far, in order.
    QList<Request> requests() const;

    static QByteArray cookie() { return "VISITOR=f00dcafe"; }

private:
    struct Config {
        QByteArray page, pageType = "text/html; charset=utf-8";
        int pageStatus = 200;
        QByteArray id = "abcdefghijk", token = "TOKENabcdefgh";
        QByteArray video;
        QString videoFile;
        Body body = Body::Declared;
        int pauseMs = 4000;
        int downloadStatus = 0;
        bool keepAlive = true;
        int pieceDelayMs = 0;
        qint64 bytesPerSecond = 0;
    };

    void AcceptLoop();
    void Serve(int fd);
    // false when the connection is to be closed.
    bool Answer(int fd, const Request &request, const Config &config);
    bool SendAll(int fd, const char *data, size_t size);
    bool SendVideo(int fd, const Config &config, bool keepAlive);
    Config Snapshot() const;

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_sockets;
    Config m_config;
    QList<Request> m_requests;
};
