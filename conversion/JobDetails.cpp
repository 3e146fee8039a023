/*
 * Turns a decoder's raw output and a job's record into text for the user: DecoderMessages filters
 * the output, and JobStoryText lays out the messages the record already holds.
 */
#include "conversion/JobDetails.h"

#include "app/Texts.h"

#include <QRegularExpression>
#include <QStringList>

QString DecoderMessages(const QString &output)
{
    // Progress lines end in "\r" and overwrite each other; messages end in "\n".
    QStringList kept;
    for (const QString &line :
         output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        // "time=1\rDone\r\n" gives "Done": the first piece is progress, and the empty one between
        // \r and \n is skipped.
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.contains(QStringLiteral("time=")))
            kept << trimmed;
    }
    return kept.join(u'\n');
}

QString JobStoryText(const JobStory &story)
{
    QString outcome = Texts::JobStateText(story.state);
    // A row without a phase has only its MP3 to tell whether it was converted.
    if (story.state.phase == JobPhase::None)
        outcome = story.mp3.isEmpty() ? Texts::DetailsNotConverted.tr() : Texts::DetailsConverted.tr();
    QStringList lines{Texts::DetailsSource(story.source)};
    if (!story.mp3.isEmpty())
        lines << Texts::DetailsMp3(story.mp3);
    lines << Texts::DetailsOutcome(outcome) << QString() << Texts::DetailsMessages;
    lines << (story.messages.isEmpty() ? Texts::DetailsNoMessages.tr() : story.messages);
    return lines.join(u'\n');
}
