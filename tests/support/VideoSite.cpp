/*
 * Serves a small HTTP video site on a loopback port. An acceptor thread starts one thread per
 * connection, which parses requests, records them and answers from a copy of the settings taken
 * for that request. A download takes three steps: the watch page hands out a cookie, the video
 * request needs it and redirects, and the playback address sends the bytes in the configured
 * manner. The setters work while the site runs, as m_mutex guards the settings, the recorded
 * requests and the connection lists.
 */
#include "support/VideoSite.h"

#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// How long a poll waits before its loop looks at m_stop again. The send time-out is made from it
// as a count of microseconds, which must stay below one second, so keep this under 1000.
constexpr int kPollMs = 100;

QByteArray StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

QByteArray VideoSite::Request::header(const QByteArray &name) const
{
    // Names match in any case and the first match wins; a missing header gives an empty value.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

VideoSite::VideoSite() = default;

VideoSite::~VideoSite()
{
    stop();
}

bool VideoSite::start()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so that several sites can run at once; getsockname()
    // then tells which it was, for base().
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(m_listen, 16) != 0
        || getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    m_stop = false;
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void VideoSite::stop()
{
    // A site that never started or is already stopped has nothing to end, so the destructor can
    // call this after a test did.
    if (m_listen < 0)
        return;
    m_stop = true;
    // Wakes the acceptor's poll at once rather than at its next time-out: a
    // test starts and stops a site for each of its rows.
    shutdown(m_listen, SHUT_RDWR);
    // With the acceptor gone, no connection can be added, so the lists taken below are complete.
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The threads are joined outside the lock, because Serve() takes m_mutex to remove its socket
    // before it ends; joining them under the lock would hang.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_sockets)
            shutdown(fd, SHUT_RDWR);
        threads.swap(m_connections);
    }
    for (std::thread &t : threads)
        t.join();
    // Closed only after the join, as the acceptor polls this descriptor until it ends.
    close(m_listen);
    m_listen = -1;
}

QString VideoSite::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString VideoSite::watchUrl(const QString &v) const
{
    return base() + QStringLiteral("/watch?v=") + v;
}

void VideoSite::setPage(const QByteArray &body, const QByteArray &contentType, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.page = body;
    m_config.pageType = contentType;
    m_config.pageStatus = status;
}

void VideoSite::setVideoKeys(const QByteArray &id, const QByteArray &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.id = id;
    m_config.token = token;
}

void VideoSite::setVideo(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.video = bytes;
    // The bytes and the file replace each other: SendVideo() takes the file whenever a path is
    // set, so a path left here would hide the new bytes.
    m_config.videoFile.clear();
}

void VideoSite::setVideoFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.video.clear();
    m_config.videoFile = path;
}

void VideoSite::setBody(Body body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.body = body;
}

void VideoSite::setPauseMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.pauseMs = ms;
}

void VideoSite::setDownloadStatus(int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.downloadStatus = status;
}

void VideoSite::setKeepAlive(bool keepAlive)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.keepAlive = keepAlive;
}

void VideoSite::setPieceDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config.pieceDelayMs = ms;
}

void VideoSite::setBytesPerSecond(qint64 rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero means unpaced, and a negative rate counts as zero.
    m_config.bytesPerSecond = std::max<qint64>(0, rate);
}

QList<VideoSite::Request> VideoSite::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

VideoSite::Config VideoSite::Snapshot() const
{
    // The copy lets a long answer run without the lock, and a setter called meanwhile takes effect
    // from the next request on.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config;
}

void VideoSite::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Sends give up now and then so that a stop is noticed.
        timeval tv{0, kPollMs * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        // Each piece leaves when it is sent, not when the last one is acknowledged.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Held over both steps, so that stop() finds a socket together with its thread, and the
        // socket is listed before Serve() can try to remove it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.push_back(fd);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void VideoSite::Serve(int fd)
{
    QByteArray pending;
    bool open = true;
    while (open && !m_stop) {
        // A request is complete at its blank line. Until then the loop goes on collecting, since a
        // request may arrive in several reads.
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pending.append(buf, n);
            continue;
        }
        const QList<QByteArray> lines = pending.left(end).split('\n');
        // What follows the blank line is kept as the start of the next request. No body is read,
        // so requests must come without one.
        pending.remove(0, end + 4);
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.version = first.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        {
            // Recorded before it is answered, so that a test can see the request while the body is
            // still stalled or trickling.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append(request);
        }
        open = Answer(fd, request, Snapshot());
    }
    {
        // Taken off the list before the close: the system may give the same number to a new socket
        // at once, and stop() would then shut down the wrong one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), fd), m_sockets.end());
    }
    close(fd);
}

bool VideoSite::SendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        if (m_stop)
            return false;
        // MSG_NOSIGNAL turns a client that has gone into an error here, instead of a SIGPIPE that
        // would end the whole test process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        // The send time-out shows up as EAGAIN; going round again checks m_stop and then sends the
        // rest.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Returns whether the connection stays open for another request; a failed send closes it as well.
bool VideoSite::Answer(int fd, const Request &request, const Config &config)
{
    const bool keepAlive = config.keepAlive && request.header("Connection").toLower() != "close";
    const QByteArray connection = keepAlive ? "keep-alive" : "close";
    auto simple = [&](int status, const QByteArray &extra, const QByteArray &type, const QByteArray &body) {
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status)
                                + "\r\nContent-Type: " + type
                                + "\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\nConnection: " + connection + "\r\n" + extra + "\r\n";
        return SendAll(fd, head.constData(), size_t(head.size()))
               && SendAll(fd, body.constData(), size_t(body.size())) && keepAlive;
    };
    const bool hasCookie = request.header("Cookie").contains(cookie());
    const QByteArray &target = request.target;

    if (target.startsWith("/watch"))
        return simple(config.pageStatus, "Set-Cookie: " + cookie() + "; path=/\r\n", config.pageType,
                      config.page);
    if (target.startsWith("/get_video")) {
        // A status set by the test comes before the cookie and key checks, so it is given whatever
        // the client sent.
        if (config.downloadStatus != 0)
            return simple(config.downloadStatus, {}, "text/html", {});
        if (!hasCookie)
            return simple(403, {}, "text/html", "<html>no cookie</html>");
        // The whole target must match, with the parameters in this order and nothing after them.
        if (target != "/get_video?video_id=" + config.id + "&t=" + config.token)
            return simple(404, {}, "text/html", "<html>unknown video</html>");
        return simple(302, "Location: /videoplayback/" + QByteArray::number(qHash(config.id)) + ".flv\r\n",
                      "text/html", "<html>moved</html>");
    }
    if (target.startsWith("/videoplayback/")) {
        if (!hasCookie)
            return simple(403, {}, "text/html", "<html>no cookie</html>");
        return SendVideo(fd, config, keepAlive);
    }
    return simple(404, {}, "text/html", "<html>not here</html>");
}

bool VideoSite::SendVideo(int fd, const Config &config, bool keepAlive)
{
    QFile file;
    qint64 size = config.video.size();
    if (!config.videoFile.isEmpty()) {
        file.setFileName(config.videoFile);
        // No head has been sent yet, so the client sees the connection close without any answer.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        size = file.size();
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n";
    switch (config.body) {
    case Body::Declared:
    case Body::Stall:
    case Body::Trickle:
    case Body::Pause: head += "Content-Length: " + QByteArray::number(size) + "\r\n"; break;
    case Body::CutShort:
        // Promises 4096 bytes more than are sent: a video of 10000 bytes is declared as 14096. The
        // connection must close afterwards, or the client would wait for the rest instead of
        // seeing the body end early.
        head += "Content-Length: " + QByteArray::number(size + 4096) + "\r\n";
        keepAlive = false;
        break;
    case Body::Chunked: head += "Transfer-Encoding: chunked\r\n"; break;
    // With neither a length nor chunks, only the close tells the client where the body ends.
    case Body::Unframed: keepAlive = false; break;
    }
    head += QByteArray("Connection: ") + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    if (!SendAll(fd, head.constData(), size_t(head.size())))
        return false;

    if (config.body == Body::Trickle) {
        // One byte of the video each kPollMs (10 bytes a second), never
        // silent for long, until the client gives up or the site stops.
        for (qint64 at = 0; at < size && !m_stop; ++at) {
            char c = 0;
            // The comma expression stores the byte and yields false, so only a failed file read
            // leaves here.
            if (file.isOpen() ? !file.getChar(&c) : (c = config.video.at(at), false))
                return false;
            if (!SendAll(fd, &c, 1))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        return false;
    }
    if (config.body == Body::Stall || config.body == Body::Pause) {
        // Hold the connection open, silent, until the client gives up or the
        // site stops; a pause also ends after its time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(config.pauseMs);
        while (!m_stop && (config.body == Body::Stall || std::chrono::steady_clock::now() < end)) {
            pollfd p{fd, POLLIN, 0};
            // The socket turns readable when the client closes it, and recv() then returns 0.
            // Bytes the client sends meanwhile are read and dropped.
            if (poll(&p, 1, kPollMs) > 0) {
                char c;
                if (recv(fd, &c, 1, 0) <= 0)
                    return false;
            }
        }
        if (config.body == Body::Stall)
            return false;
    }

    // Small pieces for a small video, so that it arrives in more than one; a
    // paced body goes in pieces of about kPollMs' worth, each sent on time,
    // and in at least 20 of them, so that a fast pace still takes its time.
    const qint64 rate = config.bytesPerSecond;
    // At 50000 bytes a second, 100 ms are worth 5000 bytes, and a video of 1000000 bytes goes in
    // pieces of that size; at 10000000 a second the limit of size / 20 cuts them to 50000. The
    // inner max keeps the upper bound from falling below 1000, as clamp requires. Unpaced, 2500
    // bytes go as 1000, 1000 and 500.
    const qint64 piece =
        rate > 0 ? std::clamp<qint64>(rate * kPollMs / 1000, 1000, std::max<qint64>(1000, size / 20))
        : size > (1 << 20) ? (256 << 10)
                           : 1000;
    const auto paceStart = std::chrono::steady_clock::now();
    QByteArray buf;
    for (qint64 at = 0; at < size; at += piece) {
        if (rate > 0) {
            // Times count from the start of the body, so a slow send does not push back the later
            // pieces. At 50000 bytes a second the piece at offset 10000 is due after 200 ms.
            std::this_thread::sleep_until(paceStart + std::chrono::microseconds(at * 1000000 / rate));
            if (m_stop)
                return false;
        }
        const qint64 n = std::min(piece, size - at);
        if (file.isOpen())
            buf = file.read(n);
        else
            buf = config.video.mid(at, n);
        // A file that became shorter since its size was taken cannot fill the declared length, so
        // the connection is closed.
        if (buf.size() != n)
            return false;
        if (config.body == Body::Chunked) {
            // The chunk size is in hexadecimal: 1000 bytes are announced as "3e8". It is at least
            // 1 here, as a chunk of size zero would end the body.
            const QByteArray chunkHead = QByteArray::number(n, 16) + "\r\n";
            buf.prepend(chunkHead);
            buf.append("\r\n");
        }
        if (!SendAll(fd, buf.constData(), size_t(buf.size())))
            return false;
        if (config.pieceDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(config.pieceDelayMs));
    }
    if (config.body == Body::Chunked && !SendAll(fd, "0\r\n\r\n", 5))
        return false;
    return keepAlive;
}
