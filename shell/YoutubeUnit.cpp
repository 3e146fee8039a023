/*
 * Builds a modal dialog around one line edit, with all the work done in the constructor: the
 * widgets are made first, then given minimum sizes, then placed in nested layouts. The buttons
 * lead straight to QDialog's accept and reject, so a caller learns the outcome from the dialog's
 * result and finds the typed text in the public Edit field. The widgets belong to the dialog
 * through Qt's parent chain and are deleted with it.
 */
#include "shell/YoutubeUnit.h"

#include "app/Texts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// A pointer, because no widget can be built before the QApplication exists; main fills it after
// that and deletes the dialog before the application goes.
TYoutubeDlg *YoutubeDlg = nullptr;

namespace {
// Any 11 characters do; the site's identifiers have that length.
constexpr auto kSampleVideoId = "Xy3aB7kLm0Q";
} // namespace

TYoutubeDlg::TYoutubeDlg(const QString &siteBase, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("YoutubeDlg"));
    setWindowTitle(Texts::PageDialogCaption);
    // This call replaces the whole set of flags, so Qt::Dialog has to be named again.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);

    OKBtn = new QPushButton(Texts::OkCaption, this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    CancelBtn = new QPushButton(Texts::CancelCaption, this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // With auto-default off, OK stays the dialog's default button even while Cancel has the focus.
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    GroupBox = new QGroupBox(Texts::PageAddressCaption, this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));

    Edit = new QLineEdit(GroupBox);
    Edit->setObjectName(QStringLiteral("Edit"));

    ExampleLabel = new QLabel(GroupBox);
    ExampleLabel->setObjectName(QStringLiteral("ExampleLabel"));
    // The path is appended as it stands, so a siteBase ending in a slash would show a double one.
    ExampleLabel->setText(
        Texts::ExampleAddress(siteBase + QStringLiteral("/watch?v=") + QLatin1String(kSampleVideoId)));

    Image = new QLabel(GroupBox);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(57, 65);
    Image->setPixmap(QIcon(QStringLiteral(":/images/site-logo.svg")).pixmap(57, 65));

    // The designed sizes at 96 dpi are the least each part gets; larger fonts,
    // a higher scale or a longer translation make the parts, and the fixed-size
    // dialog with them, as large as their texts need.
    OKBtn->setMinimumSize(75, 25);
    CancelBtn->setMinimumSize(75, 25);
    Edit->setMinimumSize(330, 21);
    ExampleLabel->setMinimumSize(306, 13);
    GroupBox->setMinimumSize(433, 97);
    setMinimumSize(464, 168);

    auto *group = new QGridLayout(GroupBox);
    group->setContentsMargins(16, 8, 19, 8);
    group->setHorizontalSpacing(11);
    group->setVerticalSpacing(6);
    // The logo spans both rows; the edit sits at the bottom of its row and the example at the top
    // of the next, which keeps the two together beside it.
    group->addWidget(Image, 0, 0, 2, 1, Qt::AlignTop);
    group->addWidget(Edit, 0, 1, Qt::AlignBottom);
    group->addWidget(ExampleLabel, 1, 1, Qt::AlignTop);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    // The designed parts add up to the minimum size above: 16 + 433 + 15 = 464 across, 12 + 97 +
    // 13 + 25 + 21 = 168 down.
    auto *dialog = new QVBoxLayout(this);
    dialog->setContentsMargins(16, 12, 15, 21);
    dialog->setSpacing(13);
    dialog->addWidget(GroupBox);
    dialog->addLayout(buttons);
    // Holds the dialog at the layout's size hint, so it follows its contents and cannot be resized
    // by hand.
    dialog->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Edit);
}
