/*
 * Shows the form's message boxes, each inside Modal and through the current Prompts. ShowEndBoxes
 * empties the notes and failures gathered in the form and shows what EndBoxes makes of them, one
 * box after another.
 */
#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "conversion/BatchEnd.h"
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
    // Modal hands back the prompt's answer: true when the user ticked the check box.
    return Modal([&] {
        return Prompts::Current().ShowMessageWithCheck(TMessageKind::Error, this, Texts::ErrorCaption, text,
                                                       Texts::DontShowFurtherErrors);
    });
}

void TConvertForm::ShowEndBoxes(bool succeeded, const QString &failure)
{
    // Both lists are emptied before the first box opens, so a later call cannot show the same
    // entries again.
    const QStringList notes = std::exchange(m_notes, {});
    const QStringList failures = std::exchange(m_quietFailures, {});
    for (const EndBox &box : EndBoxes(succeeded, failure, notes, failures)) {
        if (!box.selectable) {
            box.error ? ShowError(box.text) : ShowInformation(box.text);
            continue;
        }
        Modal([&] {
            Prompts::Current().ShowSelectableMessage(
                box.error ? TMessageKind::Error : TMessageKind::Information, this,
                box.error ? Texts::ErrorCaption : Texts::InformationCaption, box.text);
        });
    }
}
