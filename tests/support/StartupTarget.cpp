// The program's start-up as it runs, for the test that signals it while a
// start-up box is up: wavelark_startuptarget
// The boxes are Qt's own and wait for the user; each says "box" on standard
// output once it is up and its event loop runs, and the main window says
// "window shown" when it appears.
#include "shell/Prompts.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Qt's own prompts, told about first.
class Announced final : public Prompts {
public:
    explicit Announced(Prompts &qt)
        : m_qt(qt)
    {
    }

    void ShowMessage(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text) override
    {
        // The first turn of the box's own event loop.
        QTimer::singleShot(0, [] { Say("box"); });
        m_qt.ShowMessage(kind, owner, caption, text);
    }
    bool ShowMessageWithCheck(TMessageKind kind, QWidget *owner, const QString &caption, const QString &text,
                              const QString &check) override
    {
        QTimer::singleShot(0, [] { Say("box"); });
        return m_qt.ShowMessageWithCheck(kind, owner, caption, text, check);
    }
    bool AskQuestion(QWidget *owner, const QString &caption, const QString &text) override
    {
        QTimer::singleShot(0, [] { Say("box"); });
        return m_qt.AskQuestion(owner, caption, text);
    }
    QStringList RunOpenDialog(QFileDialog *dialog) override { return m_qt.RunOpenDialog(dialog); }
    bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) override
    {
        return m_qt.ChooseFolder(owner, title, folder);
    }

private:
    Prompts &m_qt;
};

class ShowWatch final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("ConvertForm"))
            Say("window shown");
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Announced prompts(Prompts::Current());
    Prompts::Install(&prompts);
    ShowWatch watch;
    app.installEventFilter(&watch);
    const int status = RunWindows({});
    Prompts::Install(nullptr);
    return status;
}
