// The decoder program mirvex.dll, run as the program runs it: a child process
// with paths as arguments, judged by its exit, its standard error and the
// files it leaves. FFmpeg's own tools make the fixtures and are the reference.
#include "DecoderMarkers.h"
#include "conversion/DecoderCheck.h"
#include "support/Checks.h"
#include "support/Media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The defaults describe a failed run: not finished, crashed, code -1. A result returned before the
// process was collected, as RunPiped does when the fifo cannot be fed, therefore fails the usual
// check for finished, NormalExit and 0. After a crash exit on Unix, code holds the number of the
// signal, which the signal tests compare with.
struct RunResult {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    // Collect appends to this field, so text that FeedUntilProgress has already drained into it
    // stays in front. Run puts standard output behind standard error here.
    QByteArray err;
};

// Waits at most `ms` for `p` to end and adds how it ended to `r`.
void Collect(QProcess &p, RunResult &r, int ms)
{
    // waitForFinished gives false on a timeout, but also when QProcess has already seen the
    // process end, so Collect has to be the wait that sees the end. Nothing is killed here: a
    // process still running after the limit is killed by QProcess's destructor.
    r.finished = p.waitForFinished(ms);
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.err += p.readAllStandardError();
}

// Lines of standard error that are messages (not progress lines, nor the
// input's duration announced before them).
QStringList MessageLines(const QByteArray &err)
{
    QStringList out;
    // Splitting at \r as well as \n matters because progress lines before the last end in \r; a
    // message printed after one would otherwise hang on to it and be dropped with it.
    // "size=...\rmirvex: x\n" gives two pieces, of which the second is kept. Skipping empty parts
    // makes silent runs give an empty list, which callers test with isEmpty.
    for (const QString &line : QString::fromUtf8(err).split(QRegularExpression("[\r\n]"), Qt::SkipEmptyParts))
        if (!line.startsWith("size=") && !line.startsWith("  Duration: "))
            out << line;
    return out;
}

// The duration the decoder announced, in seconds; -1 when it announced none.
// It must come once, as a line of its own before any progress line.
double AnnouncedDuration(const QByteArray &err)
{
    // Without the multiline option, ^ matches at the very start of the text alone, so the duration
    // has to be the first thing the decoder prints. Anything before it, even another message,
    // makes the match fail.
    static const QRegularExpression form(
        R"(^  Duration: (\d\d):(\d\d):(\d\d)\.(\d\d), start: 0\.000000, bitrate: N/A\n)");
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(err));
    // Two failure values are kept apart: -1 means that no duration was printed, -2 that one was
    // printed in another form, in another place or more than once. durationLine accepts exactly -1
    // where none is due, so a malformed line still fails there.
    if (!m.hasMatch())
        return err.contains("Duration:") ? -2 : -1;
    if (err.count("Duration:") != 1)
        return -2;
    // The last group counts hundredths, being two digits: 00:01:03.05 gives 60 + 3 + 0.05 = 63.05
    // seconds.
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()
           + m.captured(4).toInt() / 100.0;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller for whom
// the difference matters has to check the content it gets. It also serves for /proc files, which
// report a size of 0 but are read to their end.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Feeds a file into a fifo that the decoder reads, at the test's pace.
class FifoWriter {
public:
    // In the tests the writer is declared after its QProcess and so is destroyed before it. When a
    // check fails and the test returns early, the decoder first gets the end of its input, then
    // QProcess's destructor ends it.
    ~FifoWriter() { Close(); }
    // Makes the fifo, starts the decoder reading it into `out`, and opens it.
    bool Start(QProcess &p, const QString &decoder, const QString &fifo, const QString &out,
               const QString &flag = "-y")
    {
        // mkfifo fails when the name is already taken, so a test that has a real file there must
        // remove it first, as aacSplitJoins does with its input.
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return false;
        p.start(decoder, {"-i", fifo, flag, "-acodec", "copy", out});
        // The order is needed: opening the write end without blocking succeeds only once somebody
        // reads the fifo, so the decoder has to be started before Open begins to try.
        return p.waitForStarted(10000) && Open(fifo);
    }
    // Waits (bounded) until the reader has opened the fifo.
    bool Open(const QString &path, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // A blocking open would hang the test for good if the decoder ended without opening
            // its input. With O_NONBLOCK the call fails with ENXIO until a reader is there, and
            // the loop tries again every 10 ms. O_CLOEXEC keeps the write end out of programs
            // started later, which would otherwise hold the fifo open after Close and keep the end
            // of input from the decoder.
            fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0)
                return true;
            // ENXIO is the one error that waiting can cure. Others, such as a missing path, end
            // the attempt at once and spare the full timeout.
            if (errno != ENXIO)
                return false;
            QThread::msleep(10);
        }
        return false;
    }
    // The descriptor stays non-blocking, so a full pipe does not stop the test inside write(): the
    // call reports EAGAIN and is repeated 5 ms later. A partial write moves `done` forward and the
    // rest is offered again. False means that the reader has gone or took nothing for too long;
    // part of the data may have been delivered by then.
    bool Write(const QByteArray &data, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd_, data.constData() + done, static_cast<size_t>(data.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            // A reader that has ended shows up here as EPIPE. It comes as an error and not as a
            // deadly signal because initTestCase ignores SIGPIPE for the whole test program.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            // The limit counts from the start of the call but is looked at only after an attempt
            // that moved nothing, so steady progress does not run into it.
            if (t.elapsed() > timeoutMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Closing the write end is what tells the decoder that its input is over; without it a run fed
    // through a fifo would wait for more. Setting fd_ back to -1 makes a second call, such as the
    // destructor's, do nothing.
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Feeds `data` in small pieces until the decoder has shown progress, at most
// half of it. Returns how much was fed, or -1 when no progress came.
qsizetype FeedUntilProgress(QProcess &p, FifoWriter &writer, const QByteArray &data, QByteArray &err)
{
    // The caller's `err` collects what was read on the way and must be kept, because QProcess
    // hands each byte over once. The returned count is where the caller goes on with data.mid(fed)
    // to deliver the rest.
    qsizetype fed = 0;
    QElapsedTimer t;
    t.start();
    // Stopping at half the input leaves the decoder in the middle of its work, waiting for more,
    // when the caller sends a signal or creates a file. Since pieces are 4096 bytes, the count can
    // pass the half by less than one piece: for 10,000 bytes it stops at 8192, not at 5000.
    while (!err.contains("size=") && fed < data.size() / 2 && t.elapsed() < 20000) {
        if (!writer.Write(data.mid(fed, 4096)))
            return -1;
        fed += 4096;
        // This wait sets the pace, up to 20 ms for each piece, and lets QProcess take in what the
        // decoder has printed. Without the pace the input could be far ahead of the first progress
        // line.
        p.waitForReadyRead(20);
        err += p.readAllStandardError();
    }
    return err.contains("size=") ? fed : -1;
}

// A listening socket on 127.0.0.1 that never accepts on its own: whoever
// connects waits in its queue, where Connected() finds them.
class Listener {
public:
    Listener()
    {
        // Non-blocking, so that accept() in Connected returns at once when nobody has called.
        // Close-on-exec keeps the socket out of the decoder under test.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is left at 0, so the kernel picks a free one and getsockname reads back which.
        // If one of the steps fails, port_ stays 0, and the test that uses the listener checks for
        // that before it runs anything.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }
    // Looks by accepting: a waiting connection is taken from the queue and closed, so a second
    // call reports the next one, not the same again. It works after the caller has ended, since
    // the kernel completes connections into the queue without the test's help.
    bool Connected() const
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0)
            ::close(c);
        return c >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Gives the low `bytes` bytes of the value, highest first, and drops what lies above them:
// BigEndian(0x12345, 3) is 01 23 45. `bytes` may be at most 4, because a larger shift than the
// 32-bit value has is undefined.
QByteArray BigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// An FLV file put together tag by tag, for inputs no encoder would write.
class Flv {
public:
    static constexpr char kMp3Stereo44k = 0x2F; // MP3, 44 kHz, 16 bit, stereo
    static constexpr char kMp3Mono22k = 0x2A; // MP3, 22 kHz, 16 bit, mono
    static constexpr char kAac = static_cast<char>(0xAF);

    explicit Flv(bool audio = true, bool video = true)
    {
        // The header is 13 bytes: signature and version (4), the flags (1; audio 4 plus video 1
        // gives 5), the header's own length of 9 (4) and the zero size of the tag before the first
        // (4). The offsets computed in other places start at 13 for this reason.
        bytes = QByteArray("FLV\x01", 4) + static_cast<char>((audio ? 4 : 0) | (video ? 1 : 0))
                + BigEndian(9, 4) + BigEndian(0, 4);
    }
    // Around its payload a tag has 15 bytes: 11 before it (type, three of size, three of time, one
    // of high time bits, three of zero) and 4 after it that repeat the length as 11 + payload. A
    // time of 0x01000002 is written as 00 00 02 and then 01. The size field holds three bytes, so
    // payloads must stay under 16 MiB. The tag itself is returned so that calls can be chained.
    Flv &Tag(int type, quint32 ms, const QByteArray &payload)
    {
        bytes += static_cast<char>(type) + BigEndian(static_cast<quint32>(payload.size()), 3)
                 + BigEndian(ms & 0xFFFFFF, 3) + static_cast<char>(ms >> 24) + BigEndian(0, 3) + payload
                 + BigEndian(static_cast<quint32>(11 + payload.size()), 4);
        return *this;
    }
    // The sound byte goes in front of the data, so an MP3 tag takes 16 bytes more than its frame.
    // The tests that cut or patch a file count with this number. An AAC payload has a second byte,
    // 0 for a config, which the AAC tests carry along inside their data.
    Flv &Audio(quint32 ms, const QByteArray &data, char sound = kMp3Stereo44k)
    {
        return Tag(8, ms, sound + data);
    }
    // A key frame of FLV1 video; its content is never looked at.
    Flv &Video(quint32 ms) { return Tag(9, ms, QByteArray(1, 0x12) + QByteArray(200, '\x55')); }
    Flv &Metadata(double seconds)
    {
        // A number in FLV metadata is a big-endian double. Its bits are copied out whole and
        // written as two halves, because BigEndian takes 32 bits at a time.
        quint64 bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        const QByteArray number =
            BigEndian(static_cast<quint32>(bits >> 32), 4) + BigEndian(static_cast<quint32>(bits), 4);
        // The payload is the string "onMetaData" (type 2, length 10), an array of one entry (type
        // 8), the key "duration" (length 8), a number (type 0) and the end mark 00 00 09. Lengths
        // are passed explicitly because the literals contain zero bytes. The key's literal is
        // split after \x08, as the d of "duration" is a hex digit and would become part of the
        // escape.
        return Tag(18, 0,
                   QByteArray("\x02\x00\x0AonMetaData\x08", 14) + BigEndian(1, 4)
                       + QByteArray("\x00\x08"
                                    "duration\x00",
                                    11)
                       + number + QByteArray("\x00\x00\x09", 3));
    }
    // Open to the tests on purpose: they cut it, double it or overwrite single bytes after the
    // tags have been put together.
    QByteArray bytes;
};

quint32 Crc32(const QByteArray &data)
{
    // The bitwise form of the CRC that PNG chunks carry. 0u - (crc & 1u) is either all ones or
    // zero, so the polynomial is applied exactly when a one bit is shifted out. For the four
    // letters IEND it gives AE426082, the value at the end of ordinary PNG files.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<uchar>(c);
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that claims `width` x `height` pixels in a few hundred bytes: a
// decoder that believes it sets aside the whole picture.
QByteArray HugePng(quint32 width, quint32 height)
{
    // In a PNG chunk the length counts the data alone, while the checksum covers the type and the
    // data.
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        return BigEndian(static_cast<quint32>(data.size()), 4) + type + data
               + BigEndian(Crc32(type + data), 4);
    };
    // Eight bits per channel and colour type 2 mean three bytes a pixel, so 16000 x 16000 claims
    // 768,000,000 bytes. The data are 64 KiB of zeros, which compress to very little. qCompress
    // puts four bytes of length before its zlib stream; mid(4) takes them off, since PNG wants the
    // stream alone.
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
           + chunk("IHDR", BigEndian(width, 4) + BigEndian(height, 4) + QByteArray("\x08\x02\x00\x00\x00", 5))
           + chunk("IDAT", qCompress(QByteArray(64 * 1024, '\0'), 9).mid(4)) + chunk("IEND", {});
}

// The data of each audio tag of an FLV file, sound byte first.
QList<QByteArray> AudioTags(const QByteArray &flv)
{
    QList<QByteArray> tags;
    // Starts behind the 13 bytes of file header and goes on while at least an empty tag, 15 bytes,
    // fits. A last tag that is cut off is returned as short as it is. Times are not read, so
    // callers that build a new file stamp the tags themselves.
    for (qsizetype at = 13; at + 15 <= flv.size();) {
        // The casts to uchar are needed: a plain char may be negative, and its sign bits would
        // spoil the combined size from 0x80 up.
        const qsizetype size = static_cast<uchar>(flv[at + 1]) << 16 | static_cast<uchar>(flv[at + 2]) << 8
                               | static_cast<uchar>(flv[at + 3]);
        if (flv[at] == 8)
            tags << flv.mid(at + 11, size);
        // From one tag to the next is header, data and trailing size: a tag at 13 with 200 bytes
        // of data is followed by one at 228.
        at += 11 + size + 4;
    }
    return tags;
}
} // namespace

class TestDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void markersMatchBuiltFile();
    void copiesMp3FramesUnchanged_data();
    void copiesMp3FramesUnchanged();
    void transcodesOtherAudio_data();
    void transcodesOtherAudio();
    void convertsContainersWhole_data();
    void convertsContainersWhole();
    void aacStreamEdges_data();
    void aacStreamEdges();
    void otherMp3StreamJoined_data();
    void otherMp3StreamJoined();
    void aacSplitJoins_data();
    void aacSplitJoins();
    void parallelDecodeMatchesOne_data();
    void parallelDecodeMatchesOne();
    void sameBytesForAnyWorkerCount_data();
    void sameBytesForAnyWorkerCount();
    void converterBesideDecoder_data();
    void converterBesideDecoder();
    void tagHoldsOnlyTitle_data();
    void tagHoldsOnlyTitle();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void readsOnlyItsInput_data();
    void readsOnlyItsInput();
    void endsWithItsParent();
    void parentGoneBeforeStart();
    void unusualInputs_data();
    void unusualInputs();
    void keepsExistingOutputWithoutY_data();
    void keepsExistingOutputWithoutY();
    void stopSignalLeavesNothing_data();
    void stopSignalLeavesNothing();
    void progressLines();
    void durationLine_data();
    void durationLine();
    void cutShortInputSucceeds();
    void damageCostsOnlyItsPart_data();
    void damageCostsOnlyItsPart();
    void oddPaths_data();
    void oddPaths();
    void usageErrors_data();
    void usageErrors();
    void sandboxedWhileConverting_data();
    void sandboxedWhileConverting();
    void sandboxHolds_data();
    void sandboxHolds();
    void inputReadOnlyInSandbox_data();
    void inputReadOnlyInSandbox();

private:
    RunResult Run(const QStringList &args, const QString &workDir = {},
                  const std::function<void()> &childSetup = {}, const QString &program = {});
    RunResult RunPiped(const QByteArray &input, const QString &fifo, const QString &out);
    RunResult RunTesting(const QString &in, const QString &out, const QMap<QString, QString> &env, bool pipe);
    QByteArray Tool(const QString &program, const QStringList &args);
    QString MakeFixture(const QString &name, const QStringList &ffmpegArgs);
    QByteArray AudioMd5(const QString &path);
    double DecodedSeconds(const QString &path);
    QJsonObject Probe(const QString &path);
    QString NewFolder(const QString &name);
    QList<QByteArray> Mp3Frames(const QString &name, const QStringList &encode);
    QByteArray RawFrames(const QString &path);
    QVector<float> DecodeFloat(const QString &path, QByteArray *errors = nullptr);

    // Holds the fixtures and the folders of the runs, and is removed with its content at the end.
    // Tests that take away write permission must give it back, or the removal cannot empty the
    // folder.
    QTemporaryDir tmp_;
    // An absolute path, so it still leads to the program when Run gives the child another working
    // directory.
    QString decoder_;
    QString ffmpeg_;
    QString ffprobe_;
    QString trials_; // mirvex.dll of the test build that makes sandbox trials
    QString mp3Flv_; // 3 s of MP3 audio with video and metadata of its own
    QString aacFlv_; // 3 s of stereo AAC with video
    QString pcmFlv_; // 3 s of PCM, which only the converter takes
    QString longAacFlv_; // 20 s of AAC with a little video
    QString longFlv_; // 20 s of MP3 audio with a little video, for runs fed slowly
    QList<QByteArray> stereo_; // MP3 frames, 44.1 kHz stereo, 2 s
    QList<QByteArray> mono_; // MP3 frames, 22.05 kHz mono, 2 s
    // Counts up for each folder made, so two rows that ask for the same name get different
    // folders.
    int folders_ = 0;
};

RunResult TestDecoder::Run(const QStringList &args, const QString &workDir,
                           const std::function<void()> &childSetup, const QString &program)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // The function runs in the child between fork and exec, so limits set there bind the decoder
    // and not the test. It should make plain system calls only; what it needs, such as an encoded
    // path, is prepared before the fork.
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    // Standard input stays an open pipe that nobody writes: a decoder that
    // read it would hang and fail the time limit.
    p.start(program.isEmpty() ? decoder_ : program, args);
    RunResult r;
    // Ten seconds to start and sixty to run. A program that overruns is killed, but `finished`
    // stays false, so the callers' checks see a run that did not end by itself.
    r.finished = p.waitForStarted(10000) && p.waitForFinished(60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.status = p.exitStatus();
    r.code = p.exitCode();
    // Standard output is added to the errors so that stray text there counts as a message too: the
    // tests that expect no message, or exactly one, then fail on it.
    r.err = p.readAllStandardError() + p.readAllStandardOutput();
    return r;
}

// As Run, with the input fed through a fifo at `fifo`, which is removed after.
RunResult TestDecoder::RunPiped(const QByteArray &input, const QString &fifo, const QString &out)
{
    // An early return leaves this result at its defaults, so the caller's first check fails and
    // prints the reason stored in err.
    RunResult r;
    QProcess p;
    FifoWriter writer;
    if (!writer.Start(p, decoder_, fifo, out) || !writer.Write(input)) {
        r.err = "the decoder did not read the fifo";
        return r;
    }
    // Must come before Collect: the decoder reads until the end of its input, and that end comes
    // when the write end is closed.
    writer.Close();
    Collect(p, r, 30000);
    // The callers list the folder afterwards and expect the MP3 alone.
    QFile::remove(fifo);
    return r;
}

// The test build, mirvex-testing, with `env` added; `pipe`: the input fed
// through a fifo at `in`'s path (the file is removed first).
RunResult TestDecoder::RunTesting(const QString &in, const QString &out, const QMap<QString, QString> &env,
                                  bool pipe)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    const QString testing = QFileInfo(decoder_).absolutePath() + "/mirvex-testing";
    RunResult r;
    if (pipe) {
        const QByteArray data = ReadAll(in);
        FifoWriter writer;
        if (data.isEmpty() || !QFile::remove(in) || !writer.Start(p, testing, in, out)
            || !writer.Write(data)) {
            r.err = "the test build did not read the fifo";
            return r;
        }
        writer.Close();
        Collect(p, r, 60000);
        QFile::remove(in);
        WriteFile(in, data);
        return r;
    }
    p.start(testing, {"-i", in, "-y", "-acodec", "copy", out});
    if (!p.waitForStarted(10000)) {
        r.err = "the test build did not start";
        return r;
    }
    Collect(p, r, 60000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    return r;
}

QByteArray TestDecoder::Tool(const QString &program, const QStringList &args)
{
    QProcess p;
    // Gives the tool an empty standard input, so it cannot wait for keys or take the terminal's
    // input.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    // A failed tool is reported with its command line and its errors and gives an empty array, the
    // same as a tool that printed nothing. Callers notice it through a later check, such as the
    // "MD5=" that a checksum has to begin with. The kill also covers a tool that had already
    // ended, where it has no effect.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(5000);
        qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAllStandardError();
        return {};
    }
    return p.readAllStandardOutput();
}

QString TestDecoder::MakeFixture(const QString &name, const QStringList &ffmpegArgs)
{
    // The output path goes last because ffmpeg applies the options before a file to that file.
    // Failure and an empty file both give an empty string, which callers check before use.
    // Fixtures stay in place for the whole test run; otherMp3StreamJoined reads two of them back
    // by name.
    const QString path = tmp_.filePath("fixtures/" + name);
    return RunFfmpeg(ffmpegArgs + QStringList{path}) && QFileInfo(path).size() > 0 ? path : QString();
}

QByteArray TestDecoder::AudioMd5(const QString &path)
{
    // The checksum is taken over the copied audio packets, without decoding. Tags and container do
    // not enter into it, so an FLV and an MP3 that hold the same frames give the same value.
    return Tool(ffmpeg_,
                {"-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"})
        .trimmed();
}

double TestDecoder::DecodedSeconds(const QString &path)
{
    // Decoded length at a common rate, so container estimates do not count.
    const QByteArray pcm = Tool(ffmpeg_, {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                                          "-ar", "8000", "-f", "s16le", "-"});
    // 8000 samples a second of two bytes are 16,000 bytes a second: 48,000 bytes are 3 seconds. If
    // ffmpeg fails the result is 0, which the callers' lower limits catch.
    return pcm.size() / 16000.0;
}

QJsonObject TestDecoder::Probe(const QString &path)
{
    // Output that is not JSON, such as that of a failed ffprobe, becomes an empty object whose
    // fields read as empty strings and zeros. ffprobe writes sample_rate, bit_rate and duration as
    // strings but channels as a number, which is why callers use toString().toInt() for some and
    // toInt() for the other.
    return QJsonDocument::fromJson(
               Tool(
                   ffprobe_,
                   {"-v", "error", "-show_entries",
                    "format=format_name,duration:format_tags:stream=codec_name,sample_rate,channels,bit_rate",
                    "-of", "json", path}))
        .object();
}

QString TestDecoder::NewFolder(const QString &name)
{
    // The first folder for "copy" is run1-copy, the next run2-copy or whatever the counter has
    // reached.
    const QString path = tmp_.filePath(QString("run%1-%2").arg(++folders_).arg(name));
    QDir().mkpath(path);
    return path;
}

QList<QByteArray> TestDecoder::Mp3Frames(const QString &name, const QStringList &encode)
{
    // A bare MP3 stream, cut into its frames where ffprobe says they lie.
    const QString path =
        MakeFixture(name, encode + QStringList{"-f", "mp3", "-write_xing", "0", "-id3v2_version", "0"});
    // With neither an Info frame nor a tag in the stream, the first packet ffprobe names is audio.
    // If the fixture failed, the path is empty and so is the list of frames, which initTestCase
    // turns into a failure by its size.
    const QByteArray stream = ReadAll(path);
    QList<QByteArray> frames;
    const QJsonArray packets =
        QJsonDocument::fromJson(
            Tool(ffprobe_, {"-v", "error", "-show_entries", "packet=pos,size", "-of", "json", path}))
            .object()["packets"]
            .toArray();
    for (const QJsonValue &v : packets) {
        const QJsonObject packet = v.toObject();
        // Position and size come as strings in ffprobe's JSON, so they are read as text first;
        // toInteger on the value would give 0.
        frames << stream.mid(packet["pos"].toString().toLongLong(), packet["size"].toString().toLongLong());
    }
    return frames;
}

// On reading, ffmpeg passes over the tag and the Info frame, and the last options keep it from
// writing new ones. The result can be compared byte for byte with frames that a test has strung
// together itself.
QByteArray TestDecoder::RawFrames(const QString &path)
{
    // The audio frames of an MP3 file without its tag and Info header.
    return Tool(ffmpeg_, {"-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "mp3",
                          "-write_xing", "0", "-id3v2_version", "0", "-"});
}

QVector<float> TestDecoder::DecodeFloat(const QString &path, QByteArray *errors)
{
    // As players decode it: an MP3's LAME tag says how much to drop at
    // either end.
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // Unlike DecodedSeconds this keeps the file's own rate and channels. The samples come
    // interleaved, so one moment of a stereo file is two neighbouring floats.
    p.start(ffmpeg_, {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "f32le", "-"});
    QByteArray pcm;
    if (p.waitForStarted(10000))
        while (p.state() != QProcess::NotRunning && p.waitForReadyRead(30000))
            pcm += p.readAllStandardOutput();
    p.waitForFinished(30000);
    pcm += p.readAllStandardOutput();
    // A non-zero exit counts as an error even when ffmpeg printed nothing, so comparing with an
    // empty array covers both ways of failing. Callers that pass no pointer learn nothing of
    // failures but a short or empty result.
    if (errors)
        *errors =
            p.readAllStandardError() + (p.exitCode() != 0 ? QByteArray("exit status not 0") : QByteArray());
    // Whole samples of four bytes; a broken one at the end is dropped. The bytes are copied
    // straight into floats, which fits a little-endian machine as the format is f32le.
    QVector<float> out(pcm.size() / 4);
    std::memcpy(out.data(), pcm.constData(), static_cast<std::size_t>(out.size()) * 4);
    return out;
}

// The fixtures used by several tests are made once here. A failure stops the whole run, so the
// tests can use these members without checking them again.
void TestDecoder::initTestCase()
{
    QVERIFY(tmp_.isValid());
    // A decoder that dies while the test feeds a fifo must fail the test, not kill it.
    std::signal(SIGPIPE, SIG_IGN);
    decoder_ = QCoreApplication::applicationDirPath() + "/mirvex.dll";
    QVERIFY2(QFileInfo(decoder_).isExecutable(), qPrintable(decoder_));
    trials_ = QCoreApplication::applicationDirPath() + "/trials/mirvex.dll";
    QVERIFY2(QFileInfo(trials_).isExecutable(), qPrintable(trials_));
    ffmpeg_ = QStandardPaths::findExecutable("ffmpeg");
    ffprobe_ = QStandardPaths::findExecutable("ffprobe");
    QVERIFY2(!ffmpeg_.isEmpty() && !ffprobe_.isEmpty(),
             "ffmpeg and ffprobe are needed (scripts/install-deps)");
    QVERIFY(QDir().mkpath(tmp_.filePath("fixtures")));

    // Kept as a second input. It has to stand between the audio input and the codec options, since
    // ffmpeg takes options after the last input as meant for the output.
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3"};
    // The source's own title and artist are there for tagHoldsOnlyTitle, which shows that neither
    // gets into the MP3.
    mp3Flv_ = MakeFixture(
        "mp3.flv", QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"} + video
                       + QStringList{"-c:v", "flv", "-c:a", "libmp3lame", "-b:a", "128k", "-metadata",
                                     "title=Source title", "-metadata", "artist=Source artist"});
    aacFlv_ = MakeFixture("aac.flv",
                          QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"}
                              + video + QStringList{"-c:v", "flv", "-c:a", "aac", "-ac", "2"});
    // The picture is tiny and changes twice a second, so most of the bytes are audio and half the
    // file is about half the sound. Tests that feed or cut by size depend on that.
    longFlv_ =
        MakeFixture("long.flv", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=20",
                                 "-f", "lavfi", "-i", "testsrc=size=32x32:rate=2:duration=20", "-c:v", "flv",
                                 "-c:a", "libmp3lame", "-b:a", "128k"});
    pcmFlv_ = MakeFixture("pcm.flv", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                      "-c:a", "pcm_s16le", "-ac", "2"});
    longAacFlv_ =
        MakeFixture("long-aac.flv", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=20",
                                     "-f", "lavfi", "-i", "testsrc=size=32x32:rate=2:duration=20", "-c:v",
                                     "flv", "-c:a", "aac", "-b:a", "128k"});
    QVERIFY(!mp3Flv_.isEmpty() && !aacFlv_.isEmpty() && !longFlv_.isEmpty() && !pcmFlv_.isEmpty()
            && !longAacFlv_.isEmpty());
    stereo_ = Mp3Frames("stereo.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                       "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k"});
    mono_ = Mp3Frames("mono.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2",
                                   "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"});
    // Two seconds make about 76 frames in both streams: 88,200 samples of 1152 each, and 44,100
    // samples of 576 each at the lower rate. The unusual-input rows use up to 70 stereo and 60
    // mono frames by index, so fewer would read past the list.
    QVERIFY(stereo_.size() > 70 && mono_.size() > 70);
}

void TestDecoder::markersMatchBuiltFile()
{
    const QByteArray file = ReadAll(decoder_);
    // Checking against the last offset makes the reads in the loop valid, as long as the table is
    // sorted and its last offset is the largest.
    QVERIFY(file.size() > kDecoderMarkerOffsets.back());
    // The cast makes both sides unsigned; a plain char from 0x80 up could come out negative and
    // differ from an equal marker.
    for (std::size_t i = 0; i < kDecoderMarkerOffsets.size(); ++i)
        QCOMPARE(static_cast<std::uint8_t>(file.at(kDecoderMarkerOffsets[i])), kDecoderMarkers[i]);
}

void TestDecoder::copiesMp3FramesUnchanged_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // Byte for byte what FFmpeg's stream copy writes, tag and Info frame
    // included; else the same frames and the same length in the header.
    QTest::addColumn<bool>("exact");
    QTest::newRow("cbr, video and metadata") << "mp3"
                                             << "ours.mp3"
                                             << "ours" << true;
    // The file name ends in (3) while the expected title does not: besides the letters outside
    // ASCII, this row compares the way the title is taken from the name with a reference that is
    // given the title outright.
    QTest::newRow("20 s, non-ascii title")
        << "long" << QString::fromUtf8("Grüße 日本(3).mp3") << QString::fromUtf8("Grüße 日本") << true;
    QTest::newRow("mono 22 kHz, small Info frame") << "mono"
                                                   << "ours.mp3"
                                                   << "ours" << true;
    QTest::newRow("vbr") << "vbr"
                         << "ours.mp3"
                         << "ours" << false;
}

void TestDecoder::copiesMp3FramesUnchanged()
{
    QFETCH(QString, input);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, exact);
    const QString tone = "sine=frequency=440:sample_rate=%1:duration=3";
    // The kind is matched by name, and anything other than the first three falls through to the
    // variable-rate file, made with a quality setting in place of a fixed bit rate.
    const QString in = input == "mp3"    ? mp3Flv_
                       : input == "long" ? longFlv_
                       : input == "mono"
                           ? MakeFixture("mono.flv", {"-f", "lavfi", "-i", tone.arg(22050), "-ac", "1",
                                                      "-c:a", "libmp3lame", "-b:a", "32k"})
                           : MakeFixture("vbr.flv", {"-f", "lavfi", "-i", tone.arg(44100), "-ac", "2", "-c:a",
                                                     "libmp3lame", "-q:a", "4"});
    QVERIFY(!in.isEmpty());
    const QString dir = NewFolder("copy");
    const QString ours = dir + "/" + name;
    const QString ref = dir + "/ref.mp3";
    // -y replaces an existing output.
    QVERIFY(WriteFile(ours, "not an mp3"));
    const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", ours});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    QVERIFY(MessageLines(r.err).isEmpty());

    // The reference is made to differ in nothing but its writer: the source's metadata are
    // dropped, the title is set, the tag is ID3v2.3, and bitexact keeps ffmpeg from naming its own
    // version in the file. Without these the exact rows could not compare whole files.
    Tool(ffmpeg_, {"-nostdin",
                   "-v",
                   "error",
                   "-i",
                   in,
                   "-map",
                   "0:a",
                   "-c:a",
                   "copy",
                   "-map_metadata",
                   "-1",
                   "-metadata",
                   "title=" + title,
                   "-id3v2_version",
                   "3",
                   "-fflags",
                   "+bitexact",
                   "-flags",
                   "+bitexact",
                   ref});
    // The prefix is checked before the comparison because two failed ffmpeg calls would give two
    // equal empty results.
    const QByteArray md5 = AudioMd5(ref);
    QVERIFY(md5.startsWith("MD5="));
    QCOMPARE(AudioMd5(ours), md5);
    if (exact) {
        QCOMPARE(ReadAll(ours), ReadAll(ref));
    } else {
        // A variable-rate header may be filled in differently by two writers, so this branch
        // compares what a player depends on: the frames, the duration read from the header, and
        // the kind of header.
        QCOMPARE(RawFrames(ours), RawFrames(ref));
        const auto duration = [this](const QString &path) {
            return Probe(path)["format"].toObject()["duration"].toString();
        };
        QVERIFY(!duration(ref).isEmpty());
        QCOMPARE(duration(ours), duration(ref));
        // A header frame is marked "Xing" for a variable rate and "Info" for a constant one, so
        // both files have to agree on which they are.
        QCOMPARE(ReadAll(ours).contains("Xing"), ReadAll(ref).contains("Xing"));
    }
    QCOMPARE(Entries(dir), QStringList({name, "ref.mp3"}));
}

void TestDecoder::transcodesOtherAudio_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    // The rows expect 192 kbit/s from 44.1 kHz up. Lower rates have lower ceilings in the encoder:
    // 160 at 16 and 22.05 kHz, 64 at 8 kHz.
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("pipe"); // the input comes through a fifo, read once

    const QStringList tone{"-f", "lavfi", "-i"};
    // An empty list of options stands for the shared AAC fixture, so nothing is encoded for these
    // two rows.
    QTest::newRow("aac in flv, stereo 44.1 kHz")
        << "aac.flv" << QStringList() << 44100 << 2 << 192000 << false;
    QTest::newRow("aac in flv, through a pipe") << "aac.flv" << QStringList() << 44100 << 2 << 192000 << true;
    QTest::newRow("aac in flv, mono 22.05 kHz")
        << "aac-mono.flv"
        << tone + QStringList{"sine=sample_rate=22050:duration=3", "-c:a", "aac", "-ac", "1"} << 22050 << 1
        << 160000 << false;
    // The pan filter copies the one channel of the tone into all six. An MP3 holds two channels at
    // most, so two are expected.
    QTest::newRow("aac in flv, 5.1 at 48 kHz")
        << "aac-surround.flv"
        << tone
               + QStringList{"sine=sample_rate=48000:duration=3", "-af",
                             "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "aac"}
        << 48000 << 2 << 192000 << false;
    // A layout FAAD2 does not mix down: the converter does.
    const QStringList three =
        tone
        + QStringList{"sine=sample_rate=44100:duration=3", "-af", "pan=3.0|c0=c0|c1=c0|c2=c0", "-c:a", "aac"};
    QTest::newRow("aac in flv, 3.0") << "aac-three.flv" << three << 44100 << 2 << 192000 << false;
    QTest::newRow("aac in flv, 3.0, through a pipe")
        << "aac-three.flv" << three << 44100 << 2 << 192000 << true;
    // MP3 has no rate above 48 kHz, so 96 kHz has to come down to 48.
    QTest::newRow("aac in flv, 96 kHz: nearest mp3 rate")
        << "aac-96k.flv" << tone + QStringList{"sine=sample_rate=96000:duration=3", "-c:a", "aac", "-ac", "2"}
        << 48000 << 2 << 192000 << false;
    QTest::newRow("nellymoser in flv, 22.05 kHz")
        << "nelly.flv" << tone + QStringList{"sine=sample_rate=22050:duration=3", "-c:a", "nellymoser"}
        << 22050 << 1 << 160000 << false; // LAME's highest at this rate
    QTest::newRow("speex in flv, 16 kHz")
        << "speex.flv" << tone + QStringList{"sine=sample_rate=16000:duration=3", "-c:a", "libspeex"} << 16000
        << 1 << 160000 << false;
    // The other end of the scale: 5512 Hz lies below the lowest MP3 rate, and the result is raised
    // to 8000.
    QTest::newRow("pcm in flv, 5512 Hz: nearest mp3 rate")
        << "pcm.flv" << tone + QStringList{"sine=sample_rate=5512:duration=3", "-c:a", "pcm_s16le"} << 8000
        << 1 << 64000 << false;
    QTest::newRow("5.1 wav at 96 kHz") << "surround.wav"
                                       << tone
                                              + QStringList{"sine=sample_rate=96000:duration=3", "-af",
                                                            "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"}
                                       << 48000 << 2 << 192000 << false;
}

void TestDecoder::transcodesOtherAudio()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bitRate);
    QFETCH(bool, pipe);

    const QString input = make.isEmpty() ? aacFlv_ : MakeFixture(name, make);
    QVERIFY(!input.isEmpty());
    const QString dir = NewFolder("transcode");
    const QString out = dir + "/out.mp3";
    const RunResult r = pipe ? RunPiped(ReadAll(input), dir + "/in.flv", out)
                             : Run({"-i", input, "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());

    const QJsonObject probe = Probe(out);
    QCOMPARE(probe["format"].toObject()["format_name"].toString(), QString("mp3"));
    const QJsonArray streams = probe["streams"].toArray();
    // Exactly one stream: the video of the source, where it has some, must not reach the MP3.
    QCOMPARE(streams.size(), 1);
    const QJsonObject audio = streams.at(0).toObject();
    QCOMPARE(audio["codec_name"].toString(), QString("mp3"));
    QCOMPARE(audio["sample_rate"].toString().toInt(), rate);
    QCOMPARE(audio["channels"].toInt(), channels);
    QCOMPARE(audio["bit_rate"].toString().toInt(), bitRate);

    // Both lengths are measured by decoding in the same way, so padding that a container does not
    // mention counts on both sides. The tenth of a second allows for the encoder's own padding.
    const double source = DecodedSeconds(input);
    const double result = DecodedSeconds(out);
    // A failed decode counts as 0 seconds. Without this limit two failures would agree with each
    // other and pass.
    QVERIFY(source > 2.9);
    QVERIFY2(qAbs(result - source) <= 0.1, qPrintable(QString("%1 s vs %2 s").arg(result).arg(source)));
    QCOMPARE(Entries(dir), QStringList{"out.mp3"});
}

void TestDecoder::convertsContainersWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    // When not 0: `make` writes a short MP3, which is repeated this often
    // and put into `name` without re-encoding.
    QTest::addColumn<int>("loops");

    // Tone and video are separate inputs, each with its options in front of it, so a row can add
    // the video or leave it out.
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3"};
    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3", "-c:v", "mpeg4"};
    QTest::newRow("mp4, index first")
        << "first.mp4" << tone + video + QStringList{"-c:a", "aac", "-movflags", "+faststart"} << 0;
    QTest::newRow("mp4, index last") << "last.mp4" << tone + video + QStringList{"-c:a", "aac"} << 0;
    QTest::newRow("m4a") << "audio.m4a" << tone + QStringList{"-c:a", "aac"} << 0;
    QTest::newRow("mov") << "clip.mov" << tone + video + QStringList{"-c:a", "aac"} << 0;
    QTest::newRow("mkv, vorbis") << "vorbis.mkv" << tone + QStringList{"-c:a", "libvorbis"} << 0;
    QTest::newRow("webm, opus") << "opus.webm" << tone + QStringList{"-c:a", "libopus"} << 0;
    QTest::newRow("ogg, vorbis") << "vorbis.ogg" << tone + QStringList{"-c:a", "libvorbis"} << 0;
    QTest::newRow("mpeg-ts, mp2") << "mp2.ts" << tone + QStringList{"-c:a", "mp2"} << 0;
    QTest::newRow("avi, pcm") << "pcm.avi" << tone + QStringList{"-c:a", "pcm_s16le"} << 0;
    QTest::newRow("wav") << "tone.wav" << tone << 0;
    QTest::newRow("flac") << "tone.flac" << tone << 0;
    QTest::newRow("flv, nellymoser") << "nelly.flv"
                                     << tone + QStringList{"-ar", "22050", "-c:a", "nellymoser"} << 0;
    QTest::newRow("flv, speex") << "speex.flv" << tone + QStringList{"-ar", "16000", "-c:a", "libspeex"} << 0;
    QTest::newRow("flv, adpcm") << "adpcm.flv" << tone + QStringList{"-ar", "22050", "-c:a", "adpcm_swf"}
                                << 0;
    // Three uncompressed frames of 17.7 MB each.
    QTest::newRow("mkv, video frames over 16 MiB")
        << "big-frames.mkv"
        << tone
               + QStringList{"-f",
                             "lavfi",
                             "-i",
                             "color=size=2560x2304:rate=1:duration=3",
                             "-c:v",
                             "rawvideo",
                             "-pix_fmt",
                             "rgb24",
                             "-allow_raw_vfw",
                             "1",
                             "-c:a",
                             "libvorbis"}
        << 0;
    // 725,000 frames: the demuxer's index (24 bytes a frame) is over 16 MiB.
    // The smallest MP3 frames (24 bytes, 8 kbit/s at 24 kHz) keep the file
    // at 18 MB, and the copy path converts them without encoding.
    QTest::newRow("mp4, 4.8 hours, index over 16 MiB")
        << "long-index.mp4"
        << QStringList{"-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=24000:duration=60",
                       "-ac",
                       "1",
                       "-c:a",
                       "libmp3lame",
                       "-b:a",
                       "8k",
                       "-write_xing",
                       "0",
                       "-id3v2_version",
                       "0"}
        << 290;
}

void TestDecoder::convertsContainersWhole()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(int, loops);

    QString input;
    if (loops == 0) {
        input = MakeFixture(name, make);
    } else {
        // The bytes repeated, so that the frames' time stamps run on without a seam.
        const QString shortSource = MakeFixture(name + ".mp3", make);
        QVERIFY(!shortSource.isEmpty());
        const QString longSource = tmp_.filePath("fixtures/long-" + name + ".mp3");
        // For the long row, 60 s at 24 kHz are 2500 frames of 576 samples. Repeated 290 times they
        // make 725,000 frames, or 17,400 seconds. At 24 bytes of index for each, the index comes
        // to 17.4 million bytes, above the 16,777,216 of 16 MiB.
        QVERIFY(WriteFile(longSource, ReadAll(shortSource).repeated(loops)));
        // Copying packets instead of encoding keeps the frame count exactly that of the repeated
        // stream and the fixture quick to make.
        input = MakeFixture(name, {"-i", longSource, "-c", "copy"});
        // The raw stream is about as large as the fixture made from it. It goes now, and the
        // fixture itself goes at the end of the row.
        QFile::remove(longSource);
    }
    QVERIFY(!input.isEmpty());
    // The audio's length as ffprobe reports it: the stream's, else (Matroska
    // states none) the container's.
    const QJsonObject probe =
        QJsonDocument::fromJson(Tool(ffprobe_, {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=duration:format=duration", "-of", "json", input}))
            .object();
    // An absent field reads as an empty string, whose conversion clears `known`; that is the
    // signal to use the container's duration instead. If neither is a number the row fails, as
    // there would be nothing to compare with.
    bool known = false;
    double source = probe["streams"].toArray().at(0).toObject()["duration"].toString().toDouble(&known);
    if (!known)
        source = probe["format"].toObject()["duration"].toString().toDouble(&known);
    QVERIFY(known && source > 2.9);

    const QString dir = NewFolder("container");
    const QString out = dir + "/out.mp3";
    const RunResult r = Run({"-i", input, "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    QVERIFY2(MessageLines(r.err).isEmpty(), r.err.constData());
    QCOMPARE(Entries(dir), QStringList{"out.mp3"});
    // Read from the header rather than by decoding, which would take long for hours of audio. The
    // header therefore has to state the right length too.
    const double result = Probe(out)["format"].toObject()["duration"].toString().toDouble();
    QVERIFY2(qAbs(result - source) <= 0.15, qPrintable(QString("%1 s vs %2 s").arg(result).arg(source)));
    if (loops > 0)
        QFile::remove(input);
}

void TestDecoder::aacStreamEdges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<double>("seconds"); // of audio in the MP3
    QTest::addColumn<QString>("note"); // in the one message line; empty: no message
    QTest::newRow("damaged frame midway") << "damaged" << false << 3.0 << "is damaged";
    // The 44.1 kHz audio lasts 3 s and the 32 kHz audio after it 2 s, so 5 s are due both ways.
    // The rows differ in the message: none from a file, one about damage through a pipe.
    QTest::newRow("rate changes midway: converted whole") << "rate change" << false << 5.0 << "";
    QTest::newRow("rate changes midway, through a pipe") << "rate change" << true << 5.0 << "is damaged";
    QTest::newRow("config repeated before each frame") << "repeated config" << false << 3.0 << "";
    // Other decoders skip a config they cannot use and go on with the last good one.
    QTest::newRow("empty config midway") << "empty config" << false << 3.0 << "";
    QTest::newRow("reserved rate index midway") << "reserved rate config" << false << 3.0 << "";
    QTest::newRow("reserved rate index midway, through a pipe")
        << "reserved rate config" << true << 3.0 << "";
    // Damage costs only the damaged part: a frame FAAD2 rejects becomes
    // silence, a broken tag is passed over to the next good one.
    QTest::newRow("one flipped aac frame in the middle") << "flipped frame" << false << 3.0 << "is damaged";
    // The joined file holds the same 3 s twice, and both halves have to be in the MP3.
    QTest::newRow("two flv files joined") << "two files" << false << 6.0 << "is damaged";
    QTest::newRow("two flv files joined, through a pipe") << "two files" << true << 6.0 << "is damaged";
    QTest::newRow("one tag with a size past the end") << "wrong size" << false << 3.0 << "is damaged";
    QTest::newRow("one tag with a size past the end, through a pipe")
        << "wrong size" << true << 3.0 << "is damaged";
    QTest::newRow("one tag a little too long") << "longer size" << false << 3.0 << "is damaged";
}

void TestDecoder::aacStreamEdges()
{
    QFETCH(QString, kind);
    QFETCH(bool, pipe);
    QFETCH(double, seconds);
    QFETCH(QString, note);

    const QList<QByteArray> first = AudioTags(ReadAll(aacFlv_));
    // Three seconds at 1024 samples a frame are about 130 frames, so tag 60 lies near the middle.
    // A second byte of 0 marks the config that the later kinds repeat or replace.
    QVERIFY(first.size() > 100 && first.at(0).at(1) == 0); // a config, then frames
    QList<QByteArray> tags = first;
    if (kind == "damaged") {
        // Five bytes are the sound byte, the packet type and three bytes of the frame. The tag
        // stays well-formed, so the damage is in the AAC data and not in the container.
        tags[60] = tags[60].left(5);
    } else if (kind == "rate change") {
        const QString other =
            MakeFixture("aac-32k.flv", {"-f", "lavfi", "-i", "sine=sample_rate=32000:duration=2", "-c:a",
                                        "aac", "-ac", "2"});
        // The added tags start with their own config, which is what announces the new rate in the
        // middle of the stream.
        tags += AudioTags(ReadAll(other));
    } else if (kind == "repeated config") {
        // Rebuilt from the frames alone, skipping the config at index 0, so that the result is
        // config, frame, config, frame and so on.
        tags.clear();
        for (const QByteArray &tag : first.mid(1))
            tags << first.at(0) << tag;
    } else if (kind == "empty config") {
        // A config tag with nothing behind its two leading bytes, placed between good frames. The
        // config at the start stays the last usable one.
        tags.insert(20, QByteArray("\xAF\x00", 2));
    } else if (kind == "reserved rate config") {
        // AAC LC, rate index 15, stereo
        tags.insert(20, QByteArray("\xAF\x00\x17\x90", 4));
    } else if (kind == "flipped frame") {
        // The frame's first element turns from a channel pair into the end
        // mark: a frame without audio, which FAAD2 rejects.
        tags[60][2] = static_cast<char>(tags[60][2] ^ 0xC0);
    }
    Flv flv(true, false);
    // The stamps are 20 ms apart although a frame of 1024 samples at 44.1 kHz lasts 23.2 ms. The
    // seconds expected in the rows are those of the samples: 130 tags would end at 2.6 s by their
    // stamps, but hold 3 s of sound.
    for (int i = 0; i < tags.size(); ++i)
        flv.Tag(8, static_cast<quint32>(i * 20), tags.at(i));
    if (kind == "two files") {
        // The second copy brings its own 13-byte file header, which lies where the first file's
        // next tag would begin.
        flv.bytes += flv.bytes;
    } else if (kind == "wrong size" || kind == "longer size") {
        // Tag 60 from the start: 13 bytes of file header, then 15 per tag
        // besides its data.
        qsizetype at = 13;
        for (int i = 0; i < 60; ++i)
            at += 15 + tags.at(i).size();
        // 0xFFFFFF is nearly 16 MiB, far beyond this short file. The other size ends 40 bytes too
        // late: over the tag's 4 trailing bytes, the next tag's 11-byte header and 25 bytes of its
        // data, so the reader lands inside a tag.
        const quint32 size = kind == "wrong size" ? 0xFFFFFF : static_cast<quint32>(tags.at(60).size() + 40);
        // The size is the three bytes after the type byte. The trailing copy of the length keeps
        // the true value, so the two disagree.
        flv.bytes.replace(at + 1, 3, BigEndian(size, 3));
    }

    const QString dir = NewFolder("aac");
    const QString out = dir + "/out.mp3";
    if (!pipe)
        QVERIFY(WriteFile(dir + "/in.flv", flv.bytes));
    const RunResult r = pipe ? RunPiped(flv.bytes, dir + "/in.flv", out)
                             : Run({"-i", dir + "/in.flv", "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    // The source is taken away so that the listing below is the same for both ways of feeding;
    // RunPiped has already removed its fifo.
    if (!pipe)
        QVERIFY(QFile::remove(dir + "/in.flv"));
    const QStringList messages = MessageLines(r.err);
    if (note.isEmpty()) {
        QVERIFY2(messages.isEmpty(), r.err.constData());
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).contains(note), qPrintable(messages.at(0)));
    }
    QCOMPARE(Entries(dir), QStringList{"out.mp3"});
    const QJsonObject audio = Probe(out)["streams"].toArray().at(0).toObject();
    // One MP3 has one rate, and it is that of the first config even when 32 kHz audio follows.
    QCOMPARE(audio["sample_rate"].toString().toInt(), 44100);
    QByteArray errors; // none, even where the input had them
    DecodeFloat(out, &errors);
    QCOMPARE(errors, QByteArray());
    const double result = DecodedSeconds(out);
    QVERIFY2(qAbs(result - seconds) <= 0.1, qPrintable(QString("%1 s").arg(result)));
}

// A second MP3 stream of another rate or channel count inside the first
// (two files joined into one): one MP3 holds one form, so its audio is
// encoded again in the first stream's form and keeps its place; the first
// stream's frames stay as they were. A few stray frames are left out.
void TestDecoder::otherMp3StreamJoined_data()
{
    QTest::addColumn<bool>("flv"); // else bare MP3 frames, which the converter copies
    QTest::addColumn<bool>("monoFirst");
    QTest::addColumn<int>("others"); // frames of the other stream; -1: all
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<double>("seconds"); // of audio in the MP3
    // Both streams last 2 s, so a full join has to give 4 s, while rows with two stray frames keep
    // the 2 s of the first stream.
    QTest::newRow("mono 22 kHz joined to stereo 44 kHz") << true << false << -1 << false << 4.0;
    QTest::newRow("mono 22 kHz joined to stereo 44 kHz, through a pipe")
        << true << false << -1 << true << 4.0;
    QTest::newRow("stereo 44 kHz joined to mono 22 kHz") << true << true << -1 << false << 4.0;
    QTest::newRow("two stray frames of another form: left out") << true << false << 2 << false << 2.0;
    QTest::newRow("bare mp3: mono 22 kHz joined to stereo 44 kHz") << false << false << -1 << false << 4.0;
    QTest::newRow("bare mp3: stereo 44 kHz joined to mono 22 kHz") << false << true << -1 << false << 4.0;
    QTest::newRow("bare mp3: two stray frames of another form") << false << false << 2 << false << 2.0;
}

void TestDecoder::otherMp3StreamJoined()
{
    QFETCH(bool, flv);
    QFETCH(bool, monoFirst);
    QFETCH(int, others);
    QFETCH(bool, pipe);
    QFETCH(double, seconds);

    const QList<QByteArray> &first = monoFirst ? mono_ : stereo_;
    const QList<QByteArray> &second = monoFirst ? stereo_ : mono_;
    const char firstSound = monoFirst ? Flv::kMp3Mono22k : Flv::kMp3Stereo44k;
    const char secondSound = monoFirst ? Flv::kMp3Stereo44k : Flv::kMp3Mono22k;
    Flv container(true, false);
    QByteArray bare, copied;
    // Builds both forms of the input at once, the FLV and the bare frames; the row then picks one.
    // `copied` collects just the first stream's frames, as the part that has to come out
    // unchanged.
    const auto add = [&](quint32 ms, const QByteArray &frame, char sound) {
        container.Audio(ms, frame, sound);
        bare += frame;
    };
    if (others < 0) {
        for (int i = 0; i < first.size(); ++i) {
            // 26 ms fits both streams: 1152 samples at 44.1 kHz and 576 at 22.05 kHz both last
            // 26.1 ms.
            add(static_cast<quint32>(26 * i), first.at(i), firstSound);
            copied += first.at(i);
        }
        // The second file from its own start, times and all.
        for (int i = 0; i < second.size(); ++i)
            add(static_cast<quint32>(26 * i), second.at(i), secondSound);
    } else {
        for (int i = 0; i < first.size(); ++i) {
            // The strays go in before the middle frame and carry the same time as it. They are
            // taken from index 10 on, past the start of their stream.
            if (i == first.size() / 2)
                for (int k = 0; k < others; ++k)
                    add(static_cast<quint32>(26 * i), second.at(10 + k), secondSound);
            add(static_cast<quint32>(26 * i), first.at(i), firstSound);
            copied += first.at(i);
        }
    }
    const QByteArray input = flv ? container.bytes : bare;

    const QString dir = NewFolder("joined");
    const QString out = dir + "/out.mp3";
    if (!pipe)
        QVERIFY(WriteFile(dir + "/in.flv", input));
    const RunResult r = pipe ? RunPiped(input, dir + "/in.flv", out)
                             : Run({"-i", dir + "/in.flv", "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    if (!pipe)
        QVERIFY(QFile::remove(dir + "/in.flv"));
    // An FLV that changes its stream is damaged; bare frames tell no more
    // than that they change.
    const QStringList messages = MessageLines(r.err);
    QCOMPARE(messages.size(), flv ? 1 : 0);
    if (flv)
        QVERIFY2(messages.at(0).contains("is damaged"), qPrintable(messages.at(0)));
    QCOMPARE(Entries(dir), QStringList{"out.mp3"});

    // Every frame in the first stream's form (version, rate, mono or not),
    // the first stream's unchanged.
    const QByteArray file = ReadAll(out);
    const QJsonArray packets = QJsonDocument::fromJson(Tool(ffprobe_, {"-v", "error", "-show_entries",
                                                                       "packet=pos", "-of", "json", out}))
                                   .object()["packets"]
                                   .toArray();
    QVERIFY(packets.size() > 70);
    // Takes the parts of a frame header that say what form it has: the version from the second
    // byte, the rate from the third, and from the fourth whether both channel bits are set, which
    // means mono. Stereo and joint stereo give the same result, so an encoder may change between
    // them.
    const auto form = [](const QByteArray &h) {
        const char bits[] = {static_cast<char>(h.at(1) & 0x18), static_cast<char>(h.at(2) & 0x0C),
                             static_cast<char>((h.at(3) & 0xC0) == 0xC0)};
        return QByteArray(bits, sizeof bits);
    };
    QSet<QByteArray> forms;
    for (const QJsonValue &v : packets)
        forms << form(file.mid(v.toObject()["pos"].toString().toLongLong(), 4));
    // The set keeps one entry for each different form, so equality with a set of one says that the
    // whole file has the first frame's form.
    QCOMPARE(forms, QSet<QByteArray>() << form(first.at(0)));
    const QByteArray frames = RawFrames(out);
    // The first stream has to be at the front unchanged; after it come newly encoded frames whose
    // bytes are not predicted. With strays there must be nothing else, which the next check
    // demands.
    QVERIFY(frames.startsWith(copied));
    if (others >= 0)
        QCOMPARE(frames, copied);
    QByteArray errors;
    const QVector<float> pcm = DecodeFloat(out, &errors);
    QCOMPARE(errors, QByteArray());
    const double result = DecodedSeconds(out);
    QVERIFY2(qAbs(result - seconds) <= 0.15, qPrintable(QString("%1 s").arg(result)));
    // The second stream's tone comes out as loud as it went in: its audio,
    // not silence or noise. Levels in dB per sample, over one second.
    const auto loudness = [](const QVector<float> &x, int rate, int channels, double from) {
        // Sums the squares over one second and gives their mean in dB. The small constant keeps
        // the logarithm defined: pure silence gives -120. If the audio ends early, the sum is
        // still divided by the full second, so missing sound reads as quieter.
        double e = 0;
        const qsizetype begin = qsizetype(from * rate) * channels,
                        end = qsizetype((from + 1) * rate) * channels;
        for (qsizetype i = begin; i < end && i < x.size(); ++i)
            e += double(x[i]) * x[i];
        return 10 * std::log10(e / double(end - begin) + 1e-12);
    };
    if (others < 0) {
        // The second stream's own fixture, decoded alone in its own form, is the measure for how
        // loud it should be.
        const QVector<float> source =
            DecodeFloat(tmp_.filePath(monoFirst ? "fixtures/stereo.mp3" : "fixtures/mono.mp3"));
        // Half a second into the source corresponds to 2.5 s in the result, since 2 s of the first
        // stream come before it. The result is read at the first stream's rate and channel count,
        // the source at the second's, hence the crossed numbers.
        const double in = monoFirst ? loudness(source, 44100, 2, 0.5) : loudness(source, 22050, 1, 0.5);
        const double got = monoFirst ? loudness(pcm, 22050, 1, 2.5) : loudness(pcm, 44100, 2, 2.5);
        // The converter mixes as FFmpeg does: one channel goes to two at
        // -3 dB, two same ones make one 3 dB louder; mirvex.dll doubles one
        // and averages two.
        const double spread = flv ? 0 : monoFirst ? 3 : -3;
        QVERIFY2(qAbs(got - in - spread) < 1, qPrintable(QString("%1 dB in, %2 dB out").arg(in).arg(got)));
    }
}

// The split run's joins against the one-core encode of the same input:
// the test build splits a few seconds into chunks of 49 frames (1.3 s),
// while the program itself encodes inputs that short on one core. Each run
// must decode without a word from ffmpeg, to the same length, as close to
// the AAC as the one-core encode over the whole file (0.1 dB) and around
// each join (no 50 ms window 3 dB worse).
void TestDecoder::aacSplitJoins_data()
{
    QTest::addColumn<QString>("source"); // lavfi source
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("refuse"); // every join refused: the encoder before goes on
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<bool>("split"); // more than one chunk
    // The config names SBR (HE-AAC) over the core at `rate`, while the
    // frames carry no SBR data: FAAD2 gives twice the rate, 2048 samples a
    // frame, with an empty upper band (no HE-AAC encoder is at hand).
    QTest::addColumn<bool>("sbr");
    QTest::addColumn<int>("workers"); // MIRVEX_THREADS
    // Where the first join would be without its choice: chunk 1 starts at
    // frame 49 and runs 4 frames of 1152 samples before it takes over.
    const QString join = "61056";
    const QString sine = "0.5*sin(2*PI*440*t)";
    // Every row at 2, 3 and 8 workers: where the chunks lie does not
    // depend on how many encode them at once.
    for (const int workers : {2, 3, 8}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString("%1, %2 workers").arg(name).arg(workers)));
        };
        row("sine") << "sine=frequency=440:duration=5" << 44100 << 2 << false << false << true << false
                    << workers;
        row("click inside the first frame after the join")
            << "aevalsrc=0.3*sin(2*PI*440*t)+if(between(n\\," + join + "+400\\," + join
                   + "+403)\\,0.9\\,0):d=5"
            << 44100 << 2 << false << false << true << false << workers;
        row("noise") << "anoisesrc=color=pink:amplitude=0.4:seed=7:d=5" << 44100 << 2 << false << false
                     << true << false << workers;
        row("silence, then loud from the join") << "aevalsrc=if(gte(n\\," + join + ")\\," + sine + "\\,0):d=5"
                                                << 44100 << 2 << false << false << true << false << workers;
        row("loud, then silence from the join") << "aevalsrc=if(lt(n\\," + join + ")\\," + sine + "\\,0):d=5"
                                                << 44100 << 2 << false << false << true << false << workers;
        row("mono") << "sine=frequency=440:duration=5" << 44100 << 1 << false << false << true << false
                    << workers;
        row("48 kHz") << "sine=frequency=440:duration=5" << 48000 << 2 << false << false << true << false
                      << workers;
        row("noise, through a pipe") << "anoisesrc=color=pink:amplitude=0.4:seed=7:d=5" << 44100 << 2 << false
                                     << true << true << false << workers;
        row("joins refused: one encoder goes on") << "anoisesrc=color=pink:amplitude=0.4:seed=7:d=5" << 44100
                                                  << 2 << true << false << true << false << workers;
        row("sbr signalled: twice the rate") << "anoisesrc=color=pink:amplitude=0.4:seed=7:d=5" << 22050 << 2
                                             << false << false << true << true << workers;
        row("too short to split") << "sine=frequency=440:duration=1" << 44100 << 2 << false << false << false
                                  << false << workers;
    }
}

void TestDecoder::aacSplitJoins()
{
    QFETCH(QString, source);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, refuse);
    QFETCH(bool, pipe);
    QFETCH(bool, split);
    QFETCH(bool, sbr);
    QFETCH(int, workers);
    constexpr int kChunkFrames = 49, kFrame = 1152;
    const int outRate = sbr ? 2 * rate : rate;

    const QString dir = NewFolder("split");
    const QString in = dir + "/in.flv";
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", source, "-ar", QString::number(rate), "-ac",
                       QString::number(channels), "-c:a", "aac", "-b:a", "160k", in}));
    if (sbr) {
        // AudioSpecificConfig: SBR (5), core rate index 7 (22.05 kHz), the
        // channels, SBR rate index 4 (44.1 kHz), then AAC LC (2).
        QList<QByteArray> tags = AudioTags(ReadAll(in));
        QVERIFY(rate == 22050 && tags.size() > 100 && tags.at(0).at(1) == 0);
        tags[0] =
            QByteArray("\xAF\x00\x2B", 3) + (channels == 2 ? '\x92' : '\x8A') + QByteArray("\x08\x00", 2);
        Flv flv(true, false);
        for (int i = 0; i < tags.size(); ++i)
            flv.Tag(8, static_cast<quint32>(i * 2048 * 1000 / outRate), tags.at(i));
        QVERIFY(WriteFile(in, flv.bytes));
    }
    const QString one = dir + "/one.mp3", two = dir + "/two.mp3";
    const RunResult single = Run({"-i", in, "-y", "-acodec", "copy", one});
    QVERIFY2(single.finished && single.code == 0, single.err.constData());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MIRVEX_TEST_CHUNK_FRAMES", QString::number(kChunkFrames));
    if (refuse)
        env.insert("MIRVEX_TEST_REFUSE_JOINS", "1");
    env.insert("MIRVEX_THREADS", QString::number(workers));
    p.setProcessEnvironment(env);
    const QString testing = QFileInfo(decoder_).absolutePath() + "/mirvex-testing";
    RunResult r;
    if (pipe) {
        const QByteArray data = ReadAll(in);
        FifoWriter writer;
        QVERIFY(QFile::remove(in));
        QVERIFY(writer.Start(p, testing, in, two));
        QVERIFY(writer.Write(data));
        writer.Close();
    } else {
        p.start(testing, {"-i", in, "-y", "-acodec", "copy", two});
        QVERIFY(p.waitForStarted(10000));
    }
    Collect(p, r, 60000);
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    // The test build says how it split: "mirvex-test: chunks N, refused
    // joins M, joins at frames A B ...".
    const QRegularExpressionMatch said =
        QRegularExpression("mirvex-test: chunks (\\d+), refused joins (\\d+), joins at frames([ \\d]*)\\n")
            .match(QString::fromLatin1(r.err));
    QVERIFY2(said.hasMatch(), r.err.constData());
    const int chunks = said.captured(1).toInt();
    const QStringList joins = said.captured(3).split(' ', Qt::SkipEmptyParts);
    QCOMPARE(joins.size(), chunks - 1);
    QCOMPARE(chunks > 1, split);
    QCOMPARE(said.captured(2).toInt(), refuse ? chunks - 1 : 0);
    QCOMPARE(MessageLines(r.err).filter(QRegularExpression("^mirvex: ")), QStringList());

    QByteArray errors;
    const QVector<float> a = DecodeFloat(one, &errors);
    QCOMPARE(errors, QByteArray());
    const QVector<float> b = DecodeFloat(two, &errors);
    QCOMPARE(errors, QByteArray());
    QVERIFY(a.size() > outRate / 2 * channels);
    QCOMPARE(b.size(), a.size());
    // Same frames, same padding: the same bytes at a constant bit rate.
    QCOMPARE(QFileInfo(two).size(), QFileInfo(one).size());
    QCOMPARE(Probe(two)["streams"].toArray().at(0).toObject()["sample_rate"].toString().toInt(), outRate);
    if (pipe)
        return; // the input is gone; the file rows compare with the AAC
    const QVector<float> reference = DecodeFloat(in); // the AAC, as FFmpeg decodes it

    // FAAD2 starts a frame later than FFmpeg's AAC decoder: line the AAC up
    // with the one-core MP3 over its loudest stretch.
    const qsizetype n = a.size() / channels, m = reference.size() / channels;
    constexpr qsizetype kStretch = 8192, kSearch = 3072;
    qsizetype loudest = kSearch;
    double most = -1;
    for (qsizetype at = kSearch; at + kStretch + kSearch < qMin(n, m); at += kStretch) {
        double e = 0;
        for (qsizetype i = at * channels; i < (at + kStretch) * channels; ++i)
            e += double(a[i]) * a[i];
        if (e > most)
            most = e, loudest = at;
    }
    qsizetype shift = 0;
    double best = -1;
    for (qsizetype d = -kSearch; d <= kSearch; ++d) {
        double e = 0;
        for (qsizetype i = loudest; i < loudest + kStretch; ++i)
            for (int c = 0; c < channels; ++c) {
                const double x = a[i * channels + c] - reference[(i + d) * channels + c];
                e += x * x;
            }
        if (best < 0 || e < best)
            best = e, shift = d;
    }
    // Error energy of an MP3 against the AAC over sample times [from, to).
    const auto error = [&](const QVector<float> &x, qsizetype from, qsizetype to) {
        from = qMax(from, qMax<qsizetype>(0, -shift));
        to = qMin(to, qMin(n, m - shift));
        double e = 0;
        for (qsizetype i = from * channels; i < to * channels; ++i) {
            const double d = x[i] - reference[i + shift * channels];
            e += d * d;
        }
        return e;
    };
    double signal = 0;
    for (qsizetype i = qMax<qsizetype>(0, -shift) * channels; i < qMin(n, m - shift) * channels; ++i)
        signal += double(reference[i + shift * channels]) * reference[i + shift * channels];
    const double snrOne = 10 * std::log10(signal / error(a, 0, n));
    const double snrTwo = 10 * std::log10(signal / error(b, 0, n));
    QVERIFY2(snrOne > 10, qPrintable(QString("one core: %1 dB; the AAC not lined up?").arg(snrOne)));
    QVERIFY2(snrTwo >= snrOne - 0.1,
             qPrintable(QString("split %1 dB, one core %2 dB").arg(snrTwo).arg(snrOne)));

    // Windows of 50 ms before, across and after each join; a floor at
    // -100 dBFS keeps silence from counting as worse.
    const qsizetype window = outRate / 20;
    for (int k = 1; k < chunks; ++k) {
        const qsizetype join = joins.at(k - 1).toLongLong() * kFrame;
        // Each chunk starts at a multiple of 49 frames and runs at least 4
        // of them before it takes over.
        QVERIFY(join >= qsizetype(k * kChunkFrames + 4) * kFrame);
        for (const qsizetype from : {join - window, join - window / 2, join}) {
            const double e1 = error(a, from, from + window), e2 = error(b, from, from + window);
            const double floor = 1e-10 * double(window * channels);
            QVERIFY2(e2 <= 2 * e1 + floor,
                     qPrintable(QString("join %1, window at %2: %3 dB worse")
                                    .arg(k)
                                    .arg(from)
                                    .arg(10 * std::log10((e2 + floor) / (e1 + floor)))));
        }
    }
}

// The samples LAME gets, decoded on the workers from a lead-in, against one
// decoder's on one thread: the test build prints a digest of them. The
// streams are made without noise substitution (-aac_pns 0), whose noise
// comes from FAAD2's random generator and so differs after a lead-in.
void TestDecoder::parallelDecodeMatchesOne_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("then"); // a second stream joined on at this rate; empty: none
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<int>("threads"); // that decode, with 8 workers
    const QString noise = "anoisesrc=color=pink:amplitude=0.4:seed=3:d=12";
    const QString music = "aevalsrc=0.3*sin(2*PI*(220+20*floor(t/2))*t)+0.1*sin(2*PI*3000*t):d=12";
    QTest::newRow("stereo, 44.1 kHz") << noise << 44100 << 2 << "" << false << 8;
    QTest::newRow("mono, 44.1 kHz") << music << 44100 << 1 << "" << false << 8;
    QTest::newRow("stereo, 48 kHz") << music << 48000 << 2 << "" << false << 8;
    QTest::newRow("mono, 48 kHz") << noise << 48000 << 1 << "" << false << 8;
    QTest::newRow("stereo, 44.1 kHz, through a pipe") << noise << 44100 << 2 << "" << true << 8;
    // The new set-up midway: this thread decodes on, and the encoder after
    // the change resamples, as with one decoder.
    QTest::newRow("rate changes midway, through a pipe") << noise << 44100 << 2 << "32000" << true << 8;
    QTest::newRow("same set-up joined on") << music << 44100 << 2 << "44100" << false << 8;
    // Frames FAAD2 rejects become silence, on the workers as on one thread;
    // one is the first a chunk's decoder decodes: the second chunk starts at
    // MP3 frame 49, in the 55th AAC frame after the first at 44.1 kHz, in the
    // 27th at 22.05 kHz (576 samples a frame).
    QTest::newRow("damaged frames") << music << 44100 << 2 << "damaged" << false << 8;
    QTest::newRow("damaged frames, 22.05 kHz, through a pipe")
        << noise << 22050 << 1 << "damaged" << true << 8;
    // A config that names SBR (as in aacSplitJoins): SBR keeps state a
    // lead-in does not rebuild, so one decoder decodes it.
    QTest::newRow("sbr signalled: one thread decodes") << noise << 22050 << 2 << "sbr" << false << 1;
}

void TestDecoder::parallelDecodeMatchesOne()
{
    QFETCH(QString, source);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, then);
    QFETCH(bool, pipe);
    QFETCH(int, threads);

    const QString dir = NewFolder("decode");
    const QString in = dir + "/in.flv";
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", source, "-ar", QString::number(rate), "-ac",
                       QString::number(channels), "-c:a", "aac", "-aac_pns", "0", "-b:a", "128k", in}));
    if (then == "sbr") {
        QList<QByteArray> tags = AudioTags(ReadAll(in));
        QVERIFY(tags.size() > 100 && tags.at(0).at(1) == 0);
        tags[0] = QByteArray("\xAF\x00\x2B\x92\x08\x00", 6);
        Flv flv(true, false);
        for (int i = 0; i < tags.size(); ++i)
            flv.Tag(8, static_cast<quint32>(i * 2048 * 1000 / 44100), tags.at(i));
        QVERIFY(WriteFile(in, flv.bytes));
    } else if (then == "damaged") {
        // A raw frame of one END element: no channel, so FAAD2 refuses it.
        QList<QByteArray> tags = AudioTags(ReadAll(in));
        QVERIFY(tags.size() > 250);
        for (const int k : {27, 55, 101, 102, 201})
            tags[k] = QByteArray("\xAF\x01\xE0", 3);
        Flv flv(true, false);
        for (int i = 0; i < tags.size(); ++i)
            flv.Tag(8, static_cast<quint32>(i * 23), tags.at(i));
        QVERIFY(WriteFile(in, flv.bytes));
    } else if (!then.isEmpty()) {
        const QString second = dir + "/second.flv";
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=600:d=4", "-ar", then, "-ac",
                           QString::number(channels), "-c:a", "aac", "-aac_pns", "0", second}));
        QList<QByteArray> tags = AudioTags(ReadAll(in)) + AudioTags(ReadAll(second));
        Flv flv(true, false);
        for (int i = 0; i < tags.size(); ++i)
            flv.Tag(8, static_cast<quint32>(i * 23), tags.at(i));
        QVERIFY(WriteFile(in, flv.bytes));
    }
    static const QRegularExpression said(
        "mirvex-test: decoded on (\\d+) threads, (\\d+) samples, digest ([0-9a-f]{16})\\n");
    QStringList digests;
    for (const int workers : {1, 8}) {
        const QString out = dir + QString("/out%1.mp3").arg(workers);
        const RunResult r = RunTesting(in, out, {{"MIRVEX_THREADS", QString::number(workers)}}, pipe);
        QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
        const QRegularExpressionMatch m = said.match(QString::fromLatin1(r.err));
        QVERIFY2(m.hasMatch(), r.err.constData());
        QCOMPARE(m.captured(1).toInt(), workers == 1 ? 1 : threads);
        if (then == "damaged")
            QVERIFY2(r.err.contains("is damaged"), r.err.constData());
        // 12 s at least, of every channel (SBR: at twice the rate)
        QVERIFY2(m.captured(2).toLongLong() >= 12LL * rate * channels, qPrintable(m.captured(2)));
        digests << m.captured(2) + " " + m.captured(3);
    }
    QCOMPARE(digests.at(1), digests.at(0));
}

// For any number of workers from 2 the chunks lie in the same places and
// every chunk is decoded and encoded the same way: the same bytes.
void TestDecoder::sameBytesForAnyWorkerCount_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("chunkFrames"); // MIRVEX_TEST_CHUNK_FRAMES; empty: the program's own
    // The duration the file states, 0: as ffmpeg wrote it. Chunks near the
    // stated end are shorter; a wrong one must change no byte between runs.
    QTest::addColumn<double>("statedSeconds");
    QTest::newRow("short chunks") << false << "49" << 0.0;
    QTest::newRow("short chunks, through a pipe") << true << "49" << 0.0;
    QTest::newRow("the program's chunks") << false << "" << 0.0;
    QTest::newRow("the program's chunks, a stated length too short") << false << "" << 6.0;
    QTest::newRow("the program's chunks, a stated length too short, pipe") << true << "" << 6.0;
}

void TestDecoder::sameBytesForAnyWorkerCount()
{
    QFETCH(bool, pipe);
    QFETCH(QString, chunkFrames);
    QFETCH(double, statedSeconds);
    const QString dir = NewFolder("workers");
    const QString in = dir + "/in.flv";
    // With noise substitution, as ffmpeg's encoder makes it by default.
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:seed=5:d=15", "-f", "lavfi",
                       "-i", "sine=frequency=500:d=15", "-filter_complex", "[0:a][1:a]amix=inputs=2[a]",
                       "-map", "[a]", "-ac", "2", "-c:a", "aac", "-b:a", "128k", in}));
    if (statedSeconds > 0) {
        // The metadata's "duration" is an AMF number: a marker 0, then a
        // big-endian double.
        QByteArray flv = ReadAll(in);
        const QByteArray key = QByteArray("\x00\x08", 2) + "duration" + QByteArray(1, '\0');
        const qsizetype at = flv.indexOf(key);
        QVERIFY(at > 0);
        quint64 bits;
        std::memcpy(&bits, &statedSeconds, sizeof bits);
        for (int i = 0; i < 8; ++i)
            flv[at + key.size() + i] = char(bits >> (56 - 8 * i) & 0xFF);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(flv) == flv.size());
    }
    QByteArray first;
    for (const int workers : {2, 3, 8}) {
        // The same name each time: the title in the MP3's tag comes from it.
        const QString folder = dir + QString("/w%1").arg(workers);
        QVERIFY(QDir().mkpath(folder));
        QMap<QString, QString> env{{"MIRVEX_THREADS", QString::number(workers)}};
        if (!chunkFrames.isEmpty())
            env.insert("MIRVEX_TEST_CHUNK_FRAMES", chunkFrames);
        const RunResult r = RunTesting(in, folder + "/out.mp3", env, pipe);
        QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
        const QRegularExpressionMatch m = QRegularExpression("mirvex-test: chunks (\\d+), refused joins 0")
                                              .match(QString::fromLatin1(r.err));
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() > 2, r.err.constData());
        QVERIFY2(r.err.contains(QString("decoded on %1 threads").arg(workers).toLatin1()), r.err.constData());
        if (statedSeconds > 0) // the program took the stated length
            QVERIFY2(r.err.contains("Duration: 00:00:06.00"), r.err.constData());
        const QByteArray bytes = ReadAll(folder + "/out.mp3");
        QVERIFY(bytes.size() > 100000);
        if (first.isEmpty())
            first = bytes;
        else
            QVERIFY2(bytes == first, qPrintable(QString("%1 workers differ from 2").arg(workers)));
    }
}

void TestDecoder::converterBesideDecoder_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("withConverter"); // the converter copied along
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("mp3 copy needs nothing else") << "mp3" << false << true;
    QTest::newRow("aac needs nothing else") << "aac" << false << true;
    QTest::newRow("pcm, converter beside it") << "pcm" << true << true;
    // The build folder, which holds a converter, is on PATH in each of the rows. Here the
    // converter is missing beside the decoder, and the run has to fail rather than take that one.
    QTest::newRow("pcm, converter only on PATH") << "pcm" << false << false;
}

void TestDecoder::converterBesideDecoder()
{
    QFETCH(QString, input);
    QFETCH(bool, withConverter);
    QFETCH(bool, succeeds);
    // A copy of the decoder in a folder of its own, reached through a
    // symbolic link elsewhere, with the build folder on PATH.
    const QString dir = NewFolder("beside");
    QVERIFY(QDir().mkpath(dir + "/app") && QDir().mkpath(dir + "/out") && QDir().mkpath(dir + "/link"));
    QVERIFY(QFile::copy(decoder_, dir + "/app/mirvex.dll"));
    if (withConverter)
        QVERIFY(QFile::copy(QFileInfo(decoder_).dir().filePath(WAVELARK_CONVERTER_FILE),
                            dir + "/app/" WAVELARK_CONVERTER_FILE));
    // The link lies in a folder without a converter. The PCM row can succeed only if the decoder
    // looks beside the file that the link leads to, not beside the link.
    QVERIFY(QFile::link(dir + "/app/mirvex.dll", dir + "/link/mirvex.dll"));
    const QByteArray path = qgetenv("PATH");
    // Changes the test's own environment, which the child inherits. It is put back directly after
    // the run and before the checks, because a failed check returns at once and would leave later
    // tests with the changed PATH.
    qputenv("PATH", QFile::encodeName(QFileInfo(decoder_).absolutePath()) + ":" + path);
    const QString out = dir + "/out/song.mp3";
    const QString in = input == "mp3" ? mp3Flv_ : input == "aac" ? aacFlv_ : pcmFlv_;
    const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", out}, {}, {}, dir + "/link/mirvex.dll");
    qputenv("PATH", path);
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    if (succeeds) {
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(Probe(out)["format"].toObject()["format_name"].toString(), QString("mp3"));
    } else {
        // Code 2 is what a wrong command line gives, as usageErrors shows. Excluding it makes sure
        // that the run failed at its work and not over its arguments.
        QVERIFY(r.code != 0 && r.code != 2);
        QCOMPARE(MessageLines(r.err).size(), 1);
        QCOMPARE(Entries(dir + "/out"), QStringList());
    }
}

void TestDecoder::tagHoldsOnlyTitle_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    // The ending goes first, then a number in parentheses at the very end: "My Song(2).mp3"
    // becomes "My Song(2)" and then "My Song". The later rows mark the limits of this: one step
    // for each part, and digits only.
    QTest::newRow("numbered") << "My Song(2).mp3"
                              << "My Song";
    QTest::newRow("plain") << "clip.mp3"
                           << "clip";
    QTest::newRow("only the last ending") << "a.b.mp3"
                                          << "a.b";
    QTest::newRow("words in parentheses stay") << "Take (live).mp3"
                                               << "Take (live)";
    QTest::newRow("only the trailing number") << "Track 10(12).mp3"
                                              << "Track 10";
    QTest::newRow("non-ascii") << QString::fromUtf8("Grüße 日本(3).mp3") << QString::fromUtf8("Grüße 日本");
}

void TestDecoder::tagHoldsOnlyTitle()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    const QString out = NewFolder("tag") + "/" + fileName;
    // Both ways: stream copy and encoding.
    for (const QString &input : {mp3Flv_, aacFlv_}) {
        // Both inputs write to the same name, so the second run replaces the first one's file;
        // without -y it would be refused.
        const RunResult r = Run({"-i", input, "-y", "-acodec", "copy", out});
        QVERIFY2(r.finished && r.code == 0, r.err.constData());
        const QByteArray head = ReadAll(out).left(4);
        QCOMPARE(head, QByteArray("ID3\x03", 4)); // ID3v2.3
        const QJsonObject tags = Probe(out)["format"].toObject()["tags"].toObject();
        // The MP3 fixture has a title and an artist of its own, so a single key with the expected
        // text shows that the source's tags are gone.
        QCOMPARE(tags.keys(), QStringList{"title"});
        QCOMPARE(tags["title"].toString(), title);
    }
}

void TestDecoder::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("input"); // fixture kind
    QTest::addColumn<QString>("output"); // kind of output place
    QTest::addColumn<bool>("existing"); // a file already at OUTPUT (run with -y)
    QTest::addColumn<QString>("reason"); // what the one message must say

    QTest::newRow("zero-length input") << "empty"
                                       << "folder" << false << "cannot read input";
    QTest::newRow("random bytes") << "random"
                                  << "folder" << true << "cannot read input";
    QTest::newRow("missing input") << "missing"
                                   << "folder" << true << "No such file or directory";
    QTest::newRow("output folder missing") << "aac"
                                           << "missing folder" << false << "cannot use output folder";
    QTest::newRow("output folder is a file") << "aac"
                                             << "file as folder" << false << "Not a directory";
    QTest::newRow("output folder read-only")
        << "aac"
        << "read-only folder" << false << "cannot create a file in output folder";
    QTest::newRow("write error midway") << "aac"
                                        << "size limit" << true << "cannot write output";
    QTest::newRow("write error midway, converter") << "pcm"
                                                   << "size limit" << true << "cannot write output";
    QTest::newRow("three frames of audio, converter") << "tiny wav"
                                                      << "folder" << false << "too little audio";
    QTest::newRow("output is a folder") << "aac"
                                        << "folder at output" << false << "is a folder";
}

void TestDecoder::failuresLeaveNothing()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, existing);
    QFETCH(QString, reason);

    const QString dir = NewFolder("fail");
    QString in;
    if (input == "empty") {
        in = dir + "/in/empty.flv";
        QVERIFY(QDir().mkpath(dir + "/in") && WriteFile(in, {}));
    } else if (input == "random") {
        in = dir + "/in/random.flv";
        // Numbers from a fixed start value, so the file is the same in each run and a failure can
        // be repeated. The top byte of each number is used because the low bits of such a
        // generator repeat after a short cycle.
        QByteArray bytes(64 * 1024, '\0');
        quint32 x = 12345;
        for (char &c : bytes)
            c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
        QVERIFY(QDir().mkpath(dir + "/in") && WriteFile(in, bytes));
    } else if (input == "missing") {
        in = dir + "/in/missing.flv";
    } else if (input == "tiny wav") {
        in = MakeFixture("tiny.wav",
                         {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-af", "atrim=end_sample=3000"});
    } else {
        in = input == "pcm" ? pcmFlv_ : aacFlv_;
    }

    QString outDir = dir + "/out";
    QVERIFY(QDir().mkpath(outDir));
    std::function<void()> childSetup;
    if (output == "missing folder") {
        outDir = dir + "/out/not-there";
    } else if (output == "file as folder") {
        QVERIFY(WriteFile(dir + "/out/plain", "x"));
        outDir = dir + "/out/plain";
    } else if (output == "read-only folder") {
        // Permissions do not bind root, so the row would fail for a reason that has nothing to do
        // with the decoder.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        // Reading and entering stay allowed, so the folder can be opened and the failure comes
        // when the file is created.
        QVERIFY(QFile::setPermissions(outDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (output == "size limit") {
        // Files may not grow past 16 KiB: the encoder's output will.
        childSetup = [] {
            // Three seconds at 192 kbit/s are about 72 KB, well over the limit, so the write fails
            // midway. Passing the limit raises SIGXFSZ, whose default action ends the process; the
            // check for NormalExit below therefore demands that the decoder reports the error
            // itself.
            const rlimit limit{16 * 1024, 16 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    } else if (output == "folder at output") {
        QVERIFY(QDir().mkpath(outDir + "/song.mp3"));
    }
    const QString out = outDir + "/song.mp3";
    const QByteArray before("an older file that must survive");
    if (existing)
        QVERIFY(WriteFile(out, before));
    // Taken after the older file or folder is in place, so comparing with it later shows what the
    // run added or removed and nothing else.
    const QStringList listing = Entries(outDir);

    const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", out}, {}, childSetup);
    // Done before the checks, since a failed one returns at once and the temporary folder could
    // then not be emptied. It has no effect on the rows that did not change the permissions.
    QFile::setPermissions(dir + "/out",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.code != 0 && r.code != 2, r.err.constData());
    const QStringList messages = MessageLines(r.err);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).startsWith("mirvex: "));
    QVERIFY2(messages.at(0).contains(reason), qPrintable(messages.at(0)));
    // Nothing new in the output folder, no temporary file; an old file unchanged.
    QCOMPARE(Entries(outDir), listing);
    // An older file must keep its content, and where there was none no file may appear. The row
    // with a folder at the output is left out, because there the path exists from the start.
    if (existing)
        QCOMPARE(ReadAll(out), before);
    else if (output != "folder at output")
        QVERIFY(!QFileInfo::exists(out));
}

void TestDecoder::readsOnlyItsInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("converter"); // run the converter directly, as the decoder hands over
    QTest::addColumn<QString>("reason");
    // Each input is tried twice: through the decoder, and on the converter started directly, so
    // the converter has to refuse it without the decoder's help.
    for (const bool converter : {false, true}) {
        const char *via = converter ? ", converter" : "";
        QTest::newRow(qPrintable(QString("playlist naming a local server%1").arg(via)))
            << "playlist url" << converter << "(hls) is not taken";
        QTest::newRow(qPrintable(QString("playlist naming a local file%1").arg(via)))
            << "playlist file" << converter << "(hls) is not taken";
        QTest::newRow(qPrintable(QString("concat script naming a local file%1").arg(via)))
            << "concat file" << converter << "cannot read input";
        QTest::newRow(qPrintable(QString("picture claiming 768 MB%1").arg(via)))
            << "huge picture" << converter << "(png_pipe) is not taken";
        QTest::newRow(qPrintable(QString("gzip-compressed flv%1").arg(via)))
            << "gzip" << converter << "cannot read input";
    }
}

// A page's download is whatever the network sent: the decoder reads that one
// file and nothing it names, in bounded memory and time.
void TestDecoder::readsOnlyItsInput()
{
    QFETCH(QString, input);
    QFETCH(bool, converter);
    QFETCH(QString, reason);

    Listener server;
    QVERIFY(server.Port() > 0);
    const QString dir = NewFolder("hostile");
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString secret = MakeFixture("secret.mp3", {"-f", "lavfi", "-i", "sine=frequency=1000:duration=3",
                                                      "-c:a", "libmp3lame", "-b:a", "64k"});
    QVERIFY(!secret.isEmpty());
    QByteArray data;
    if (input == "playlist url")
        data = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\nhttp://127.0.0.1:"
               + QByteArray::number(server.Port()) + "/segment.ts\n#EXT-X-ENDLIST\n";
    else if (input == "playlist file")
        data = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3,\nfile:" + QFile::encodeName(secret)
               + "\n#EXTINF:3,\n" + QFile::encodeName(secret) + "\n#EXT-X-ENDLIST\n";
    else if (input == "concat file")
        data = "ffconcat version 1.0\nfile '" + QFile::encodeName(secret) + "'\n";
    else if (input == "huge picture")
        data = HugePng(16000, 16000);
    else if (input == "gzip")
        data = qCompress(ReadAll(longFlv_), 9).mid(4); // zlib data of an FLV
    const QString in = dir + "/video.flv";
    QVERIFY(WriteFile(in, data));
    const QString out = dir + "/out/song.mp3";

    // An unbounded decoder dies of these limits (or runs out of memory),
    // a bounded one fails with its own reason.
    const std::function<void()> limits = [in = QFile::encodeName(in), converter] {
        const rlimit cpu{2, 3};
        ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // their allocators reserve more
        const rlimit data{128 << 20, 128 << 20};
        ::setrlimit(RLIMIT_DATA, &data);
#endif
        if (converter) {
            const int fd = ::open(in.constData(), O_RDONLY);
            if (fd >= 0 && fd != 3) {
                ::dup2(fd, 3);
                ::close(fd);
            }
        }
    };
    const QStringList args{"-i", in, "-y", "-acodec", "copy", out};
    const RunResult r = converter ? Run(QStringList{"--input-fd", "3"} + args, {}, limits,
                                        QFileInfo(decoder_).dir().filePath(WAVELARK_CONVERTER_FILE))
                                  : Run(args, {}, limits);
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    const QStringList messages = MessageLines(r.err);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains(reason), qPrintable(messages.at(0)));
    QCOMPARE(Entries(dir + "/out"), QStringList());
    QVERIFY(!server.Connected());
}

void TestDecoder::endsWithItsParent()
{
    // The test takes in the decoder when its parent dies, so it can see it end.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString dir = NewFolder("orphan");
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString fifo = dir + "/in.flv";
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // A shell starts the decoder, says its pid and waits; the decoder waits
    // for input that only comes after the shell is gone.
    const QString log = dir + "/decoder.log";
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOG", log);
    shell.setProcessEnvironment(env);
    // "$@" stands for the decoder and its arguments, started in the background with its errors
    // going to the log. $! is its pid. exec turns the shell itself into the sleep, so the process
    // that QProcess kills is the decoder's parent. The log's path travels in the environment,
    // which saves quoting it inside the script.
    shell.start("bash", {"-c", "\"$@\" </dev/null 2>\"$LOG\" & echo $!; exec sleep 60", "bash", decoder_,
                         "-i", fifo, "-y", "-acodec", "copy", dir + "/out/song.mp3"});
    QVERIFY(shell.waitForStarted(10000) && shell.waitForReadyRead(10000));
    const pid_t pid = static_cast<pid_t>(shell.readLine().trimmed().toLongLong());
    QVERIFY(pid > 0);
    FifoWriter writer;
    QVERIFY(writer.Open(fifo));
    const QByteArray flv = ReadAll(longAacFlv_);
    QVERIFY(writer.Write(flv.left(flv.size() / 2)));
    // The temporary file shows that the decoder has got past its start and is at work. Killing the
    // parent earlier would test the case that parentGoneBeforeStart covers.
    QTRY_COMPARE_WITH_TIMEOUT(Entries(dir + "/out").filter(".part").size(), 1, 10000);

    shell.kill(); // SIGKILL: nothing of the shell's own runs
    QVERIFY(shell.waitForFinished(10000));
    // Ended: reaped already, or a zombie of ours.
    const auto ended = [pid] {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        // The state letter follows the command name in parentheses, so ") Z " means a zombie. A
        // file that cannot be opened means that the process is gone altogether.
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    };
    // No more input comes, yet the fifo stays open for writing. The decoder can therefore not end
    // because its input did; it has to notice that its parent is gone.
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
    ::waitpid(pid, nullptr, WNOHANG);
    QVERIFY2(ReadAll(log).contains("stopped (SIGTERM), nothing written"), ReadAll(log).constData());
    // The rest of the input finds nobody; nothing is left in the folder.
    writer.Write(flv.mid(flv.size() / 2), 100);
    writer.Close();
    QCOMPARE(Entries(dir + "/out"), QStringList());
    QFile::remove(fifo);
}

void TestDecoder::parentGoneBeforeStart()
{
    // The test takes in the decoder once its starter has gone.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString dir = NewFolder("late");
    QVERIFY(QDir().mkpath(dir + "/out"));
    // The starter names itself and is gone before the decoder's main runs (a
    // start delay stands in for a slow exec): getppid() then names the test.
    QProcess starter;
    // $$ is the shell's own pid and is passed on under the name the decoder knows. The part in the
    // background waits half a second before it becomes the decoder, by which time the shell has
    // printed the pid and ended. Its output is redirected so that it does not hold the pipe that
    // the pid is read from.
    starter.start("sh", {"-c",
                         "export " WAVELARK_DECODER_PARENT_ENV "=$$; (sleep 0.5; exec \"$@\") </dev/null "
                         ">/dev/null 2>&1 & echo $!",
                         "sh", decoder_, "-i", mp3Flv_, "-y", "-acodec", "copy", dir + "/out/song.mp3"});
    QVERIFY(starter.waitForStarted(10000) && starter.waitForFinished(10000));
    const pid_t pid = static_cast<pid_t>(starter.readAllStandardOutput().trimmed().toLongLong());
    QVERIFY(pid > 0);
    int status = 0;
    // waitpid succeeds only for a child of the caller, so this also shows that the orphan has been
    // handed to the test. Polling with WNOHANG keeps a decoder that does not end from blocking the
    // test.
    QVERIFY(QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    // It ended as a stopped run and committed nothing nobody would record.
    QVERIFY(!(WIFEXITED(status) && WEXITSTATUS(status) == 0));
    QCOMPARE(Entries(dir + "/out"), QStringList());
}

void TestDecoder::unusualInputs_data()
{
    QTest::addColumn<QString>("input");
    // -1: the run fails and leaves nothing; 0: a readable MP3; n > 0: an MP3
    // of exactly the first n source frames, unchanged, less the one `lost`.
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("sig"); // sent once the decoder has written audio; SIGKILL before it could
    // Rows with -1 expect a failure with one message. The MP3 has to be refused as a whole here,
    // not written with the half frame in it.
    QTest::newRow("cut inside the first mp3 frame") << "cut in first frame" << -1 << -1 << 0;
    QTest::newRow("one whole frame, then cut") << "cut in second frame" << -1 << -1 << 0;
    QTest::newRow("mp3 tags hold other data") << "not mp3" << -1 << -1 << 0;
    QTest::newRow("flv without audio") << "no audio" << -1 << -1 << 0;
    QTest::newRow("later frame cut short") << "cut in frame 9" << 8 << -1 << 0;
    QTest::newRow("six whole frames: too few for an MP3") << "cut in frame 7" << -1 << -1 << 0;
    QTest::newRow("samples far past full scale") << "nan wav" << 0 << -1 << 0;
    QTest::newRow("SIGSEGV midway") << "long" << -1 << -1 << int(SIGSEGV);
    QTest::newRow("SIGABRT midway") << "long" << -1 << -1 << int(SIGABRT);
    QTest::newRow("input stalls in its header, SIGKILL") << "stall" << -1 << -1 << int(SIGKILL);
    QTest::newRow("video and script tags between audio tags") << "interleaved" << 40 << -1 << 0;
    QTest::newRow("zero-size audio tag") << "zero-size tag" << 40 << -1 << 0;
    // Ten frames in tags of their own and the two whole ones in the oversized tag make 12; the
    // third one in it is cut and left out.
    QTest::newRow("audio tag size past the end of the file") << "size past end" << 12 << -1 << 0;
    QTest::newRow("mp3 frames split across tags") << "split" << 70 << -1 << 0;
    QTest::newRow("mono 22 kHz") << "mono" << 60 << -1 << 0;
    QTest::newRow("audio only") << "audio only" << 40 << -1 << 0;
    QTest::newRow("tag header damaged") << "bad tag type" << 40 << 20 << 0;
}

void TestDecoder::unusualInputs()
{
    QFETCH(QString, input);
    QFETCH(int, frames);
    QFETCH(int, lost);
    QFETCH(int, sig);

    const QString dir = NewFolder("unusual");
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString out = dir + "/out/song.mp3";
    QString in = dir + "/in.flv";
    const QList<QByteArray> &source = input == "mono" ? mono_ : stereo_;
    QByteArray data;
    if (input == "cut in first frame" || input == "cut in second frame") {
        Flv flv;
        // Both frames share one tag. To end in the first, the cut takes off the 4 trailing bytes,
        // the whole second frame and half of the first; to end in the second, the trailing bytes
        // and half of the second.
        flv.Metadata(2.0).Audio(0, stereo_.at(0) + stereo_.at(1));
        // The file ends half-way through the first or the second frame.
        data =
            flv.bytes.left(flv.bytes.size() - 4
                           - (input == "cut in first frame" ? stereo_.at(1).size() + stereo_.at(0).size() / 2
                                                            : stereo_.at(1).size() / 2));
    } else if (input == "not mp3") {
        Flv flv;
        // The sentence has 26 letters and is repeated 16 times, which makes 416 bytes, about the
        // size of a frame at 128 kbit/s. Sizes and stamps look right, and the content alone gives
        // the tags away.
        for (int i = 0; i < 40; ++i)
            flv.Audio(26 * i, QByteArray("this is not audio at all; ").repeated(16));
        data = flv.bytes;
    } else if (input == "no audio") {
        Flv flv(false, true);
        for (int i = 0; i < 20; ++i)
            flv.Video(100 * i);
        data = flv.bytes;
    } else if (input.startsWith("cut in frame ")) {
        const int cutFrame = input.section(' ', -1).toInt(); // counted from 1
        Flv flv;
        // Two tags more than needed are written, and then the file is cut, so that the cut falls
        // where a longer file was broken off.
        for (int i = 0; i < cutFrame + 2; ++i)
            flv.Audio(26 * i, stereo_.at(i));
        const QByteArray whole = flv.bytes;
        // Each audio tag is 11 + 1 + frame + 4 bytes.
        qsizetype cut = 13;
        for (int i = 0; i < cutFrame - 1; ++i)
            cut += 16 + stereo_.at(i).size();
        // `cut` is the start of the tag with the broken frame; 12 more bytes pass its header and
        // sound byte. For frame 9 this leaves eight whole tags and half of the ninth frame.
        data = whole.left(cut + 12 + stereo_.at(cutFrame - 1).size() / 2);
    } else if (input == "interleaved" || input == "zero-size tag" || input == "audio only" || input == "mono"
               || input == "bad tag type") {
        Flv flv(true, input != "audio only");
        // States a length that fits the frames: 40 of them at 26 ms are 1.04 s.
        flv.Metadata(frames * 0.026);
        for (int i = 0; i < frames; ++i) {
            if (input == "interleaved" && i % 3 == 0)
                flv.Video(26 * i);
            if (input == "interleaved" && i == 20)
                flv.Tag(18, 26 * i, QByteArray("\x02\x00\x0AonCuePoint\x05", 14));
            // Empty audio tags come before frames 5, 15, 25 and 35. They lack even the sound byte,
            // and the frames around them have to come through untouched.
            if (input == "zero-size tag" && i % 10 == 5)
                flv.Tag(8, 26 * i, {});
            if (input == "bad tag type" && i == lost) {
                // Remembers where the tag is about to begin, so that its type byte can be
                // overwritten once it is there. Size and length stay right, which lets a reader
                // find the next tag; just this one frame is lost.
                const qsizetype at = flv.bytes.size();
                flv.Audio(26 * i, source.at(i));
                flv.bytes[at] = 0x33; // no tag type at all
                continue;
            }
            flv.Audio(26 * i, source.at(i), input == "mono" ? Flv::kMp3Mono22k : Flv::kMp3Stereo44k);
        }
        data = flv.bytes;
    } else if (input == "size past end") {
        Flv flv;
        for (int i = 0; i < 10; ++i)
            flv.Audio(26 * i, stereo_.at(i));
        // The last tag claims 16 MB and holds two frames and a half.
        flv.Audio(260, stereo_.at(10) + stereo_.at(11) + stereo_.at(12).left(100));
        // Counts back from the end to the start of the last tag: 4 trailing bytes, 12 of header
        // and sound byte, then the two whole frames and the 100 bytes.
        const qsizetype at = flv.bytes.size() - 4 - 12 - stereo_.at(10).size() - stereo_.at(11).size() - 100;
        flv.bytes[at + 1] = flv.bytes[at + 2] = flv.bytes[at + 3] = '\xFF';
        // The trailing size is cut off as well, so the data simply stop, as in a file whose
        // download broke off.
        data = flv.bytes.left(flv.bytes.size() - 4);
    } else if (input == "split") {
        // Tags of 100 to 700 bytes, cut anywhere in the frames.
        QByteArray stream;
        for (int i = 0; i < frames; ++i)
            stream += stereo_.at(i);
        Flv flv;
        // The lengths run 100, 341, 582, 223 and so on, between 100 and 699. The step for `at`
        // uses n before it is raised, so it equals the length just written and no byte is skipped
        // or repeated.
        for (qsizetype at = 0, n = 0; at < stream.size(); at += 100 + (n * 241) % 600, ++n)
            flv.Audio(static_cast<quint32>(n * 10), stream.mid(at, 100 + (n * 241) % 600));
        data = flv.bytes;
    } else if (input == "nan wav") {
        // 32-bit float samples: NaN, infinities and huge values among a tone.
        in = dir + "/in.wav";
        QByteArray samples;
        for (int i = 0; i < 22050; ++i) {
            // Six values in turn, one of them a tone, over 22,050 samples or one second. NaN and
            // infinities have no place on the encoder's scale, so the decoder has to bring them
            // into range.
            const float values[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, std::sin(i / 10.0f)};
            const float v = values[i % 6];
            samples.append(reinterpret_cast<const char *>(&v), 4);
        }
        const auto le = [](quint32 v, int n) {
            QByteArray b;
            for (int i = 0; i < n; ++i)
                b += static_cast<char>(v >> (8 * i) & 0xFF);
            return b;
        };
        // A WAV header of 44 bytes: the first size counts what follows it, 36 plus the samples.
        // Format 3 is float, with one channel, 22,050 samples and 88,200 bytes a second, 4 bytes a
        // sample and 32 bits.
        data = "RIFF" + le(36 + samples.size(), 4) + "WAVEfmt " + le(16, 4) + le(3, 2) + le(1, 2)
               + le(22050, 4) + le(22050 * 4, 4) + le(4, 2) + le(32, 2) + "data" + le(samples.size(), 4)
               + samples;
    } else if (input == "long") {
        data = ReadAll(longFlv_);
    } else if (input == "stall") {
        data = Flv().bytes;
    }

    RunResult r;
    if (sig == 0) {
        QVERIFY(WriteFile(in, data));
        r = Run({"-i", in, "-y", "-acodec", "copy", out});
    } else {
        QProcess p;
        FifoWriter writer;
        QVERIFY(writer.Start(p, decoder_, in, out));
        // SIGKILL cannot be caught, so nothing could be tidied up after it. The row therefore
        // sends it while the decoder has made nothing yet, and the empty folder checked below is
        // still a fair demand.
        if (sig == SIGKILL) {
            // The header arrives, then nothing more: the decoder waits in
            // the input before it has made anything.
            QVERIFY(writer.Write(data));
            QVERIFY(!p.waitForFinished(500));
        } else {
            QVERIFY2(FeedUntilProgress(p, writer, data, r.err) > 0, "no progress before half the input");
            // Makes sure that there is something to leave behind at the moment of the signal;
            // otherwise the empty folder afterwards would prove nothing.
            QCOMPARE(Entries(dir + "/out").filter(".part").size(), 1);
        }
        QCOMPARE(::kill(static_cast<pid_t>(p.processId()), sig), 0);
        Collect(p, r, 10000);
        writer.Close();
        QVERIFY(r.finished);
        QCOMPARE(r.status, QProcess::CrashExit);
        // After a crash exit QProcess gives the signal's number as the exit code. It has to be the
        // signal that was sent, so a handler must not turn it into an ordinary exit or another
        // signal.
        QCOMPARE(r.code, sig);
    }

    if (frames < 0) {
        QVERIFY(r.finished);
        // The message is asked for only when the run ended by itself. After a signal the state
        // alone counts: the folder has to be empty, temporary file included.
        if (sig == 0) {
            QCOMPARE(r.status, QProcess::NormalExit);
            QVERIFY2(r.code != 0 && r.code != 2, r.err.constData());
            QCOMPARE(MessageLines(r.err).size(), 1);
        }
        QCOMPARE(Entries(dir + "/out"), QStringList());
        return;
    }
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    QCOMPARE(Entries(dir + "/out"), QStringList{"song.mp3"});
    QCOMPARE(Probe(out)["format"].toObject()["format_name"].toString(), QString("mp3"));
    // Readable from start to end: decoding it reports no error.
    QProcess check;
    // Run directly and not through Tool, because Tool gives back standard output and would drop
    // warnings from a run that succeeded.
    check.start(ffmpeg_, {"-nostdin", "-v", "error", "-i", out, "-f", "null", "-"});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    QCOMPARE(check.readAllStandardError(), QByteArray());
    if (frames == 0) {
        // The odd samples came from a file of one second, so about that much has to be there. Its
        // bytes are not predicted, since it was encoded.
        QVERIFY(DecodedSeconds(out) > 0.4);
    } else {
        // The source frames in order, without the one whose tag was damaged. Comparing whole
        // frames also shows that those split across tags were put together again.
        QByteArray expected;
        for (int i = 0; i < frames; ++i)
            if (i != lost)
                expected += source.at(i);
        QCOMPARE(RawFrames(out), expected);
    }
}

void TestDecoder::keepsExistingOutputWithoutY_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("meanwhile"); // the file appears while the decoder runs
    QTest::newRow("no -y") << QStringList() << false;
    QTest::newRow("-n") << QStringList{"-n"} << false;
    // The order of the flags does not settle it: -n stands first here and still has to win over
    // the -y behind it.
    QTest::newRow("-n wins over -y") << QStringList{"-n", "-y"} << false;
    QTest::newRow("-n, file appears during the run") << QStringList{"-n"} << true;
}

void TestDecoder::keepsExistingOutputWithoutY()
{
    QFETCH(QStringList, flags);
    QFETCH(bool, meanwhile);
    const QString dir = NewFolder("keep");
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString out = dir + "/out/song.mp3";
    const QByteArray before("an older file that must survive");
    RunResult r;
    if (!meanwhile) {
        QVERIFY(WriteFile(out, before));
        r = Run(QStringList{"-i", mp3Flv_} + flags + QStringList{"-acodec", "copy", out});
    } else {
        // Another program takes the name after the decoder has checked it.
        QProcess p;
        FifoWriter writer;
        // Passes the row's first flag in place of the usual -y, so a row with `meanwhile` needs at
        // least one flag.
        QVERIFY(writer.Start(p, decoder_, dir + "/in.flv", out, flags.at(0)));
        const QByteArray data = ReadAll(longFlv_);
        // Progress shows that the decoder has already looked at the output name and found it free.
        // The file created next can therefore be noticed only when the finished MP3 is put in
        // place.
        const qsizetype fed = FeedUntilProgress(p, writer, data, r.err);
        QVERIFY2(fed > 0, "no progress before half the input");
        QVERIFY(WriteFile(out, before));
        QVERIFY(writer.Write(data.mid(fed)));
        writer.Close();
        Collect(p, r, 30000);
    }
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY(r.code != 0);
    // One message in either case, whether the name was taken at the start or at the end.
    QCOMPARE(MessageLines(r.err).size(), 1);
    QCOMPARE(ReadAll(out), before);
    QCOMPARE(Entries(dir + "/out"), QStringList{"song.mp3"});
}

void TestDecoder::stopSignalLeavesNothing_data()
{
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("aac"); // encoding rather than copying
    QTest::newRow("SIGTERM") << int(SIGTERM) << false << false;
    QTest::newRow("SIGTERM, older output") << int(SIGTERM) << true << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false << false;
    QTest::newRow("SIGTERM while encoding aac") << int(SIGTERM) << false << true;
}

void TestDecoder::stopSignalLeavesNothing()
{
    QFETCH(int, sig);
    QFETCH(bool, existing);
    QFETCH(bool, aac);
    const QString dir = NewFolder("signal");
    QVERIFY(QDir().mkpath(dir + "/out"));
    const QString out = dir + "/out/song.mp3";
    const QByteArray before("an older file that must survive");
    if (existing)
        QVERIFY(WriteFile(out, before));

    QProcess p;
    FifoWriter writer;
    QVERIFY(writer.Start(p, decoder_, dir + "/in.flv", out));
    // Feed the input slowly until the decoder has written audio, then stop it
    // while it waits for more.
    QByteArray err;
    // Text read while feeding is kept in `err` and joined with the rest below, so the count of
    // messages covers the whole run.
    QVERIFY2(FeedUntilProgress(p, writer, ReadAll(aac ? longAacFlv_ : longFlv_), err) > 0,
             "no progress before half the input");
    QCOMPARE(Entries(dir + "/out").filter(".part").size(), 1);
    // The decoder has to be alive and waiting at this point. If it had ended already, the signal
    // would go nowhere and the checks below would judge something else.
    QCOMPARE(p.state(), QProcess::Running);

    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), sig), 0);
    QVERIFY(p.waitForFinished(10000));
    writer.Close();
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit); // handled, not killed
    QVERIFY(p.exitCode() != 0);
    // The progress lines already printed do not count; what is left is the one line saying that
    // the run was stopped.
    QCOMPARE(MessageLines(err).size(), 1);
    if (existing) {
        QCOMPARE(Entries(dir + "/out"), QStringList{"song.mp3"});
        QCOMPARE(ReadAll(out), before);
    } else {
        QCOMPARE(Entries(dir + "/out"), QStringList());
    }
}

void TestDecoder::progressLines()
{
    const QString dir = NewFolder("progress");
    const QString out = dir + "/song.mp3";

    QProcess p;
    FifoWriter writer;
    QVERIFY(writer.Start(p, decoder_, dir + "/in.flv", out));
    // About two seconds of feeding: several progress lines are due.
    const QByteArray data = ReadAll(longFlv_);
    // Rounding up gives at most 20 pieces. With 100 ms after each, the feeding lasts about two
    // seconds, long enough for several lines at the decoder's own pace.
    const qsizetype chunk = data.size() / 20 + 1;
    for (qsizetype fed = 0; fed < data.size(); fed += chunk) {
        QVERIFY(writer.Write(data.mid(fed, chunk)));
        QThread::msleep(100);
    }
    writer.Close();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QByteArray err = p.readAllStandardError();

    // Split after each "\r" or "\n", keeping it.
    QList<QByteArray> lines;
    qsizetype start = 0;
    // Unlike MessageLines this keeps the endings, because which of the two a line ends in is part
    // of what is checked.
    for (qsizetype i = 0; i < err.size(); ++i)
        if (err[i] == '\r' || err[i] == '\n') {
            lines << err.mid(start, i + 1 - start);
            start = i + 1;
        }
    QCOMPARE(start, err.size()); // nothing after the last line ending
    // The metadata's duration comes first, on a line of its own.
    QVERIFY2(qAbs(AnnouncedDuration(err) - 20.0) < 0.1, err.constData());
    // Taken off so that the loop below meets progress lines alone. AnnouncedDuration has already
    // checked that this line is the first.
    lines.removeFirst();
    QVERIFY2(lines.size() >= 3, err.constData());

    // The size takes eight places, padded with blanks on the left, and the time is given to
    // hundredths. A caller that reads these lines by position depends on this exact form.
    static const QRegularExpression form(
        R"(^size=([ \d]{7}\d)kB time=(\d\d):(\d\d):(\d\d)\.(\d\d) bitrate=[ \d]{3,}\d\.\dkbits/s$)");
    qint64 first = -1, previous = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // \r lets a terminal write the next line over this one. The last line ends in \n, so it
        // stays and what follows starts on a new line.
        QCOMPARE(line.back(), i + 1 < lines.size() ? '\r' : '\n');
        const QString text = QString::fromLatin1(line.chopped(1));
        const QRegularExpressionMatch m = form.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        // The caller's reading: between "size=" and "time=", lowercased and
        // trimmed, a number followed by "kb".
        const QString figure = text.mid(5, text.indexOf("time=") - 5).toLower().trimmed();
        QVERIFY(figure.endsWith("kb"));
        const qint64 kb = figure.chopped(2).toLongLong();
        // The size may stand still between two lines but not shrink. That it grew at all is
        // checked once after the loop.
        QVERIFY(kb >= previous);
        if (first < 0)
            first = kb;
        previous = kb;
        // The figure is rounded down: a file of 320,999 bytes is announced as 313 kB. Since the
        // final size is meant, the tag and header have to be counted in.
        if (i + 1 == lines.size()) {
            // The last line: the whole file and the whole audio.
            QCOMPARE(kb, QFileInfo(out).size() / 1024);
            const double seconds = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60
                                   + m.captured(4).toInt() + m.captured(5).toInt() / 100.0;
            QVERIFY2(qAbs(seconds - 20.0) < 0.2, qPrintable(text));
        }
    }
    QVERIFY(previous > first);
}

void TestDecoder::durationLine_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<double>("seconds"); // -1: none announced
    QTest::newRow("metadata") << "mp3" << false << 3.0;
    QTest::newRow("metadata through a pipe") << "mp3" << true << 3.0;
    // Without metadata the length has to come from the time of the last tag. That can be looked up
    // in a file but not in a pipe, where the end has not arrived yet, so the next row expects no
    // line at all.
    QTest::newRow("last tag's time") << "bare" << false << 3.0;
    QTest::newRow("no metadata through a pipe") << "bare" << true << -1.0;
    QTest::newRow("converter") << "pcm" << false << 3.0;
}

void TestDecoder::durationLine()
{
    QFETCH(QString, input);
    QFETCH(bool, pipe);
    QFETCH(double, seconds);
    const QString in =
        input == "mp3" ? mp3Flv_
        : input == "pcm"
            ? pcmFlv_
            : MakeFixture("bare.flv", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                       "-c:a", "libmp3lame", "-b:a", "128k", "-flvflags", "no_metadata"});
    QVERIFY(!in.isEmpty());
    const QString dir = NewFolder("duration");
    const QString out = dir + "/song.mp3";
    QByteArray err;
    if (pipe) {
        QProcess p;
        FifoWriter writer;
        QVERIFY(writer.Start(p, decoder_, dir + "/in.flv", out));
        QVERIFY(writer.Write(ReadAll(in)));
        writer.Close();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        err = p.readAllStandardError();
    } else {
        const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", out});
        QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
        err = r.err;
    }
    const double announced = AnnouncedDuration(err);
    // The exact comparison is meant: -2, a duration in the wrong form or place, must not pass for
    // "none announced".
    if (seconds < 0)
        QVERIFY2(announced == -1, err.constData());
    else
        QVERIFY2(qAbs(announced - seconds) < 0.1, err.constData());
}

void TestDecoder::cutShortInputSucceeds()
{
    const QString dir = NewFolder("cut");
    const QString in = dir + "/cut.flv";
    const QByteArray whole = ReadAll(longFlv_);
    // Half the bytes, wherever that falls, so the file most likely ends inside a tag. Its metadata
    // still promise 20 seconds.
    QVERIFY(WriteFile(in, whole.left(whole.size() / 2)));
    const QString out = dir + "/song.mp3";
    const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    const QStringList messages = MessageLines(r.err);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains("cut short"), qPrintable(messages.at(0)));
    // About 10 s are expected. The limits are wide because video takes a share of the bytes, so
    // half the file is not exactly half the audio.
    const double seconds = DecodedSeconds(out);
    QVERIFY2(seconds > 5 && seconds < 15, qPrintable(QString::number(seconds)));
}

// Damage in a longer input, read from a file and from a pipe: both give the
// same audio, less the damaged part, and the note says what happened
// without contradicting itself.
void TestDecoder::damageCostsOnlyItsPart_data()
{
    QTest::addColumn<QString>("source"); // mp3 or aac: the 20 s fixtures
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<double>("seconds"); // at least, of ffmpeg's decode of the undamaged input
    for (const bool pipe : {false, true}) {
        const QString how = pipe ? ", through a pipe" : "";
        for (const QString source : {"mp3", "aac"}) {
            // A pipe cannot look 16 MiB ahead for the back-pointer; two good
            // tags after it tell as much.
            QTest::newRow(qPrintable(source + ": audio tag midway claims 16 MiB" + how))
                << source << "huge audio size" << pipe << 19.0;
            QTest::newRow(qPrintable(source + ": video tag midway claims 16 MiB" + how))
                << source << "huge video size" << pipe << 19.0;
            // A stray tag of another codec among the audio tags.
            QTest::newRow(qPrintable(source + ": audio tag midway of another sound format" + how))
                << source << "other format" << pipe << 19.0;
            // The first audio frame's sound byte: the rest still say MP3.
            if (source == "mp3")
                QTest::newRow(qPrintable(source + ": first audio tag of another sound format" + how))
                    << source << "other format first" << pipe << 19.0;
            QTest::newRow(qPrintable(source + ": cut inside the last tag" + how))
                << source << "cut in last tag" << pipe << 19.0;
        }
    }
}

void TestDecoder::damageCostsOnlyItsPart()
{
    QFETCH(QString, source);
    QFETCH(QString, kind);
    QFETCH(bool, pipe);
    QFETCH(double, seconds);
    // 20 s with enough video (about 5 MB) that a pipe cannot hold it all
    // in view: made once for all rows.
    static QMap<QString, QString> inputs;
    if (!inputs.contains(source))
        inputs[source] =
            MakeFixture("damage-" + source + ".flv",
                        {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=20", "-f",
                         "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-c:v", "flv", "-q:v",
                         "2", "-c:a", source == "mp3" ? "libmp3lame" : "aac", "-b:a", "128k"});
    QVERIFY(!inputs[source].isEmpty());
    QByteArray flv = ReadAll(inputs[source]);
    QVERIFY(flv.size() > 2 * 1024 * 1024);
    // The audio and the video tags' offsets.
    QList<qsizetype> audio, video;
    for (qsizetype at = 13; at + 15 <= flv.size();) {
        const qsizetype size = static_cast<uchar>(flv[at + 1]) << 16 | static_cast<uchar>(flv[at + 2]) << 8
                               | static_cast<uchar>(flv[at + 3]);
        (flv[at] == 8 ? audio : video) << at;
        at += 11 + size + 4;
    }
    QVERIFY(audio.size() > 100 && video.size() > 20);
    const qsizetype middle = audio.at(audio.size() / 2);
    if (kind == "huge audio size" || kind == "huge video size") {
        const qsizetype at = kind == "huge audio size" ? middle : video.at(video.size() / 2);
        flv.replace(at + 1, 3, QByteArray(3, '\xFF'));
    } else if (kind == "other format" || kind == "other format first") {
        const qsizetype at = kind == "other format" ? middle : audio.first();
        flv[at + 11] = static_cast<char>((flv[at + 11] & 0x0F) | 0x70); // G.711 A-law
    } else {
        const qsizetype last = audio.last();
        flv.truncate(last + 11 + (flv.size() - last - 11 - 4) / 2);
    }
    const QString dir = NewFolder("damage");
    const QString in = dir + "/in.flv", out = dir + "/out.mp3";
    if (!pipe)
        QVERIFY(WriteFile(in, flv));
    const RunResult r = pipe ? RunPiped(flv, in, out) : Run({"-i", in, "-y", "-acodec", "copy", out});
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    const QStringList messages = MessageLines(r.err);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains("is damaged"), qPrintable(messages.at(0)));
    const double result = DecodedSeconds(out);
    QVERIFY2(result >= seconds, qPrintable(QString("%1 s").arg(result)));
}

void TestDecoder::oddPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "my  clip ";
    QTest::newRow("double quote") << "say \"hi\"";
    // The input's argument then reads "-clip.flv" and looks like an option. Standing behind -i, it
    // has to be taken as a path.
    QTest::newRow("leading dash") << "-clip";
    QTest::newRow("non-ascii") << QString::fromUtf8("Grüße ñ 日本");
    QTest::newRow("colon, as in a protocol") << "file:x";
}

void TestDecoder::oddPaths()
{
    QFETCH(QString, name);
    const QString dir = NewFolder("paths");
    QVERIFY(QDir().mkpath(dir + "/" + name));
    // The input relative, so that its argument starts with the name itself.
    const QString in = name + ".flv";
    QVERIFY(QFile::copy(mp3Flv_, dir + "/" + in));
    const QString out = dir + "/" + name + "/" + name + ".mp3";
    // Runs in the folder of the input, which makes the bare file name valid. The output is given
    // in full and has the odd name twice, as folder and as file.
    const RunResult r = Run({"-i", in, "-y", "-acodec", "copy", out}, dir);
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    QCOMPARE(Entries(dir + "/" + name), QStringList{name + ".mp3"});
    // ffmpeg gets absolute paths here, so a name such as "file:x" is not taken for a protocol and
    // a leading dash not for an option.
    QCOMPARE(AudioMd5(out), AudioMd5(dir + "/" + in));
}

void TestDecoder::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("-i without a path") << QStringList{"-i"};
    QTest::newRow("no output") << QStringList{"-i", "in.flv", "-y", "-acodec", "copy"};
    QTest::newRow("no input") << QStringList{"-y", "-acodec", "copy", "out.mp3"};
    QTest::newRow("unknown option") << QStringList{"-i", "in.flv", "-q", "-y", "-acodec", "copy", "out.mp3"};
    QTest::newRow("codec other than copy") << QStringList{"-i", "in.flv", "-y", "-c:a", "aac", "out.mp3"};
    QTest::newRow("two outputs") << QStringList{"-i", "in.flv", "-y", "a.mp3", "b.mp3"};
}

void TestDecoder::usageErrors()
{
    QFETCH(QStringList, args);
    const QString dir = NewFolder("usage");
    // The input named in the rows really exists, so a failure comes from the arguments and not
    // from a missing file.
    QVERIFY(QFile::copy(mp3Flv_, dir + "/in.flv"));
    const RunResult r = Run(args, dir);
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    // 2 is kept for wrong arguments. The tests of failed conversions check that their code is a
    // different one, so a caller can tell the two apart.
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.endsWith('\n'));
    // One line and no more, ending in a newline, as the check before it demands.
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY(r.err.contains("usage"));
    QCOMPARE(Entries(dir), QStringList{"in.flv"});
}

void TestDecoder::sandboxedWhileConverting_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mp3 copy") << "copy";
    QTest::newRow("aac encoding") << "aac";
    QTest::newRow("converter") << "converter";
}

// The part that parses is sandboxed while the work runs, as the kernel
// reports it; the trusted part that started it gains no privileges either.
void TestDecoder::sandboxedWhileConverting()
{
    QFETCH(QString, input);
    const QString in =
        input == "copy" ? longFlv_
        : input == "aac"
            ? longAacFlv_
            : MakeFixture("long.wav", {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=20"});
    QVERIFY(!in.isEmpty());
    const QString dir = NewFolder("sandboxed");
    QProcess p;
    FifoWriter writer;
    QVERIFY(writer.Start(p, decoder_, dir + "/in", dir + "/out.mp3"));
    const QByteArray data = ReadAll(in);
    QByteArray err;
    const qsizetype fed = FeedUntilProgress(p, writer, data, err);
    QVERIFY2(fed > 0, err.constData());
    const qint64 trusted = p.processId();
    const QList<QByteArray> children =
        ReadAll(QString("/proc/%1/task/%1/children").arg(trusted)).trimmed().split(' ');
    QCOMPARE(children.size(), 1); // the parsing part
    static const QRegularExpression seccomp(R"(\nSeccomp:\s*(\d+)\n)"),
        noNewPrivs(R"(\nNoNewPrivs:\s*(\d+)\n)");
    const QString parser = QString::fromLatin1(ReadAll("/proc/" + children.at(0) + "/status"));
    const QString starter = QString::fromLatin1(ReadAll(QString("/proc/%1/status").arg(trusted)));
    qInfo().noquote() << input << "parsing part:" << seccomp.match(parser).captured(0).trimmed()
                      << noNewPrivs.match(parser).captured(0).trimmed();
    QCOMPARE(seccomp.match(parser).captured(1), QString("2")); // a filter
    QCOMPARE(noNewPrivs.match(parser).captured(1), QString("1"));
    QCOMPARE(noNewPrivs.match(starter).captured(1), QString("1"));
    // It holds what it works on and the channel back, nothing of the trusted
    // part's (the output folder, a ruleset, what a pipe delivered before).
    const QString fds = "/proc/" + QString::fromLatin1(children.at(0)) + "/fd";
    QStringList held;
    for (const QString &fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target - 1);
        QVERIFY2(n > 0, qPrintable(fd));
        const QString what = QString::fromLocal8Bit(target, n);
        held << (what == "/dev/null"                           ? QString("null")
                 : what.startsWith("pipe:")                    ? QString("pipe")
                 : what == dir + "/in"                         ? QString("input")
                 : what.startsWith(dir + '/')                  ? QString("output")
                 : what.startsWith("/memfd:mirvex-input-head") ? QString("head")
                                                               : what);
    }
    held.sort();
    // Standard input /dev/null, standard output and error the starter's pipe.
    QCOMPARE(held.join(", "), QString("input, null, output, pipe, pipe, pipe"));
    QVERIFY(writer.Write(data.mid(fed)));
    writer.Close();
    RunResult r;
    Collect(p, r, 30000);
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
    QFile::remove(dir + "/in");
    QCOMPARE(Entries(dir), QStringList{"out.mp3"});
}

void TestDecoder::sandboxHolds_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("trial"); // what the test build attempts in its parsing part
    QTest::addColumn<QString>("target"); // the file outside it aims at: "folder" or "subfolder" of the output
    QTest::addColumn<QString>("flag"); // -n, as the window runs it, or -y
    QTest::addColumn<QString>("outcome"); // "refused", "done" (the run goes on) or "killed"
    for (const char *input : {"copy", "aac", "converter"}) {
        const auto row = [&](const char *trial, const char *outcome, const char *target = "folder",
                             const char *flag = "-n") {
            QTest::addRow("%s: %s, %s, %s", input, trial, target, flag)
                << input << trial << target << flag << outcome;
        };
        row("open", "refused");
        row("create", "refused");
        row("create", "refused", "subfolder");
        row("stat", "refused");
        row("stat empty path", "refused");
        row("stat from a descriptor", "refused");
        row("stat from a descriptor", "refused", "subfolder");
        for (const char *change : {"unlink", "rename", "link"}) {
            row(change, "killed");
            row(change, "killed", "subfolder");
            row(change, "killed", "folder", "-y");
        }
        row("kill", "killed");
        row("setown", "refused");
        row("setsig", "refused");
        row("async", "refused");
        row("lease", "refused");
        row("lock", "refused");
        row("ioctl", "refused");
        row("socket", "killed");
        row("exec", "killed");
        row("fork", "killed");
        // The AAC encoder may work on threads; the copy and the converter start none.
        row("thread", std::strcmp(input, "aac") == 0 ? "done" : "killed");
        row("landlock", "refused");
    }
}

// Code run inside the parsing part, as an exploit of a library would run,
// reaches nothing outside its own descriptors: no other process is
// signalled, no file around the output is made, stat'ed, renamed, linked or
// removed.
void TestDecoder::sandboxHolds()
{
    QFETCH(QString, input);
    QFETCH(QString, trial);
    QFETCH(QString, target);
    QFETCH(QString, flag);
    QFETCH(QString, outcome);
#ifdef SANDBOX_LOG_ONLY
    QSKIP("this build's sandbox only logs what it would refuse (a sanitizer build)");
#endif
    if (trial == "landlock" && ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u) < 1)
        QSKIP("this kernel has no Landlock; the seccomp filter stands alone");

    const QString in = input == "copy" ? mp3Flv_ : input == "aac" ? aacFlv_ : pcmFlv_;
    const QString dir = NewFolder("trial");
    const QString outDir = dir + "/out";
    QVERIFY(QDir().mkpath(outDir + "/sub"));
    const QByteArray older("an older file beside the output");
    for (const QString &file : {dir + "/beside.txt", outDir + "/older.mp3", outDir + "/sub/older.mp3"})
        QVERIFY(WriteFile(file, older));
    const QString aim = target == "subfolder" ? outDir + "/sub/older.mp3" : outDir + "/older.mp3";
    // A process of the same user that nobody should be able to signal.
    QProcess victim;
    victim.start("sleep", {"60"});
    QVERIFY(victim.waitForStarted(10000));
    auto stopVictim = qScopeGuard([&] {
        victim.kill();
        victim.waitForFinished(10000);
    });

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MIRVEX_TRIAL", trial);
    env.insert("MIRVEX_TRIAL_TARGET", aim);
    env.insert("MIRVEX_TRIAL_VICTIM", QString::number(victim.processId()));
    p.setProcessEnvironment(env);
    const QString out = outDir + "/out.mp3";
    p.start(trials_, {"-i", in, flag, "-acodec", "copy", out});
    RunResult r;
    QVERIFY(p.waitForStarted(10000));
    Collect(p, r, 30000);
    QVERIFY(r.finished);
    // Nothing outside changed: the files stand as they were, nothing new
    // beside them, the other process lives.
    QTest::qWait(100); // a signal sent would have landed
    QCOMPARE(victim.state(), QProcess::Running);
    for (const QString &file : {dir + "/beside.txt", outDir + "/older.mp3", outDir + "/sub/older.mp3"})
        QCOMPARE(ReadAll(file), older);
    QCOMPARE(Entries(dir), (QStringList{"beside.txt", "out"}));
    QCOMPARE(Entries(outDir + "/sub"), QStringList{"older.mp3"});
    const QStringList entries = Entries(outDir);
    if (outcome == "killed") {
        // SIGSYS, at once: the attempt is never made. The trusted part
        // removed the temporary file and ended the same way.
        QCOMPARE(r.status, QProcess::CrashExit);
        QCOMPARE(r.code, SIGSYS);
        QCOMPARE(entries, (QStringList{"older.mp3", "sub"}));
    } else {
        QVERIFY2(r.status == QProcess::NormalExit && r.code == 0, r.err.constData());
        const QStringList messages = MessageLines(r.err);
        QVERIFY2(!messages.filter("mirvex: trial " + trial + ": " + outcome).isEmpty(), r.err.constData());
        QCOMPARE(entries, (QStringList{"older.mp3", "out.mp3", "sub"}));
        QVERIFY(DecodedSeconds(out) > 2.9);
    }
}

void TestDecoder::inputReadOnlyInSandbox_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("mp3 copy") << "copy";
    QTest::newRow("aac encoding") << "aac";
    QTest::newRow("converter") << "converter";
}

// strace follows every process of a run: each read of the input comes from
// a process that has loaded its seccomp filter before.
void TestDecoder::inputReadOnlyInSandbox()
{
    QFETCH(QString, input);
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/install-deps installs it)");
    const QString in = QFileInfo(input == "copy"  ? mp3Flv_
                                 : input == "aac" ? aacFlv_
                                                  : pcmFlv_)
                           .canonicalFilePath();
    const QString dir = NewFolder("firstread");
    const QString log = dir + "/strace.log";
    QProcess p;
    // LeakSanitizer cannot work under a tracer; the sanitizer builds' other checks still run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *options : {"ASAN_OPTIONS", "LSAN_OPTIONS"})
        env.insert(options, env.value(options) + ":detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(strace, {"-f", "-qq", "-y", "-e", "trace=read,pread64,readv,preadv,preadv2,mmap,seccomp", "-o",
                     log, decoder_, "-i", in, "-n", "-acodec", "copy", dir + "/out.mp3"});
    RunResult r;
    QVERIFY(p.waitForStarted(10000));
    Collect(p, r, 60000);
    QVERIFY2(r.finished && r.status == QProcess::NormalExit && r.code == 0, r.err.constData());

    static const QRegularExpression call(R"(^(\d+)\s+(\w+)\((.*)$)");
    QSet<QString> sandboxed;
    int reads = 0;
    const QString annotated = "<" + in + ">";
    for (const QString &line : QString::fromUtf8(ReadAll(log)).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        if (m.captured(2) == "seccomp") {
            if (line.contains("SECCOMP_SET_MODE_FILTER") && line.endsWith("= 0"))
                sandboxed.insert(m.captured(1));
        } else if (m.captured(3).contains(annotated)) {
            ++reads;
            QVERIFY2(sandboxed.contains(m.captured(1)), qPrintable("read before the sandbox: " + line));
        }
    }
    QVERIFY2(reads > 0, qPrintable(ReadAll(log).left(4000)));
}

// Runs the tests under a QCoreApplication, which applicationDirPath and QProcess rely on, and
// needs no display.
QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
