#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/BatchEnd.h"
#include "shell/DesktopNotice.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>

#include <optional>
#include <vector>

void TConvertForm::ShowBatchPanel()
{
    if (m_batch.Idle())
        return;
    const BatchEstimate &estimate = m_batch.Estimate();
    BatchProgress->setValue(int(estimate.Fraction() * 1000));
    // The job being worked on, counted by the jobs that have ended: with one
    // job at a time, the running job's place.
    const int total = int(m_batch.Rows().size());
    BatchCount->setText(Texts::BatchCount(m_batch.Finished(), total));
    const std::optional<std::int64_t> left = estimate.MsLeft(m_batchClock.elapsed());
    BatchTimeLeft->setText(left ? Texts::TimeLeft(*left) : QString());
    // A text longer than the room kept for it (a thousand rows, or more
    // than 999 minutes left) widens its label for the rest of the run; the
    // status bar lays its panels out again only when told.
    bool grown = false;
    for (QLabel *label : {BatchCount, BatchTimeLeft}) {
        if (label->sizeHint().width() > label->minimumWidth()) {
            label->setMinimumWidth(label->sizeHint().width());
            grown = true;
        }
    }
    if (grown && StatusBar->layout()) {
        StatusBar->layout()->invalidate();
        StatusBar->layout()->activate();
    }
    Notice->Progress(estimate.Fraction());
}

void TConvertForm::NotifyBatchEnd()
{
    Notice->ClearProgress();
    // A hidden or minimised window is not watched, whatever the toolkit
    // says of its activation.
    if (isVisible() && !isMinimized() && isActiveWindow())
        return;
    std::vector<EndRow> rows;
    for (int row : m_batchRows)
        rows.push_back({RowResult(row), RowState(row).phase});
    const EndNotice notice = BatchEndNotice(rows);
    Notice->Notify(notice.text, notice.shown);
}
