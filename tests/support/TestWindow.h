#pragma once

#include "shell/ConvertUnit.h"
#include "shell/Settings.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <memory>

class TYoutubeDlg;

// Settings for a window under test: the compiled-in ones with a fixed site address.
TSettings TestSettings();

// TestSettings() for a window whose decoder is a fake (WriteFakeDecoder) in `bin`.
TSettings FakeDecoderSettings(const QString &bin);

// A main window and its page address dialog, as the program makes them.
struct TestWindow {
    explicit TestWindow(const TSettings &settings = TestSettings());
    ~TestWindow();
    TConvertForm *operator->() const { return form.get(); }
    std::unique_ptr<TConvertForm> form;

private:
    // The program has one page dialog; a window made while another lives
    // puts its own in place and gives the earlier one back when it goes.
    TYoutubeDlg *m_earlierDialog = nullptr;
};

// The child of `root` with this object name; fails the test when it is missing.
template <class T>
T *Child(QWidget *root, const char *name)
{
    T *child = root->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no child named %s", name);
    return child;
}

// Clicks the button named `name` as a user would; false when it is disabled.
bool Click(QWidget *root, const char *name);

// While the page address dialog shows next, types `text` and presses the
// button named `button` ("OKBtn", "CancelBtn"), or a key when `button` is
// "Enter" or "Escape".
void AnswerPageDialog(const QString &text, const QString &button = QStringLiteral("OKBtn"));

// Adds rows as the user would: files through the open dialog, pages through
// the page address dialog. Needs a PromptRecorder installed. A disabled button
// fails the running test and queues nothing.
class PromptRecorder;
void AddFile(TestWindow &w, PromptRecorder &prompts, const QString &path);
void AddPage(TestWindow &w, const QString &address);
