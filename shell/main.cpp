#include "shell/ConvertUnit.h"
#include "shell/YoutubeUnit.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wavelark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/wavelark.svg")));
    // Names the menu entry, so the desktop matches the window to it.
    QApplication::setDesktopFileName(QStringLiteral(WAVELARK_APP_ID));

    TConvertForm convertForm;
    YoutubeDlg = new TYoutubeDlg(convertForm.Settings.SiteBase);

    convertForm.show();
    // Files and addresses named on the command line join the list once the window is up.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (!arguments.isEmpty())
        QTimer::singleShot(0, &convertForm,
                           [&convertForm, arguments] { convertForm.AddStartArguments(arguments); });
    const int rc = app.exec();
    delete YoutubeDlg;
    YoutubeDlg = nullptr;
    return rc;
}
