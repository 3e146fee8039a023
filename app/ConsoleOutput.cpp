/*
 * Writes MP3 paths to standard output in row order, and messages and progress to standard error.
 * Results are stored by row, and PrintResults releases them from the front as rows end. On a
 * terminal, m_progressLine remembers what is on screen, so that other output can erase it, write
 * its own line and draw it again. Start must size the row lists before any index is used.
 */
#include "app/ConsoleOutput.h"

#include "app/Texts.h"

#include <QFile>

#include <cstdio>

namespace {
// The terminal's progress line is rewritten at most this often.
constexpr int kProgressMs = 250;
} // namespace

void PrintError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

ConsoleOutput::ConsoleOutput(bool quiet, bool terminal)
    : m_quiet(quiet)
    , m_terminal(terminal)
{
}

void ConsoleOutput::Start(qsizetype rows)
{
    m_results.assign(std::size_t(rows), {});
    m_ended.assign(std::size_t(rows), false);
    m_printed = 0;
}

void ConsoleOutput::SetResult(int index, const QString &path)
{
    m_results[std::size_t(index)] = path;
    // An empty path only clears the stored result; the row stays open and holds back the rows
    // after it.
    if (!path.isEmpty())
        Ended(index);
}

void ConsoleOutput::Ended(int index)
{
    m_ended[std::size_t(index)] = true;
    PrintResults();
}

void ConsoleOutput::EndAll()
{
    // After a stop the MP3s already made stay, each named once.
    m_ended.assign(m_ended.size(), true);
    PrintResults();
}

void ConsoleOutput::PrintResults()
{
    // Stops at the first row still open. If row 1 ends before row 0, nothing is printed; when row
    // 0 ends, both are printed in order. Rows without a path are passed over silently, and
    // m_printed never goes back, so no path is repeated.
    while (m_printed < m_ended.size() && m_ended[m_printed]) {
        if (!m_results[m_printed].isEmpty()) {
            // Standard output may be the same terminal: the line goes under the progress line.
            ClearProgress();
            std::fputs(QFile::encodeName(m_results[m_printed]).constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            RedrawProgress();
        }
        ++m_printed;
    }
}

void ConsoleOutput::Say(const QString &text)
{
    ClearProgress();
    PrintError(text);
    RedrawProgress();
}

void ConsoleOutput::ClearProgress()
{
    if (m_terminal && !m_progressLine.isEmpty()) {
        // Returns to the first column and erases to the end of the line, so a shorter text leaves
        // no remains of a longer one.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

void ConsoleOutput::RedrawProgress()
{
    if (m_terminal && !m_progressLine.isEmpty()) {
        std::fputs(m_progressLine.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
}

void ConsoleOutput::ShowProgress(int done, bool now,
                                 const std::function<std::optional<std::int64_t>()> &msLeft)
{
    const int total = int(m_ended.size());
    if (m_quiet || total == 0)
        return;
    if (!m_terminal) {
        // Plain lines, one for each job that ends.
        if (done != m_shownDone && done > 0) {
            m_shownDone = done;
            PrintError(Texts::JobsDone(done, total));
        }
        return;
    }
    if (!now && m_progressClock.isValid() && m_progressClock.elapsed() < kProgressMs)
        return;
    m_progressClock.start();
    const std::optional<std::int64_t> left = msLeft();
    const QString line =
        left ? Texts::JobsDoneLeft(done, total, Texts::TimeLeft(*left)) : Texts::JobsDone(done, total);
    if (line == m_progressLine)
        return;
    m_progressLine = line;
    std::fputs(("\r\033[K" + line).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void ConsoleOutput::CloseProgress()
{
    if (m_terminal && !m_quiet && !m_progressLine.isEmpty())
        std::fputc('\n', stderr);
    // Forgetting the line keeps a later message from erasing or redrawing it.
    m_progressLine.clear();
}
