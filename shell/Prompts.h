#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

enum class TMessageKind {
    Information, // caption "INFORMATION", information icon
    Error, // caption "ERROR", error icon
    Startup, // no owner, no caption of ours, error icon
};

// Every modal thing the platform draws goes through here, so that tests can
// answer it and read back what was shown. The program uses Qt's dialogs.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A modal message box with one OK button; returns when it is closed.
    virtual void ShowMessage(TMessageKind kind, QWidget *owner, const QString &caption,
                             const QString &text) = 0;

    // The same box with a check box under its text, unticked at first; true
    // when the user ticked it before closing the box.
    virtual bool ShowMessageWithCheck(TMessageKind kind, QWidget *owner, const QString &caption,
                                      const QString &text, const QString &check) = 0;

    // A message box whose text the user can select and copy.
    virtual void ShowSelectableMessage(TMessageKind kind, QWidget *owner, const QString &caption,
                                       const QString &text)
    {
        ShowMessage(kind, owner, caption, text);
    }

    // A modal Yes/No question; true for Yes. Closing the box answers No.
    virtual bool AskQuestion(QWidget *owner, const QString &caption, const QString &text) = 0;

    // Runs the file-open dialog. The chosen paths in the order chosen, or none
    // when cancelled. The dialog keeps the last one as its starting name for
    // the next use.
    virtual QStringList RunOpenDialog(QFileDialog *dialog) = 0;

    // The folder chooser, opening on `folder` when that folder exists. True and
    // the chosen path in `folder` on a choice; false leaves `folder` alone.
    virtual bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) = 0;

    // The prompts in force; Qt's own unless a test installed others.
    static Prompts &Current();
    // Installs `prompts` (not owned); nullptr puts Qt's back.
    static void Install(Prompts *prompts);
};

// Shows a message of the given kind through the current prompts.
void ShowMessageBox(TMessageKind kind, QWidget *owner, const QString &text);
