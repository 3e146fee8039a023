/*
 * Implements the modal prompts with Qt's dialogs and holds the pointer that decides which
 * implementation answers. Callers reach it through Prompts::Current(), and ShowMessageBox adds the
 * caption that fits the message kind on the way. Each message box or folder chooser lives on the
 * stack for one call, while the file-open dialog belongs to the caller and keeps its state between
 * calls.
 */
#include "shell/Prompts.h"

#include "app/Texts.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class QtPrompts final : public Prompts {
public:
    // Startup shares the critical icon with Error; only Information differs.
    static QMessageBox::Icon Icon(TMessageKind kind)
    {
        return kind == TMessageKind::Information ? QMessageBox::Information : QMessageBox::Critical;
    }

    void ShowMessage(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text) override
    {
        const auto icon =
            kind == TMessageKind::Information ? QMessageBox::Information : QMessageBox::Critical;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
        box.exec();
    }

    bool ShowMessageWithCheck(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text,
                              const QString &check) override
    {
        QMessageBox box(Icon(kind), caption, text, QMessageBox::Ok, owner);
        // The box owns the tick and destroys it on return, so its state is read while the box
        // still exists.
        auto *tick = new QCheckBox(check, &box);
        box.setCheckBox(tick);
        box.exec();
        return tick->isChecked();
    }

    void ShowSelectableMessage(TMessageKind kind, QWidget *owner, const QString &caption,
                               const QString &text) override
    {
        QMessageBox box(Icon(kind), caption, text, QMessageBox::Ok, owner);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
    }

    bool AskQuestion(QWidget *owner, const QString &caption, const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        // Enter answers Yes, whereas Escape or closing the window answers No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    QStringList RunOpenDialog(QFileDialog *dialog) override
    {
        if (dialog->exec() != QDialog::Accepted)
            return {};
        const QStringList files = dialog->selectedFiles();
        // Done only after an accepted choice: with a.mp4 and b.mp4 chosen, b.mp4 is preselected
        // next time. A cancelled dialog returns before this.
        if (!files.isEmpty())
            dialog->selectFile(files.last());
        return files;
    }

    bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) override
    {
        QFileDialog chooser(owner, title);
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly, true);
        chooser.setAcceptMode(QFileDialog::AcceptOpen);
        // The empty test is needed because QDir("") means the working directory, which would pass
        // exists().
        if (!folder.isEmpty() && QDir(folder).exists())
            chooser.setDirectory(folder);
        if (chooser.exec() != QDialog::Accepted)
            return false;
        // `folder` is written only once a non-empty path is certain, which keeps the caller's
        // value on each false return.
        const QStringList chosen = chooser.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        folder = chosen.first();
        return true;
    }
};

QtPrompts g_qtPrompts;
Prompts *g_current = &g_qtPrompts;

} // namespace

Prompts &Prompts::Current()
{
    return *g_current;
}

void Prompts::Install(Prompts *prompts)
{
    // Only the pointer is kept, so an installed object must outlive its use; call Install(nullptr)
    // before destroying it.
    g_current = prompts ? prompts : &g_qtPrompts;
}

void ShowMessageBox(TMessageKind kind, QWidget *owner, const QString &text)
{
    // Stays empty for Startup, whose owner is also dropped, so that box opens without a parent
    // window.
    QString caption;
    switch (kind) {
    case TMessageKind::Information: caption = Texts::InformationCaption; break;
    case TMessageKind::Error: caption = Texts::ErrorCaption; break;
    case TMessageKind::Startup: owner = nullptr; break;
    }
    Prompts::Current().ShowMessage(kind, owner, caption, text);
}
