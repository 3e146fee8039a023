#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QtTest>

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void startsIdle();
};

void TestShell::startsIdle()
{
    TestWindow w;
    QCOMPARE(w->windowTitle(), QStringLiteral("Wavelark 1.2"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
