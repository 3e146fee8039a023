/*
 * Starts batches, either of the whole list after asking for a folder, or of chosen rows to be
 * tried again. Both routes check the decoder file, then the output folder, and meet in StartBatch,
 * which makes the window busy, hands the rows to m_batch and takes the first step through
 * AfterJob.
 */
#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/BrowseForFolder.h"
#include "conversion/DecoderCheck.h"
#include "conversion/OutputNaming.h"
#include "shell/Prompts.h"

#include <QApplication>
#include <QFileInfo>

bool BrowseForFolder(const QString &title, QString &folder)
{
    // The chooser works on a copy, so a cancelled one leaves the caller's folder as it was.
    QString chosen = folder;
    if (!Prompts::Current().ChooseFolder(QApplication::activeWindow(), title, chosen))
        return false;
    folder = chosen;
    return true;
}

QString TConvertForm::MakeOutputName(const QString &name) const
{
    return MakeOutputPath(FOutputDir, name, PathTaken, Settings.MaxOutputNumber);
}

bool TConvertForm::CheckDecoderMarkers(const QString &path, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                       std::uint8_t b4)
{
    return DecoderMarkersMatch(path, {b1, b2, b3, b4});
}

bool TConvertForm::DecoderReady()
{
    const QString path = FAppDir + QStringLiteral(WAVELARK_DECODER_FILE);
    if (!QFileInfo(path).isFile())
        return false;
    const auto &m = Settings.DecoderMarkers;
    return CheckDecoderMarkers(path, m[0], m[1], m[2], m[3]);
}

void TConvertForm::ConvertToolButtonClick()
{
    if (RowCount() == 0)
        return;
    if (!DecoderReady()) {
        ShowError(Texts::DecoderMissing);
        return;
    }
    if (!BrowseForFolder(Texts::ChooseOutputFolder, FOutputDir))
        return;
    // FOutputDir already holds the new choice when this fails; RetryJobs therefore tests the
    // folder again before using it.
    if (!QFileInfo(FOutputDir).isDir()) {
        ShowError(Texts::FolderMissing(FOutputDir));
        return;
    }
    QList<int> rows;
    for (int row = 0; row < RowCount(); ++row)
        rows << row;
    StartBatch(rows);
}

QList<int> TConvertForm::RetryableRows() const
{
    QList<int> rows;
    for (int row = 0; row < RowCount(); ++row)
        if (Retryable(RowState(row), !RowResult(row).isEmpty()))
            rows << row;
    return rows;
}

void TConvertForm::RetryJobs(const QList<int> &rows)
{
    QList<int> retried;
    // Rows out of range or not retryable drop out here, and the check below stops an empty list
    // from reaching StartBatch.
    for (int row : rows)
        if (row >= 0 && row < RowCount() && Retryable(RowState(row), !RowResult(row).isEmpty()))
            retried << row;
    if (!IsIdle() || retried.isEmpty())
        return;
    if (!DecoderReady()) {
        ShowError(Texts::DecoderMissing);
        return;
    }
    // The last batch's folder; asked for as Convert does when there is none.
    if (FOutputDir.isEmpty() || !QFileInfo(FOutputDir).isDir()) {
        if (!BrowseForFolder(Texts::ChooseOutputFolder, FOutputDir))
            return;
        if (!QFileInfo(FOutputDir).isDir()) {
            ShowError(Texts::FolderMissing(FOutputDir));
            return;
        }
    }
    StartBatch(retried);
}

// The list must not be empty, because its first row is read unchecked.
void TConvertForm::StartBatch(const QList<int> &rows)
{
    // Busy before anything else can run: Delete, Convert, Play and closing
    // see a running batch, and a termination signal stops it.
    FStopRequested = false;
    m_skipRequested = false;
    m_batchRows = rows;
    FJobIndex = rows.first();
    EnterBusyMode();
    m_quietFailures.clear();
    m_notes.clear();
    m_afterJobDue = false;
    QList<BatchRow> jobs;
    for (int row : rows) {
        const bool page = RowKind(row) == PageJob;
        // A page job has no local file to measure yet: it goes in as 0, and its size is set once
        // it is downloaded.
        jobs.append({row, page, RowSource(row), page ? 0 : QFileInfo(RowSource(row)).size()});
    }
    m_batchClock.start();
    // A setting of zero or less means one slot for each usable core.
    const int jobSlots = Settings.JobSlots > 0 ? Settings.JobSlots : UsableCpuCount();
    m_batch.Start(jobs, FOutputDir, jobSlots, PathTaken, Settings.MaxOutputNumber);
    ShowBatchPanel();
    // The first jobs start here, as the Convert command's own step.
    m_afterJobDue = true;
    // AfterJob takes no step unless m_afterJobDue is set, so the flag has to be raised before this
    // call.
    AfterJob();
}
