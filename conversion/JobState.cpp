/*
 * Pure rules about a job's state and a decoder's words: what a state becomes when its batch ends,
 * which menu entries it allows, and which part of the output is the reason. Nothing is kept
 * between calls but the compiled patterns.
 */
#include "conversion/JobState.h"

#include <QRegularExpression>
#include <QStringList>

JobState AfterBatch(const JobState &state)
{
    if (state.Running())
        return {JobPhase::Stopped};
    if (state.phase == JobPhase::Waiting)
        return {JobPhase::NotStarted};
    return state;
}

bool Retryable(const JobState &state, bool hasMp3)
{
    switch (state.phase) {
    case JobPhase::Failed:
    case JobPhase::Stopped:
    case JobPhase::NotStarted:
    case JobPhase::Skipped: return !hasMp3;
    default: return false;
    }
}

JobMenuEntries JobMenuFor(const JobState &state, bool hasMp3, bool idle, bool anyRetryable)
{
    JobMenuEntries e;
    e.showInFolder = hasMp3;
    // Reading a job's story disturbs no batch.
    e.details = true;
    // While busy, the early return leaves play, remove and both retry entries at false.
    if (!idle) {
        e.copyPath = hasMp3;
        e.skip = state.Running();
        return e;
    }
    e.play = hasMp3;
    e.copyPath = true;
    e.remove = true;
    e.retry = Retryable(state, hasMp3);
    e.retryFailed = anyRetryable;
    return e;
}

QString DecoderReason(const QString &output)
{
    // Progress lines end in "\r", messages in "\n".
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    // No space is allowed before the colon, so "prog: cannot read" loses "prog: " while "cannot
    // read: x" stays whole.
    static const QRegularExpression program(QStringLiteral("^[A-Za-z0-9._-]+: "));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.isEmpty() || line.contains(QStringLiteral("time="))
            || line.startsWith(QStringLiteral("Duration:")))
            continue;
        QString reason = line;
        reason.remove(program);
        return reason;
    }
    return {};
}

QString ShortReason(const QString &reason)
{
    // The space before the quote goes too: 'cannot read input "/a/b.flv": bad' becomes 'cannot
    // read input: bad'.
    static const QRegularExpression quotedPath(QStringLiteral(" ?\"/[^\"]*\""));
    return QString(reason).remove(quotedPath);
}
