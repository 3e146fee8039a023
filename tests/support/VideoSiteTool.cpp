// Runs the test video site until its standard input closes, for the download
// bench: wavelark_videosite VIDEO-FILE [ID TOKEN]. Prints the site's base
// address on its first line of output.
#include "support/VideoSite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s VIDEO-FILE [ID TOKEN]\n", argv[0]);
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
    std::printf("%s\n", qPrintable(site.base()));
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {}
    site.stop();
    return 0;
}
