#include "shell/Startup.h"

#include "shell/ConvertUnit.h"
#include "shell/YoutubeUnit.h"

#include <QApplication>
#include <QTimer>

int RunWindows(const QStringList &sources)
{
    TConvertForm convertForm;
    // A signal while a start-up box was up closed it and asked to end; no
    // event loop ran to be left, so the window must not open now.
    if (convertForm.FTerminated)
        return 0;
    YoutubeDlg = new TYoutubeDlg(convertForm.Settings.SiteBase);

    convertForm.show();
    // Files and addresses named on the command line join the list once the window is up.
    if (!sources.isEmpty())
        QTimer::singleShot(0, &convertForm,
                           [&convertForm, sources] { convertForm.AddStartArguments(sources); });
    const int rc = QApplication::exec();
    delete YoutubeDlg;
    YoutubeDlg = nullptr;
    return rc;
}
