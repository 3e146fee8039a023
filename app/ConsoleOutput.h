#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A line on standard error, at once.
void PrintError(const QString &text);

// What the batch without a window writes. Standard output gets each MP3's
// path in row order: a row's line waits for the rows before it. Standard
// error gets the lines the window shows in boxes and, unless quiet, the
// progress: on a terminal one line rewritten in place (other lines go above
// it), otherwise a plain line for each job that ends.
class ConsoleOutput {
public:
    ConsoleOutput(bool quiet, bool terminal);

    // A batch of `rows` rows, none ended.
    void Start(qsizetype rows);
    // The MP3 of the row at `index`; a path ends the row, an empty one
    // clears it (the batch's start).
    void SetResult(int index, const QString &path);
    // The row at `index` has ended without an MP3 of this batch.
    void Ended(int index);
    // Every row has ended: the MP3s made so far, each once.
    void EndAll();
    // A line of its own, above the progress line.
    void Say(const QString &text);
    // `done` jobs have ended. On a terminal the line is rewritten at most
    // every quarter second unless `now`; `msLeft` is asked only then.
    void ShowProgress(int done, bool now, const std::function<std::optional<std::int64_t>()> &msLeft);
    // The progress line is final: what follows starts on a line of its own.
    void CloseProgress();

private:
    void PrintResults();
    void ClearProgress();
    void RedrawProgress();

    bool m_quiet;
    bool m_terminal;
    std::vector<QString> m_results;
    std::vector<bool> m_ended;
    std::size_t m_printed = 0;
    QElapsedTimer m_progressClock;
    QString m_progressLine;
    int m_shownDone = -1;
};
