#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "shell/Prompts.h"

#include <utility>

void TConvertForm::ShowInformation(const QString &text)
{
    Modal([&] { ShowMessageBox(TMessageKind::Information, this, text); });
}

void TConvertForm::ShowError(const QString &text)
{
    Modal([&] { ShowMessageBox(TMessageKind::Error, this, text); });
}

bool TConvertForm::ShowErrorWithOptOut(const QString &text)
{
    return Modal([&] {
        return Prompts::Current().ShowMessageWithCheck(TMessageKind::Error, this, Texts::ErrorCaption, text,
                                                       Texts::DontShowFurtherErrors);
    });
}

void TConvertForm::ShowEndBoxes(bool succeeded, const QString &failure)
{
    const QStringList notes = std::exchange(m_notes, {});
    const QStringList failures = std::exchange(m_quietFailures, {});
    const QString noted = notes.isEmpty() ? QString() : Texts::ConvertedWithNotes(notes);
    if (succeeded) {
        ShowInformation(noted.isEmpty() ? QString(Texts::BatchSucceeded)
                                        : Texts::BatchSucceeded + QStringLiteral("\n\n") + noted);
        return;
    }
    if (!failure.isEmpty())
        ShowError(failure);
    // Long lists of paths: the user can select and copy them.
    if (!failures.isEmpty()) {
        const QString text =
            Texts::FailedJobs(failures) + (noted.isEmpty() ? QString() : QStringLiteral("\n\n") + noted);
        Modal([&] {
            Prompts::Current().ShowSelectableMessage(TMessageKind::Error, this, Texts::ErrorCaption, text);
        });
    } else if (!noted.isEmpty()) {
        Modal([&] {
            Prompts::Current().ShowSelectableMessage(TMessageKind::Information, this,
                                                     Texts::InformationCaption, noted);
        });
    }
}
