#pragma once

#include "support/TestWindow.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class PromptRecorder;

// A batch caught in progress, for looking at the busy window (tst_desktop,
// scripts/screenshot). Its fake decoder reads the first word of each input:
// "ok" makes the MP3 at once, "broken" fails as the real decoder does on a
// file it cannot read, "slow" stays at 40 % until it is stopped.
class BusyBatch {
public:
    // The decoder goes into `dir`/bin, inputs are made where MakeInput says,
    // MP3s go into `dir`/Music.
    explicit BusyBatch(const QString &dir);

    // A window whose decoder is this fake.
    TSettings Settings(const TSettings &base) const;
    // Writes an input of `bytes` bytes that starts with `word`; returns its path.
    static QString MakeInput(const QString &path, const char *word, std::int64_t bytes);

    // Starts the batch of `w`'s list into the output folder and waits until
    // the slow job converts and the batch panel shows the time left. False
    // when that does not come within 10 s.
    bool Start(TestWindow &w, PromptRecorder &prompts);
    // Stops the batch as Esc and Yes would, and waits until the window is idle.
    static bool Stop(TestWindow &w);

    QString bin, out;
};
