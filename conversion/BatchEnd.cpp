/*
 * Turns the outcome of a batch into the texts shown at its end, as plain values, without opening a
 * window itself.
 */
#include "conversion/BatchEnd.h"

#include "app/Texts.h"

std::vector<EndBox> EndBoxes(bool succeeded, const QString &failure, const QStringList &notes,
                             const QStringList &quietFailures)
{
    const QString noted = notes.isEmpty() ? QString() : Texts::ConvertedWithNotes(notes);
    const QString belowNoted = noted.isEmpty() ? QString() : QStringLiteral("\n\n") + noted;
    if (succeeded)
        return {{false, false, Texts::BatchSucceeded + belowNoted}};
    std::vector<EndBox> boxes;
    if (!failure.isEmpty())
        boxes.push_back({true, false, failure});
    // Notes share the box of the quiet failures and get their own only when there are none, so a
    // failed batch shows two boxes at most.
    if (!quietFailures.isEmpty())
        boxes.push_back({true, true, Texts::FailedJobs(quietFailures) + belowNoted});
    else if (!noted.isEmpty())
        boxes.push_back({false, true, noted});
    return boxes;
}

EndNotice BatchEndNotice(const std::vector<EndRow> &rows)
{
    int converted = 0;
    int noted = 0;
    QString first;
    for (const EndRow &row : rows) {
        // A row without a result counts only in the total: three rows with two results, one Noted,
        // give FilesConverted(2, 3) and one note.
        if (row.result.isEmpty())
            continue;
        ++converted;
        noted += row.phase == JobPhase::Noted;
        if (first.isEmpty())
            first = row.result;
    }
    const QString text = Texts::FilesConverted(converted, int(rows.size()));
    return {noted > 0 ? Texts::WithNotes(text, noted) : text, first};
}
