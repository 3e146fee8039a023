#pragma once

#include "shell/Prompts.h"

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// Answers every prompt from a queue and keeps what was shown. Installed for
// its lifetime. An unanswered open dialog or folder chooser counts as cancelled.
class PromptRecorder final : public Prompts {
public:
    struct Shown {
        QString kind; // "information", "error", "startup", "question", "open", "folder"
        QString caption;
        QString text; // message text; for the chooser, the folder it opened on
        QWidget *owner = nullptr;
        QString check; // the check box's text, when the box had one
    };

    PromptRecorder();
    ~PromptRecorder() override;

    // One answer: the files an open dialog returns, in the order chosen, or
    // the folder a chooser returns. An empty text or an empty list cancels.
    struct Answer {
        Answer(const QString &one)
            : files{one}
        {
        }
        Answer(const QStringList &several)
            : files(several)
        {
        }
        QStringList files;
    };
    // Answers for the next open dialogs and folder choosers.
    QQueue<Answer> answers;
    // Answers for the next questions; an unanswered question gets No.
    QQueue<bool> replies;
    // Whether the user ticks the check box of the next boxes that have one;
    // unticked when none is queued.
    QQueue<bool> ticks;
    QList<Shown> shown;
    // Runs while a message box is "open", as the user's time in front of it.
    std::function<void(const Shown &)> onMessage;

    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    void clear() { shown.clear(); }

    void ShowMessage(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text) override;
    bool ShowMessageWithCheck(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text,
                              const QString &check) override;
    bool AskQuestion(QWidget *owner, const QString &caption, const QString &text) override;
    QStringList RunOpenDialog(QFileDialog *dialog) override;
    bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) override;
};
