#include "support/TestWindow.h"

#include "shell/YoutubeUnit.h"
#include "support/FakeDecoder.h"
#include "support/PromptRecorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TSettings TestSettings()
{
    TSettings s = TSettings::CompiledIn();
    s.SiteBase = QStringLiteral("http://www.videosite.test");
    s.PublisherUrl = QStringLiteral("http://www.wavelark.test");
    // Never the user's session bus: a test that wants one starts its own.
    s.BusAddress = QStringLiteral("disabled:");
    // One job after another, whatever the machine: a test of jobs side by
    // side asks for its number of slots.
    s.JobSlots = 1;
    return s;
}

TSettings FakeDecoderSettings(const QString &bin)
{
    TSettings s = TestSettings();
    s.DecoderMarkers = kFakeMarkers;
    // DecoderDir gets exactly one slash added when it lacks one: "/tmp/bin" becomes "/tmp/bin/".
    s.DecoderDir = bin.endsWith(u'/') ? bin : bin + u'/';
    return s;
}

TestWindow::TestWindow(const TSettings &settings)
    : form(std::make_unique<TConvertForm>(settings))
    , m_earlierDialog(YoutubeDlg)
{
    YoutubeDlg = new TYoutubeDlg(settings.SiteBase);
    form->show();
}

TestWindow::~TestWindow()
{
    form.reset();
    delete YoutubeDlg;
    YoutubeDlg = m_earlierDialog;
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
    // Runs at the next turn of an event loop, which is meant to be the dialog's own, so this must
    // be called before the click that opens it.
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

// Fails the running test when the button cannot be clicked, before any answer
// is queued for a dialog that would never open.
static bool Clickable(TestWindow &w, const char *name)
{
    if (Child<QAbstractButton>(w.form.get(), name)->isEnabled())
        return true;
    // qFail marks the test as failed but returns here, so callers need the false to stop.
    QTest::qFail(qPrintable(QStringLiteral("%1 is disabled").arg(QLatin1String(name))), __FILE__, __LINE__);
    return false;
}

void AddFile(TestWindow &w, PromptRecorder &prompts, const QString &path)
{
    if (!Clickable(w, "AddToolButton"))
        return;
    prompts.answers.enqueue(path);
    Click(w.form.get(), "AddToolButton");
}

void AddPage(TestWindow &w, const QString &address)
{
    if (!Clickable(w, "YoutubeButton"))
        return;
    AnswerPageDialog(address);
    Click(w.form.get(), "YoutubeButton");
}
