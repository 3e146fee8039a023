#include "shell/ConvertUnit.h"

#include "shell/PageAddress.h"
#include "shell/Prompts.h"
#include "shell/TextHelpers.h"
#include "shell/YoutubeUnit.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Index of the first row whose source equals `source` exactly, or -1.
int FindRow(const TConvertForm &form, const QString &source)
{
    for (int row = 0; row < form.RowCount(); ++row) {
        if (form.RowSource(row) == source)
            return row;
    }
    return -1;
}

void AppendRow(TConvertForm &form, const QString &source, int kind)
{
    auto *item = new QTreeWidgetItem({source, QString()});
    item->setIcon(0, form.ImageList5.at(kind));
    item->setData(0, Qt::UserRole, kind);
    form.ListView->addTopLevelItem(item);
    form.SelectRow(form.RowCount() - 1);
}

// Everything before the last separator; a file in the root folder gives "/".
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void TConvertForm::AddToolButtonClick()
{
    const QString path = Prompts::Current().RunOpenDialog(OpenDialog);
    if (path.isEmpty())
        return;
    if (const int row = FindRow(*this, path); row >= 0) {
        SelectRow(row);
        return;
    }
    FOutputDir = FolderOf(path);
    AppendRow(*this, path, 0);
}

void TConvertForm::YoutubeButtonClick()
{
    YoutubeDlg->Edit->clear();
    if (YoutubeDlg->exec() != QDialog::Accepted)
        return;
    const QString address = TrimControl(YoutubeDlg->Edit->text());
    if (const int row = FindRow(*this, address); row >= 0) {
        SelectRow(row);
        return;
    }
    if (!IsPageAddress(address, Settings.SiteBase)) {
        ShowInformation(QStringLiteral("Please input one Youtube WebPage."));
        return;
    }
    AppendRow(*this, address, 1);
}

void TConvertForm::DeleteToolButtonClick()
{
    const int row = SelectedRow();
    if (row < 0) {
        ShowInformation(QStringLiteral("Please select one File or Webpage."));
        return;
    }
    delete ListView->takeTopLevelItem(row);
    if (RowCount() > 0)
        SelectRow(row > 0 ? row - 1 : 0);
}
