#include "conversion/JobState.h"

#include <QRegularExpression>
#include <QStringList>

JobState AfterBatch(const JobState &state)
{
    if (state.running())
        return {JobPhase::Stopped};
    if (state.phase == JobPhase::Waiting)
        return {JobPhase::NotStarted};
    return state;
}

QString DecoderReason(const QString &output)
{
    // Progress lines end in "\r", messages in "\n".
    const QStringList lines = output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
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
    static const QRegularExpression quotedPath(QStringLiteral(" ?\"/[^\"]*\""));
    return QString(reason).remove(quotedPath);
}
