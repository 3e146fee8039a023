/*
 * Builds a dialog around one text given at construction: a read-only view above a Copy and a Close
 * button. Copy reads the text back from the view and leaves the dialog open, while Close goes
 * through the button box to reject().
 */
#include "shell/JobDetailsDlg.h"

#include "app/Texts.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TJobDetailsDlg::TJobDetailsDlg(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("JobDetailsDlg"));
    setWindowTitle(Texts::DetailsTitle);
    auto *layout = new QVBoxLayout(this);

    DetailsText = new QPlainTextEdit(this);
    DetailsText->setObjectName(QStringLiteral("DetailsText"));
    DetailsText->setReadOnly(true);
    // Read-only text takes the mouse only; the keys select too.
    DetailsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long lines wrap, so the whole story shows without scrolling sideways;
    // Copy gives them as the decoder wrote them.
    DetailsText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DetailsText->setPlainText(text);
    DetailsText->setAccessibleName(Texts::DetailsTitle);
    layout->addWidget(DetailsText);

    auto *buttons = new QDialogButtonBox(this);
    // ActionRole makes the box emit neither accepted nor rejected, so a click on Copy reaches only
    // the handler connected below.
    CopyButton = buttons->addButton(Texts::DetailsCopy, QDialogButtonBox::ActionRole);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    CloseButton = buttons->addButton(Texts::DetailsClose, QDialogButtonBox::RejectRole);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // Enter then closes the dialog unless the focus is on Copy; with no explicit default, Qt could
    // pick Copy.
    CloseButton->setDefault(true);
    layout->addWidget(buttons);
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    resize(520, 300);
}

void TJobDetailsDlg::CopyButtonClick()
{
    // Reads the whole document, so a partial selection does not narrow the copy.
    QGuiApplication::clipboard()->setText(DetailsText->toPlainText());
}
