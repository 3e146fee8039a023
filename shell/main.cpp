#include "shell/ConvertUnit.h"
#include "shell/YoutubeUnit.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wavelark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/wavelark.svg")));
    QApplication::setDesktopFileName(QStringLiteral("wavelark"));

    TConvertForm convertForm;
    YoutubeDlg = new TYoutubeDlg(convertForm.Settings.SiteBase);

    convertForm.show();
    const int rc = app.exec();
    delete YoutubeDlg;
    YoutubeDlg = nullptr;
    return rc;
}
