#pragma once

#include "conversion/JobState.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the end of a batch says, apart from who shows it.

// One box at a batch's end.
struct EndBox {
    bool error = false; // an error box, else an information box
    // Long lists of paths: the user can select and copy them.
    bool selectable = false;
    QString text;
    bool operator==(const EndBox &) const = default;
};

// The boxes in the order they show: `failure` is the error that ended the
// batch early (empty when none), `notes` the lines of the jobs converted
// with a note, `quietFailures` those of the jobs that failed without a box
// of their own.
std::vector<EndBox> EndBoxes(bool succeeded, const QString &failure, const QStringList &notes,
                             const QStringList &quietFailures);

// A row of the batch as it ended.
struct EndRow {
    QString result; // the MP3's path; empty when none was made
    JobPhase phase = JobPhase::None;
};

// The desktop notification for a batch the user did not watch.
struct EndNotice {
    QString text;
    QString shown; // the first MP3 made, whose folder the notification opens; empty when none
    bool operator==(const EndNotice &) const = default;
};
EndNotice BatchEndNotice(const std::vector<EndRow> &rows);
