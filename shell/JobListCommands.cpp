/*
 * Adds and removes rows of the job list, whichever way a source arrives: open dialog, address box,
 * drop or command line. Drops and arguments pass through AddSource, which sorts them into files
 * and pages; the buttons call AddFileJob or AddPageJob directly. Both of these look for an
 * existing row first, so a repeated source selects its row instead of adding another.
 */
#include "shell/ConvertUnit.h"

#include "app/JobSource.h"
#include "app/PageAddress.h"
#include "app/Texts.h"
#include "common/TextHelpers.h"
#include "shell/Prompts.h"
#include "shell/YoutubeUnit.h"

#include <QDir>
#include <QFileInfo>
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

void AppendRow(TConvertForm &form, const QString &source, TJobKind kind)
{
    auto *item = new QTreeWidgetItem({source, QString()});
    item->setIcon(0, form.ImageList5.at(kind));
    // The kind travels with the item, so it stays with its row when rows above are removed.
    item->setData(0, Qt::UserRole, kind);
    form.ListView->addTopLevelItem(item);
    form.SelectRow(form.RowCount() - 1);
}

// False when the item is neither a file nor an acceptable address.
bool AddSource(TConvertForm &form, const QString &source)
{
    // A Page can still be refused by AddPageJob, while a source already in the list counts as
    // added and returns true.
    const TJobSource job = ClassifySource(source, QDir::currentPath(), form.Settings.SiteBase);
    switch (job.Kind) {
    case TSourceKind::File: form.AddFileJob(job.Text); return true;
    case TSourceKind::Page: return form.AddPageJob(job.Text);
    case TSourceKind::Skipped: break;
    }
    return false;
}

} // namespace

void TConvertForm::AddToolButtonClick()
{
    // Each chosen file in turn, as if it had been chosen alone.
    for (const QString &path : Prompts::Current().RunOpenDialog(OpenDialog)) {
        if (!path.isEmpty())
            AddFileJob(path);
    }
}

void TConvertForm::AddFileJob(const QString &path)
{
    // A repeated file returns before FOutputDir is set, so only a newly added file moves the
    // output folder to its own.
    if (const int row = FindRow(*this, path); row >= 0) {
        SelectRow(row);
        return;
    }
    FOutputDir = QFileInfo(path).path();
    AppendRow(*this, path, FileJob);
}

void TConvertForm::YoutubeButtonClick()
{
    YoutubeDlg->Edit->clear();
    // Typing goes straight into the address box, whichever button was used last.
    YoutubeDlg->Edit->setFocus();
    if (YoutubeDlg->exec() != QDialog::Accepted)
        return;
    if (!AddPageJob(TrimControl(YoutubeDlg->Edit->text())))
        ShowInformation(Texts::InputPage);
}

bool TConvertForm::AddPageJob(const QString &address)
{
    // Looked up before the address is checked: one already listed succeeds without passing
    // IsPageAddress again.
    if (const int row = FindRow(*this, address); row >= 0) {
        SelectRow(row);
        return true;
    }
    if (!IsPageAddress(address, Settings.SiteBase))
        return false;
    AppendRow(*this, address, PageJob);
    return true;
}

void TConvertForm::DeleteToolButtonClick()
{
    const int row = SelectedRowOrTell();
    if (row < 0)
        return;
    // takeTopLevelItem only detaches the item and hands it to the caller, so it must be deleted
    // here. Removing row 2 then selects row 1; removing row 0 selects the new row 0, if there is
    // one.
    delete ListView->takeTopLevelItem(row);
    if (RowCount() > 0)
        SelectRow(row > 0 ? row - 1 : 0);
}

void TConvertForm::ListViewDragDrop(const QStringList &sources)
{
    // The drop was accepted earlier and reaches here through a zero timer, so a batch may have
    // started in between.
    if (!IsIdle())
        return;
    bool refused = false;
    // AddSource stands left of the ||, or the first refusal would short-circuit it and the
    // remaining sources would never be added.
    for (const QString &source : sources)
        refused = !AddSource(*this, source) || refused;
    // One drop is one command: its refusal is told once.
    if (refused)
        ShowInformation(Texts::InputPage);
}

void TConvertForm::AddStartArguments(const QStringList &arguments)
{
    QStringList skipped;
    for (const QString &argument : arguments) {
        if (!AddSource(*this, argument))
            skipped << argument;
    }
    if (!skipped.isEmpty())
        ShowInformation(Texts::ArgumentsSkipped.tr() + u'\n' + skipped.join(u'\n'));
}
