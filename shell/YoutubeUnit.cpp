#include "shell/YoutubeUnit.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TYoutubeDlg *YoutubeDlg = nullptr;

namespace {
// Any 11 characters do; the site's identifiers have that length.
constexpr auto kSampleVideoId = "Xy3aB7kLm0Q";
} // namespace

TYoutubeDlg::TYoutubeDlg(const QString &siteBase, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("YoutubeDlg"));
    setWindowTitle(QStringLiteral("Youtube WebPage"));
    setFixedSize(464, 168);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(289, 122, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(374, 122, 75, 25);
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    GroupBox = new QGroupBox(QStringLiteral("Youtube WebPage Address"), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setGeometry(16, 12, 433, 97);

    Edit = new QLineEdit(GroupBox);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(84, 35, 330, 21);

    ExampleLabel = new QLabel(GroupBox);
    ExampleLabel->setObjectName(QStringLiteral("ExampleLabel"));
    ExampleLabel->setGeometry(84, 62, 330, 16);
    ExampleLabel->setText(QStringLiteral("For example: ") + siteBase + QStringLiteral("/watch?v=")
                          + QLatin1String(kSampleVideoId));

    Image = new QLabel(GroupBox);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(16, 24, 57, 65);
    Image->setPixmap(QIcon(QStringLiteral(":/images/site-logo.svg")).pixmap(57, 65));

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Edit);
}
