/*
 * Stands in for the program's prompts: each one is noted in `shown` and answered at once from a
 * queue the test has filled beforehand, with no wait for a user. Open dialogs and folder choosers
 * draw on the same queue, so their answers must be enqueued in the order the prompts will come.
 * Questions and check boxes have queues of their own.
 */
#include "support/PromptRecorder.h"

#include <QFileDialog>

PromptRecorder::PromptRecorder()
{
    Prompts::Install(this);
}

PromptRecorder::~PromptRecorder()
{
    Prompts::Install(nullptr);
}

QStringList PromptRecorder::messages() const
{
    QStringList out;
    // Questions count as message boxes here; the choosers are left out, as their text is a path.
    for (const Shown &s : shown) {
        if (s.kind != u"open" && s.kind != u"folder")
            out << s.text;
    }
    return out;
}

void PromptRecorder::ShowMessage(TMessageKind kind, QWidget *owner, const QString &caption,
                                 const QString &text)
{
    // Indexed by the value of `kind`, so the order must follow TMessageKind.
    static const char *const names[] = {"information", "error", "startup"};
    shown.append({QString::fromLatin1(names[int(kind)]), caption, text, owner, {}});
    if (onMessage)
        onMessage(shown.last());
}

bool PromptRecorder::ShowMessageWithCheck(TMessageKind kind, QWidget *owner, const QString &caption,
                                          const QString &text, const QString &check)
{
    ShowMessage(kind, owner, caption, text);
    // Filled in after ShowMessage returns, so onMessage sees the entry without its check text.
    shown.last().check = check;
    return !ticks.isEmpty() && ticks.dequeue();
}

bool PromptRecorder::AskQuestion(QWidget *owner, const QString &caption, const QString &text)
{
    shown.append({QStringLiteral("question"), caption, text, owner, {}});
    if (onMessage)
        onMessage(shown.last());
    return !replies.isEmpty() && replies.dequeue();
}

QStringList PromptRecorder::RunOpenDialog(QFileDialog *dialog)
{
    const QStringList previous = dialog->selectedFiles();
    shown.append({QStringLiteral("open"),
                  dialog->windowTitle(),
                  previous.isEmpty() ? QString() : previous.first(),
                  dialog->parentWidget(),
                  {}});
    QStringList files = answers.isEmpty() ? QStringList() : answers.dequeue().files;
    // An Answer made from an empty text holds one empty string; dropping it makes the dialog count
    // as cancelled.
    files.removeAll(QString());
    if (!files.isEmpty())
        dialog->selectFile(files.last());
    return files;
}

bool PromptRecorder::ChooseFolder(QWidget *owner, const QString &title, QString &folder)
{
    shown.append({QStringLiteral("folder"), title, folder, owner, {}});
    // value(0) is empty for a list without files, so that cancels too and leaves `folder` as it
    // was.
    const QString answer = answers.isEmpty() ? QString() : answers.dequeue().files.value(0);
    if (answer.isEmpty())
        return false;
    folder = answer;
    return true;
}
