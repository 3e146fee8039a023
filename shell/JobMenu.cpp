#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/JobDetails.h"
#include "shell/CommandKeys.h"
#include "shell/DesktopNotice.h"
#include "shell/JobDetailsDlg.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTreeWidget>

QMenu *TConvertForm::MakeJobMenu(int row)
{
    const bool hasMp3 = !RowResult(row).isEmpty();
    const JobMenuEntries enabled = JobMenuFor(RowState(row), hasMp3, IsIdle(), !RetryableRows().isEmpty());
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("JobMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The entries act on their row wherever it has moved meanwhile, and on
    // nothing once it has gone.
    const QPersistentModelIndex index(ListView->model()->index(row, 0));
    auto entry = [&](const char *name, const QString &text, bool on, const QKeySequence &key, auto act) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(on);
        if (!key.isEmpty()) {
            // Shown beside the entry; the window's own key does the work.
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        connect(action, &QAction::triggered, this, [this, index, act] {
            if (index.isValid())
                act(index.row());
        });
    };
    // Entries that need an idle window check again: a batch may have started
    // since the menu opened.
    entry("PlayAction", Texts::MenuPlay, enabled.play, kPlayKey, [this](int r) {
        if (!IsIdle())
            return;
        SelectRow(r);
        PlayToolButtonClick();
    });
    entry("ShowInFolderAction", Texts::MenuShowInFolder, enabled.showInFolder, {},
          [this](int r) { ShowInFolderClick(r); });
    entry("CopyPathAction", Texts::MenuCopyPath, enabled.copyPath, kCopyPathKey,
          [this](int r) { CopyPathClick(r); });
    entry("RemoveAction", Texts::MenuRemove, enabled.remove, kDeleteKey, [this](int r) {
        if (!IsIdle())
            return;
        SelectRow(r);
        DeleteToolButtonClick();
    });
    menu->addSeparator();
    entry("RetryAction", Texts::MenuRetry, enabled.retry, {}, [this](int r) { RetryJobs({r}); });
    entry("RetryFailedAction", Texts::MenuRetryFailed, enabled.retryFailed, {},
          [this](int) { RetryJobs(RetryableRows()); });
    menu->addSeparator();
    entry("SkipAction", Texts::MenuSkip, enabled.skip, {}, [this](int r) { SkipJob(r); });
    menu->addSeparator();
    entry("DetailsAction", Texts::MenuDetails, enabled.details, {}, [this](int r) { DetailsClick(r); });
    return menu;
}

void TConvertForm::OpenJobMenu(int row, const QPoint &globalPos)
{
    if (row < 0 || row >= RowCount())
        return;
    if (m_jobMenu)
        m_jobMenu->close();
    SelectRow(row);
    m_jobMenu = MakeJobMenu(row);
    // Not modal: the batch goes on while the menu is open.
    m_jobMenu->popup(globalPos);
}

void TConvertForm::ShowInFolderClick(int row)
{
    const QString mp3 = RowResult(row);
    if (!mp3.isEmpty())
        Notice->ShowInFolder(mp3);
}

void TConvertForm::CopyPathClick(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    const QString mp3 = RowResult(row);
    // While busy, only a converted row's path: as the menu offers it.
    if (mp3.isEmpty() && !IsIdle())
        return;
    QGuiApplication::clipboard()->setText(mp3.isEmpty() ? RowSource(row) : mp3);
}

void TConvertForm::DetailsClick(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    auto *dialog = new TJobDetailsDlg(
        JobStoryText({RowSource(row), RowResult(row), RowState(row), RowDetails(row)}), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
