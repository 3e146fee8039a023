/*
 * Runs one batch through the window and gathers what it left. The click starts the batch, the wait
 * ends when the window is idle or the time is up, and the boxes and rows are read after that. They
 * are read after a time-out too, so that the failure text can quote them.
 */
#include "support/RunBatch.h"

#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QTest>
#include <QTreeWidget>

BatchRun RunBatch(TestWindow &w, PromptRecorder &prompts, const QString &folder, int timeoutMs)
{
    TConvertForm *form = w.form.get();
    const qsizetype before = prompts.messages().size();
    // Queued before the click: the folder question would otherwise find no answer and count as
    // cancelled.
    prompts.answers.enqueue(folder);
    BatchRun run;
    const bool clicked = Click(form, "ConvertToolButton");
    run.ended = clicked && QTest::qWaitFor([form] { return form->IsIdle(); }, timeoutMs);

    const QStringList messages = prompts.messages();
    // A test that clears the recorder while the batch runs gets them all.
    run.messages = messages.size() >= before ? messages.mid(before) : messages;
    for (int row = 0; row < form->RowCount(); ++row) {
        run.results << form->RowResult(row);
        run.states << form->ListView->topLevelItem(row)->toolTip(1);
    }
    if (!run.ended) {
        run.failure = clicked ? QStringLiteral("the batch did not end within %1 ms").arg(timeoutMs)
                              : QStringLiteral("Convert could not be clicked");
        run.failure += QStringLiteral(": rows [%1], status \"%2\", boxes [%3]")
                           .arg(run.states.join(u", "), form->StatusLine(), run.messages.join(u", "));
        qWarning("%s", qPrintable(run.failure));
    }
    return run;
}
