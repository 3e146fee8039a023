// Runs the test video site until its standard input closes, for the download
// and batch benches: wavelark_videosite [--rate BYTES-PER-SECOND] VIDEO-FILE
// [ID TOKEN]. Prints the site's base address on its first line of output.
// With --rate the video's body is paced to about that many bytes a second.
#include "support/VideoSite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    const char *program = argv[0];
    long long rate = 0;
    if (argc > 2 && std::strcmp(argv[1], "--rate") == 0) {
        char *end = nullptr;
        rate = std::strtoll(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || rate <= 0) {
            std::fprintf(stderr, "%s: --rate wants a number of bytes a second\n", program);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s [--rate BYTES-PER-SECOND] VIDEO-FILE [ID TOKEN]\n", program);
        return 2;
    }
    const QString video = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(video).isFile()) {
        std::fprintf(stderr, "%s: no such file\n", argv[1]);
        return 2;
    }
    const QByteArray id = argc == 4 ? QByteArray(argv[2]) : QByteArray("benchvideo01");
    const QByteArray token = argc == 4 ? QByteArray(argv[3]) : QByteArray("BENCHtoken1234");

    VideoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    QByteArray page = "<html><head>\r\n<title>YouTube - Bench Video</title>\r\n</head><body>\r\n"
                      "<script>var swfArgs = {\"video_id\": \""
                      + id + "\", \"l\": 212, \"t\": \"" + token
                      + "\", \"hl\": \"en\"};</script>\r\n</body></html>\r\n";
    site.setPage(page);
    site.setVideoKeys(id, token);
    site.setVideoFile(video);
    site.setBytesPerSecond(rate);
    std::printf("%s\n", qPrintable(site.base()));
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {}
    site.stop();
    return 0;
}
