#include "support/TestWindow.h"

#include "shell/YoutubeUnit.h"
#include "support/PromptRecorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TSettings TestSettings()
{
    TSettings s = TSettings::compiledIn();
    s.SiteBase = QStringLiteral("http://www.videosite.test");
    s.PublisherUrl = QStringLiteral("http://www.wavelark.test");
    return s;
}

TestWindow::TestWindow(const TSettings &settings)
    : form(std::make_unique<TConvertForm>(settings))
{
    YoutubeDlg = new TYoutubeDlg(settings.SiteBase);
    form->show();
}

TestWindow::~TestWindow()
{
    form.reset();
    delete YoutubeDlg;
    YoutubeDlg = nullptr;
}

bool Click(QWidget *root, const char *name)
{
    auto *button = Child<QAbstractButton>(root, name);
    if (!button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void AnswerPageDialog(const QString &text, const QString &button)
{
    QTimer::singleShot(0, [text, button] {
        YoutubeDlg->Edit->setText(text);
        YoutubeDlg->Edit->setFocus();
        if (button == u"Enter")
            QTest::keyClick(YoutubeDlg->Edit, Qt::Key_Return);
        else if (button == u"Escape")
            QTest::keyClick(YoutubeDlg->Edit, Qt::Key_Escape);
        else
            QTest::mouseClick(YoutubeDlg->findChild<QPushButton *>(button), Qt::LeftButton);
    });
}

void AddFile(TestWindow &w, PromptRecorder &prompts, const QString &path)
{
    prompts.answers.enqueue(path);
    Click(w.form.get(), "AddToolButton");
}

void AddPage(TestWindow &w, const QString &address)
{
    AnswerPageDialog(address);
    Click(w.form.get(), "YoutubeButton");
}
