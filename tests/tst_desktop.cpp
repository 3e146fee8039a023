// The program as a desktop citizen: its command line, its catalogues, what
// screen readers learn from it, its keys, and room for every text. CTest runs
// parts of it again under German and French, at scale factor 2 and at 120 dpi.
#include "app/CommandLine.h"
#include "app/Texts.h"
#include "app/Translations.h"
#include "conversion/JobDetails.h"
#include "shell/JobDetailsDlg.h"
#include "shell/StatusPanel.h"
#include "shell/YoutubeUnit.h"
#include "support/BusyBatch.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <csignal>
#include <functional>

namespace {

// Characters of a long job name's start and of its end that the busy status
// line shows at the window's default size: "Harbour Ligh" and "x take 2.flv".
constexpr int kNameSeen = 12;

// Object names, not captions. englishTexts() and translatedTexts() list their expected captions in
// this order, and keys() pairs this table with its spies by index, so a change here has to be made
// in those places too.
const char *const kButtons[] = {"AddToolButton",     "YoutubeButton",  "DeleteToolButton",
                                "ConvertToolButton", "PlayToolButton", "StopToolButton"};

// Source and translation of every message of a catalogue.
QList<QPair<QString, QString>> Catalogue(const QString &path)
{
    // A file that can't be opened gives an empty list, and loops over an empty list check nothing.
    // That is why both callers test the size of the list first.
    QList<QPair<QString, QString>> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    // Lives outside the loop because source and translation are siblings: the source is remembered
    // here until the translation that follows it turns up.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            // Read before the loop below moves the reader on, as attributes() belongs to the
            // current start element only.
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            // A counted text has one form for each plural of the language.
            QStringList forms;
            QString text;
            // Walked token by token, since readElementText() would treat a numerusform child as an
            // error.
            while (!xml.atEnd()) {
                const QXmlStreamReader::TokenType token = xml.readNext();
                if (token == QXmlStreamReader::Characters)
                    text += xml.text();
                else if (token == QXmlStreamReader::StartElement && xml.name() == u"numerusform")
                    forms << xml.readElementText();
                else if (token == QXmlStreamReader::EndElement && xml.name() == u"translation")
                    break;
            }
            // A plain translation is handled as a text with one form, so the loop below serves
            // both kinds.
            if (forms.isEmpty())
                forms << text;
            // A counted text gives one pair for each form, with the source repeated. An unfinished
            // one gives empty translations whatever it holds, which makes catalogues() fail on it.
            for (const QString &text : forms)
                out.append({source, unfinished ? QString() : text});
        }
    }
    // Malformed XML ends the loops as well, because atEnd() is true after an error. What was read
    // up to there is returned.
    return out;
}

// Sorted, so that a translation may change the order: "%1 of %2" and "%2: %1" both give %1, %2.
// Repeats are kept, so a placeholder used twice in the source has to be there twice in the
// translation. In "Read %2%" only %2 counts, as no digit or n follows the last percent sign.
QStringList Placeholders(const QString &text)
{
    QStringList out;
    static const QRegularExpression placeholder(QStringLiteral("%[0-9n]"));
    for (const auto &m : placeholder.globalMatch(text))
        out << m.captured();
    out.sort();
    return out;
}

// Every visible label, button and group box under `top` that needs more room
// than it has, or reaches past top's edge. The status line may be narrower
// than its text: it cuts it itself, with an ellipsis, and shows the whole
// text as its tool tip.
QStringList CutOff(QWidget *top)
{
    QStringList cut;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // isVisibleTo() leaves out widgets that are hidden themselves or sit in a hidden parent,
        // whose geometry may not have been laid out.
        if (!w->isVisibleTo(top))
            continue;
        // A widget's position is relative to its own parent, so it is mapped to `top` before it is
        // compared with top's rectangle.
        const QRect within(w->mapTo(top, QPoint()), w->size());
        // Limited to widgets that carry text and to the batch panel; others may reach past the
        // edge unreported. There is no `continue` after a hit, so one widget can be listed twice,
        // once for its place and once for its size.
        if (!top->rect().contains(within)
            && (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                || qobject_cast<QGroupBox *>(w) || w->objectName() == u"BatchPanel"))
            cut << QStringLiteral("%1: %2,%3 %4x%5 reaches past the window's %6x%7")
                       .arg(w->objectName())
                       .arg(within.x())
                       .arg(within.y())
                       .arg(within.width())
                       .arg(within.height())
                       .arg(top->width())
                       .arg(top->height());
        // Skipped only here, after the check against the edge: the status line may be too narrow
        // for its text, but it still has to lie within the window.
        if (qobject_cast<TStatusPanel *>(w))
            continue;
        QSize need;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->text().isEmpty())
                continue;
            text = label->text();
            // A wrapped label trades width for height, so its sizeHint() is just one possible
            // shape. What counts is its narrowest width and the height its text takes at the width
            // it has now. A label without wrapping needs its full sizeHint().
            need = label->wordWrap()
                       ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                       : label->sizeHint();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            need = button->sizeHint();
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            text = group->title();
            // The minimum size hint takes in both the title and the layout inside the box.
            need = group->minimumSizeHint();
        } else {
            continue;
        }
        // Either direction is enough: a label of 80x17 that needs 95x17 is reported for its width
        // alone.
        if (w->width() < need.width() || w->height() < need.height())
            cut << QStringLiteral("%1 \"%2\": %3x%4, needs %5x%6")
                       .arg(w->objectName(), text)
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
    }
    return cut;
}

// Runs `look` on the next modal window once it shows, then closes it; `open`
// opens it and returns when it has closed. False when none showed.
bool WhileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look)
{
    // `open` blocks in the event loop of the dialog, and the timers fire from that loop. This is
    // why they are started before `open` is called, and why the lambdas may capture locals by
    // reference: the timers are gone when this function returns.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // The poll goes on until the window is really visible, so `look` doesn't measure one that
        // is still being set up.
        if (!modal || !modal->isVisible())
            return;
        // Stopped before `look` runs, so that it is called once even if it lets events through
        // itself.
        poll.stop();
        seen = true;
        look(modal);
        // Rejecting the dialog ends its event loop, which lets `open` return.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    // Keeps a test from hanging: after ten seconds a dialog that is still modal is closed, whether
    // the poll saw it or not. If the poll didn't, `seen` stays false and the caller's check fails.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    poll.start();
    giveUp.start(10000);
    open();
    return seen;
}

// The description is copied when the event arrives, because the text of the object may be another
// by the time the test looks at it.
struct RecordedEvent {
    QObject *object;
    QAccessible::Event type;
    QString description;
};
// Global because an accessibility update handler is a plain function pointer and can't carry a
// test's own list.
QList<RecordedEvent> g_recorded;
void RecordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    // An object without an accessible interface is still recorded, with an empty description.
    g_recorded.append(
        {event->object(), event->type(), iface ? iface->text(QAccessible::Description) : QString()});
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void commandLine_data();
    void commandLine();
    void programCommandLine_data();
    void programCommandLine();
    void signalWhileStartupBox_data();
    void signalWhileStartupBox();

    void catalogues_data();
    void catalogues();
    void englishTexts();
    void translatedTexts();

    void accessibleNames();
    void statusAnnouncedAtJobBoundaries();
    void keys_data();
    void keys();

    void nothingCutOff();
    void busyLineNamesJob();
    void lastColumnReachesEdge();

private:
    // Made in initTestCase() and kept for the whole run. The tests ask it for Language(), which is
    // empty when no catalogue was loaded.
    TTranslations *m_translations = nullptr;
};

void TestDesktop::initTestCase()
{
    // As the program does at start: the catalogues for the user's language.
    m_translations = new TTranslations;
    // Done before the first test builds a window, so that the captions find the catalogues in
    // place.
    m_translations->Install();
}

void TestDesktop::commandLine_data()
{
    // In the rows for help, version and an unknown option the sources are empty, even where a file
    // came first: only a Run hands on files.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("option");
    QTest::newRow("none") << QStringList{} << int(TCommandLine::Run) << QStringList{} << QString();
    QTest::newRow("sources") << QStringList{"a.flv", "http://x/watch?v=1"} << int(TCommandLine::Run)
                             << QStringList{"a.flv", "http://x/watch?v=1"} << QString();
    QTest::newRow("help") << QStringList{"a.flv", "--help"} << int(TCommandLine::Help) << QStringList{}
                          << QString();
    QTest::newRow("-h") << QStringList{"-h"} << int(TCommandLine::Help) << QStringList{} << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(TCommandLine::Version) << QStringList{}
                             << QString();
    // Whichever of the two comes first decides.
    QTest::newRow("first of help and version")
        << QStringList{"--version", "--help"} << int(TCommandLine::Version) << QStringList{} << QString();
    // An unknown option outweighs a --help given before it, and of two unknown ones the first is
    // reported.
    QTest::newRow("unknown") << QStringList{"--help", "-x", "--bogus"} << int(TCommandLine::Unknown)
                             << QStringList{} << "-x";
    QTest::newRow("Qt's own options are no exception")
        << QStringList{"-platform", "offscreen"} << int(TCommandLine::Unknown) << QStringList{}
        << "-platform";
    // Only the first "--" is a separator. The second comes after the end of the options and so is
    // a file name like the rest.
    QTest::newRow("-- ends the options")
        << QStringList{"a.flv", "--", "--help", "-x", "--"} << int(TCommandLine::Run)
        << QStringList{"a.flv", "--help", "-x", "--"} << QString();
    QTest::newRow("a lone dash is a file")
        << QStringList{"-"} << int(TCommandLine::Run) << QStringList{"-"} << QString();
}

void TestDesktop::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, sources);
    QFETCH(QString, option);
    const TCommandLine line = ParseCommandLine(arguments);
    QCOMPARE(int(line.action), action);
    QCOMPARE(line.sources, sources);
    QCOMPARE(line.option, option);
}

void TestDesktop::programCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // DISPLAY; none of the other display variables is set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // standard output; "*" for any first line
    QTest::addColumn<QString>("err"); // the one line on standard error, without its end

    // Read in this process's language. The child inherits the same locale variables, so both sides
    // of the comparison use the same catalogue.
    const QString usage = Texts::Usage;
    // An empty display with exit code 0 shows that help is answered before a display is needed.
    QTest::newRow("help") << QStringList{"--help"} << QString() << 0 << usage << QString();
    QTest::newRow("-h after a file") << QStringList{"a.flv", "-h"} << QString() << 0 << usage << QString();
    QTest::newRow("version") << QStringList{"--version"} << QString() << 0 << "Wavelark 1.2\n" << QString();
    // A wrong option ends with 2, a missing display with 1, so a script can tell them apart.
    QTest::newRow("unknown option") << QStringList{"--bogus", "--help"} << QString() << 2 << QString()
                                    << Texts::UnknownOption(QStringLiteral("--bogus"));
    QTest::newRow("no display") << QStringList{"a.flv"} << QString() << 1 << QString()
                                << QString(Texts::NoDisplay);
    // Behind "--" the word --help is a file. The program therefore goes on to open its window and
    // fails for want of a display, where the help row above ends with 0.
    QTest::newRow("-- ends the options")
        << QStringList{"--", "--help"} << QString() << 1 << QString() << QString(Texts::NoDisplay);
    // An X display that nobody serves: Qt would abort.
    QTest::newRow("display not there")
        << QStringList{} << ":9917" << 1 << QString() << QString(Texts::NoDisplay);
}

void TestDesktop::programCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: inherited from a test run on the offscreen platform, it would let
    // the program start without any display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wavelark"), arguments);
    // Also false when the program couldn't be started at all, for instance because it isn't next
    // to the test executable.
    QVERIFY(program.waitForFinished(30000));
    // Checked ahead of the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    // The table holds the message without its line end, so exactly one line is accepted; any extra
    // warning on standard error fails the row.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err.isEmpty() ? QString() : err + u'\n');
    QCOMPARE(program.exitCode(), exitCode);
}

void TestDesktop::signalWhileStartupBox_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestDesktop::signalWhileStartupBox()
{
    // Without a sound device the start-up box waits for OK; one signal ends
    // the program there, as it does an idle window, and the window never opens.
    QFETCH(int, signalNumber);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("wavelark-no-such-driver"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wavelark_startuptarget"));
    QVERIFY(program.waitForStarted(10000));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            program.waitForReadyRead(50);
            out += program.readAllStandardOutput();
            return out.contains("box\n") || program.state() == QProcess::NotRunning;
        },
        20000));
    QCOMPARE(out, QByteArray("box\n"));
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    const bool ended = program.waitForFinished(10000);
    out += program.readAllStandardOutput();
    QVERIFY2(ended, out.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(out, QByteArray("box\n"));
}

void TestDesktop::catalogues_data()
{
    QTest::addColumn<QString>("path");
    // These are the .ts files in the source tree, not compiled catalogues, so a gap shows up even
    // before a catalogue is built.
    for (const char *language : {"de", "fr"})
        QTest::newRow(language) << QStringLiteral(WAVELARK_SOURCE_DIR "/translations/wavelark_%1.ts")
                                       .arg(QLatin1String(language));
}

void TestDesktop::catalogues()
{
    QFETCH(QString, path);
    const auto messages = Catalogue(path);
    // A floor well below the real number of messages: it catches a file that is absent or broken
    // off early, for which the loop below would have little or nothing to check.
    QVERIFY2(messages.size() > 50, qPrintable(path));
    // Complete: every text has a translation with the same placeholders, and
    // the texts in the sources are all there (a new text makes lupdate add it).
    for (const auto &[source, translation] : messages) {
        QVERIFY2(!translation.isEmpty(), qPrintable(source));
        // Holds for each plural form by itself. A singular that spells out "one" instead of using
        // %n would fail here.
        QCOMPARE(Placeholders(translation), Placeholders(source));
    }
    QStringList sources;
    for (const auto &m : messages)
        sources << m.first;
    // Samples only: a short text, the usage text and one with two placeholders. They are compared
    // with the raw source strings, so the language of the run doesn't matter.
    for (const QString &text :
         {QString::fromUtf8(Texts::StopBatch.source), QString::fromUtf8(Texts::Usage.source),
          QStringLiteral("Downloading \"%1\": Read %2%")})
        QVERIFY2(sources.contains(text), qPrintable(text));
}

void TestDesktop::englishTexts()
{
    // Run under C.UTF-8: no catalogue is loaded, and every text of a
    // catalogue reads as its English source, byte for byte.
    QCOMPARE(m_translations->Language(), QString());
    // The German catalogue serves only as a list of the sources here; its translations aren't
    // used.
    const auto messages = Catalogue(QStringLiteral(WAVELARK_SOURCE_DIR "/translations/wavelark_de.ts"));
    QVERIFY(!messages.isEmpty());
    // Without a count, translate() leaves %n as it is, so counted sources compare equal too. Their
    // repeats, one for each form, do no harm.
    for (const auto &m : messages)
        QCOMPARE(QCoreApplication::translate("Texts", m.first.toUtf8().constData()), m.first);

    // The texts put together from parts read as they did before they could be translated.
    QCOMPARE(Texts::Converting(QStringLiteral("a %1.flv")), QStringLiteral("Converting \"a %1.flv\" ..."));
    QCOMPARE(Texts::DownloadRead(QStringLiteral("http://x"), 42),
             QStringLiteral("Downloading \"http://x\": Read 42%"));
    // The address holds a %2 of its own. Filled in by one arg() call after another, that %2 would
    // be replaced by the status as well; it has to come out untouched.
    QCOMPARE(Texts::DownloadStatus(QStringLiteral("http://%2"), QStringLiteral("Connected.")),
             QStringLiteral("Downloading \"http://%2\": Connected."));
    QCOMPARE(Texts::FolderMissing(QStringLiteral("/o")), QStringLiteral("Directory \"/o\" don't exists."));
    QCOMPARE(Texts::WithKey(QStringLiteral("Stop Play"), QStringLiteral("Ctrl+Shift+P")),
             QStringLiteral("Stop Play (Ctrl+Shift+P)"));
    // Counted texts: one, and more than one.
    QCOMPARE(Texts::FilesConverted(1, 1), QStringLiteral("1 file converted"));
    QCOMPARE(Texts::FilesConverted(2, 2), QStringLiteral("2 files converted"));
    // The noun follows the total, not the number converted: 0 of 1 takes "file", 1 of 2 takes
    // "files".
    QCOMPARE(Texts::FilesConverted(0, 1), QStringLiteral("0 of 1 file converted"));
    QCOMPARE(Texts::FilesConverted(1, 2), QStringLiteral("1 of 2 files converted"));

    // With the recorder in place a prompt is noted in `shown` and nobody has to close a box, so
    // the click further down returns at once.
    PromptRecorder prompts;
    TestWindow w;
    QStringList captions;
    for (const char *name : kButtons)
        captions << Child<QToolButton>(w.form.get(), name)->text();
    // The extra parentheses are needed: QCOMPARE is a macro, and the commas between the braces
    // would split its arguments.
    QCOMPARE(captions, (QStringList{"Add FLV File", "Add Youtube Page", "Delete File/Page", "Convert to MP3",
                                    "Play MP3 File", "Stop Play"}));
    QCOMPARE(w->ListView->headerItem()->text(0), QStringLiteral("File / WebPage"));
    QCOMPARE(w->OpenDialog->nameFilters(), (QStringList{"FLV Files (*.flv)", "All Files (*.*)"}));
    QCOMPARE(YoutubeDlg->windowTitle(), QStringLiteral("Youtube WebPage"));
    QCOMPARE(YoutubeDlg->GroupBox->title(), QStringLiteral("Youtube WebPage Address"));
    QCOMPARE(YoutubeDlg->CancelBtn->text(), QStringLiteral("Cancel"));
    QCOMPARE(YoutubeDlg->ExampleLabel->text(),
             QStringLiteral("For example: http://www.videosite.test/watch?v=Xy3aB7kLm0Q"));
    // No row is selected in a new window, so the button can only ask for a selection.
    Click(w.form.get(), "DeleteToolButton");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("INFORMATION"));
    QCOMPARE(prompts.shown[0].text, QStringLiteral("Please select one File or Webpage."));
}

void TestDesktop::translatedTexts()
{
    // Run under LANG=de_DE.UTF-8 and fr_FR.UTF-8: the program's texts and
    // Qt's own come in that language.
    struct Expected {
        QStringList captions;
        QString caption, text, yes, no;
        // Counted texts: 1 of 1, 2 of 2, 0 of 1 and 1 of 2 files converted.
        QStringList counted;
    };
    const QHash<QString, Expected> expected{
        {"de",
         {{"FLV-Datei hinzufügen", "Youtube-Seite hinzufügen", "Datei/Seite entfernen", "In MP3 umwandeln",
           "MP3-Datei abspielen", "Wiedergabe anhalten"},
          "HINWEIS",
          "Bitte wählen Sie eine Datei oder Webseite aus.",
          "&Ja",
          "&Nein",
          {"1 Datei umgewandelt", "2 Dateien umgewandelt", "0 von 1 Datei umgewandelt",
           "1 von 2 Dateien umgewandelt"}}},
        {"fr",
         {{"Ajouter un fichier FLV", "Ajouter une page Youtube", "Retirer fichier/page", "Convertir en MP3",
           "Lire le fichier MP3", "Arrêter la lecture"},
          "INFORMATION",
          "Veuillez sélectionner un fichier ou une page web.",
          "&Oui",
          "&Non",
          {"1 fichier converti", "2 fichiers convertis", "0 fichier sur 1 converti",
           "1 sur 2 fichiers convertis"}}},
    };
    const QString language = m_translations->Language();
    QVERIFY2(expected.contains(language), qPrintable("no catalogue loaded for " + QLocale::system().name()));
    const Expected &e = expected[language];

    TestWindow w;
    QStringList captions;
    for (const char *name : kButtons)
        captions << Child<QToolButton>(w.form.get(), name)->text();
    QCOMPARE(captions, e.captions);
    QCOMPARE(QStringList({Texts::FilesConverted(1, 1), Texts::FilesConverted(2, 2),
                          Texts::FilesConverted(0, 1), Texts::FilesConverted(1, 2)}),
             e.counted);

    // Qt's own message boxes, as the user sees them.
    QString title, text, button;
    QVERIFY(WhileModal([&] { Click(w.form.get(), "DeleteToolButton"); },
                       [&](QWidget *modal) {
                           auto *box = qobject_cast<QMessageBox *>(modal);
                           QVERIFY(box);
                           title = box->windowTitle();
                           text = box->text();
                       }));
    QCOMPARE(title, e.caption);
    QCOMPARE(text, e.text);
    QString yes, no;
    QVERIFY(WhileModal(
        [&] { Prompts::Current().AskQuestion(w.form.get(), Texts::QuestionCaption, Texts::StopBatch); },
        [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
        }));
    QCOMPARE(yes, e.yes);
    QCOMPARE(no, e.no);

    // A row's menu: every entry translated, each with an access key of its own.
    QVERIFY(w->AddPageJob(TestSettings().SiteBase + "/watch?v=abcdefghijk"));
    std::unique_ptr<QMenu> menu(w->MakeJobMenu(0));
    QSet<QChar> keys;
    int entries = 0;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++entries;
        const QString text = action->text();
        const qsizetype amp = text.indexOf(u'&');
        QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
        QVERIFY2(!keys.contains(text.at(amp + 1).toLower()), qPrintable(text));
        keys.insert(text.at(amp + 1).toLower());
    }
    QCOMPARE(entries, 8);
    QVERIFY(!menu->findChild<QAction *>("CopyPathAction")->text().contains("Copy"));

    // A job's details: the window and its buttons, each button with a key of its own.
    TJobDetailsDlg details(QString(), w.form.get());
    QCOMPARE(details.windowTitle(), Texts::DetailsTitle.tr());
    QVERIFY(details.windowTitle() != QLatin1String(Texts::DetailsTitle.source));
    const QString copy = details.CopyButton->text();
    const QString close = details.CloseButton->text();
    QVERIFY2(copy != QLatin1String(Texts::DetailsCopy.source) && copy.contains(u'&'), qPrintable(copy));
    QVERIFY2(close != QLatin1String(Texts::DetailsClose.source) && close.contains(u'&'), qPrintable(close));
    QVERIFY(copy.at(copy.indexOf(u'&') + 1).toLower() != close.at(close.indexOf(u'&') + 1).toLower());
}

void TestDesktop::accessibleNames()
{
    PromptRecorder prompts;
    TestWindow w;
    const struct {
        // Names and descriptions are the English ones, so this test belongs in a run without a
        // catalogue. A button's name is its caption, and its description adds the key in brackets.
        const char *object;
        QString name;
        QString description;
    } expected[] = {
        {"ListView", "Job list", "FLV files and Youtube WebPages to convert, with the MP3 file of each"},
        {"Panel0", "Publisher", TestSettings().PublisherUrl},
        {"Panel1", "Status", QString()},
        {"AddToolButton", "Add FLV File", "Add FLV File (Ctrl+O)"},
        {"YoutubeButton", "Add Youtube Page", "Add Youtube Page (Ctrl+L)"},
        {"DeleteToolButton", "Delete File/Page", "Delete File/Page (Del)"},
        {"ConvertToolButton", "Convert to MP3", "Convert to MP3 (Ctrl+R)"},
        {"PlayToolButton", "Play MP3 File", "Play MP3 File (Ctrl+P)"},
        {"StopToolButton", "Stop Play", "Stop Play (Ctrl+Shift+P)"},
    };
    for (const auto &e : expected) {
        // The interface belongs to Qt's own cache and must not be deleted here.
        QAccessibleInterface *iface =
            QAccessible::queryAccessibleInterface(Child<QWidget>(w.form.get(), e.object));
        QVERIFY2(iface, e.object);
        QCOMPARE(iface->text(QAccessible::Name), e.name);
        QCOMPARE(iface->text(QAccessible::Description), e.description);
    }
}

void TestDesktop::statusAnnouncedAtJobBoundaries()
{
    PromptRecorder prompts;
    TestWindow w;
    auto *panel = Child<QLabel>(w.form.get(), "Panel1");
    // As when a screen reader runs: Qt hands events on only then.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QAccessible::installUpdateHandler(RecordEvent);
    g_recorded.clear();
    // Returns the panel's announcements and empties the list, so each comparison below sees only
    // what came since the one before. Events from other widgets are thrown away with it.
    const auto announced = [panel] {
        QStringList out;
        for (const RecordedEvent &e : std::as_const(g_recorded)) {
            if (e.object == panel && e.type == QAccessible::DescriptionChanged)
                out << e.description;
        }
        g_recorded.clear();
        return out;
    };

    // A job starts: its text is announced once. The real start, which stops
    // early here for want of an output name.
    w->FJobIndex = 0;
    // The state of a running job is set by hand, so no file or converter is needed.
    w->FDisplayName = QStringLiteral("clip.flv");
    w->StartDecoder();
    QCOMPARE(announced(), QStringList{"Converting \"clip.flv\" ..."});
    // Progress in between is not.
    w->EnterBusyMode();
    // Twenty different texts, each of which changes the label, so silence here can't come from the
    // text staying the same.
    for (int kb = 1; kb <= 20; ++kb)
        w->SetStatusLine(Texts::Converting(QStringLiteral("clip.flv")) + u' '
                         + Texts::Kilobytes(QString::number(kb)));
    QCOMPARE(announced(), QStringList{});
    // The batch ends: the empty line is announced.
    w->SetCommandsEnabled(true);
    // One announcement of an empty text, which is not the same as the empty list above, where
    // nothing was announced.
    QCOMPARE(announced(), QStringList{QString()});
    // Undone in the end, or the windows of the tests after this one would go on filling
    // g_recorded.
    QAccessible::installUpdateHandler(nullptr);
    platform->setActive(false);
}

void TestDesktop::keys_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Add FLV File") << "AddToolButton" << QKeySequence(Qt::CTRL | Qt::Key_O);
    QTest::newRow("Add Youtube Page") << "YoutubeButton" << QKeySequence(Qt::CTRL | Qt::Key_L);
    QTest::newRow("Delete File/Page") << "DeleteToolButton" << QKeySequence(Qt::Key_Delete);
    QTest::newRow("Convert to MP3") << "ConvertToolButton" << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("Play MP3 File") << "PlayToolButton" << QKeySequence(Qt::CTRL | Qt::Key_P);
    // Differs from the key for playing only by Shift, so a mix-up of the two shows as a click on
    // the wrong button.
    QTest::newRow("Stop Play") << "StopToolButton" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
}

void TestDesktop::keys()
{
    QFETCH(QString, button);
    QFETCH(QKeySequence, key);
    PromptRecorder prompts;
    TestWindow w;
    // Qt delivers shortcuts only to the active window, hence the wait.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // The keys have to work while the list has the focus, where the list itself could take them
    // first.
    w->ListView->setFocus();
    auto *b = Child<QToolButton>(w.form.get(), qPrintable(button));
    // The key presses its button, and only that one, and the tool tip names it.
    QList<QSignalSpy *> spies;
    // One spy for each button in the order of kButtons, so that spies[i] belongs to kButtons[i].
    for (const char *name : kButtons)
        spies << new QSignalSpy(Child<QToolButton>(w.form.get(), name), &QToolButton::clicked);
    // This key opens a dialog that waits for an answer, so the answer has to be arranged before
    // the key is pressed.
    if (button == u"YoutubeButton")
        AnswerPageDialog(QString(), QStringLiteral("CancelBtn"));
    QTest::keySequence(w.form.get(), key);
    // The 6 is the size of kButtons and has to grow with it.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(spies[i]->count(), QLatin1String(kButtons[i]) == button ? 1 : 0);
    qDeleteAll(spies);
    // Compared in the platform's own spelling of the key, for instance " (Ctrl+O)" at the end of
    // the tip.
    QVERIFY2(b->toolTip().endsWith(" (" + key.toString(QKeySequence::NativeText) + ")"),
             qPrintable(b->toolTip()));
}

void TestDesktop::nothingCutOff()
{
    // Long texts where a text can be long: a row's caption and the messages.
    PromptRecorder prompts;
    TestWindow w;
    AddFile(w, prompts, "/videos/" + QString(60, u'x') + ".flv");
    Prompts::Install(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    const QStringList windowCut = CutOff(w.form.get());
    QVERIFY2(windowCut.isEmpty(), qPrintable(windowCut.join(u'\n')));

    YoutubeDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(YoutubeDlg));
    const QStringList dialogCut = CutOff(YoutubeDlg);
    QVERIFY2(dialogCut.isEmpty(), qPrintable(dialogCut.join(u'\n')));
    // The example address in the dialog is whole, and within the dialog.
    QVERIFY(YoutubeDlg->ExampleLabel->width() >= YoutubeDlg->ExampleLabel->sizeHint().width());
    QVERIFY(YoutubeDlg->rect().contains(
        QRect(YoutubeDlg->ExampleLabel->mapTo(YoutubeDlg, QPoint()), YoutubeDlg->ExampleLabel->size())));
    YoutubeDlg->hide();

    // A job's details: its buttons whole in every language.
    TJobDetailsDlg details(
        JobStoryText({w->RowSource(0), {}, {JobPhase::Failed, -1, Texts::ReasonNoOutput}, {}}), w.form.get());
    details.show();
    QVERIFY(QTest::qWaitForWindowExposed(&details));
    const QStringList detailsCut = CutOff(&details);
    QVERIFY2(detailsCut.isEmpty(), qPrintable(detailsCut.join(u'\n')));
    details.hide();

    {
        // The busy window, as it opens: a batch whose third job converts
        // while the status bar holds the publisher, the status line and the
        // batch panel with its time left.
        QTemporaryDir dir;
        BusyBatch batch(dir.path());
        PromptRecorder busyPrompts;
        TestWindow busy(batch.Settings(TestSettings()));
        for (const char *word : {"ok", "broken", "slow", "ok"})
            AddFile(busy, busyPrompts,
                    BusyBatch::MakeInput(dir.path() + "/in/Harbour Lights, " + QString(30, u'x') + u' ' + word
                                             + QString::number(busy->RowCount()) + ".flv",
                                         word, 3 << 20));
        QVERIFY(QTest::qWaitForWindowExposed(busy.form.get()));
        QVERIFY(batch.Start(busy, busyPrompts));
        QVERIFY(busy->StatusBar->isVisible());
        const QStringList busyCut = CutOff(busy.form.get());
        const bool stopped = BusyBatch::Stop(busy);
        QVERIFY2(busyCut.isEmpty(), qPrintable(busyCut.join(u'\n')));
        QVERIFY(stopped);
    }

    const std::function<void()> boxes[] = {
        [&] { ShowMessageBox(TMessageKind::Information, w.form.get(), Texts::BatchSucceeded); },
        [&] { ShowMessageBox(TMessageKind::Error, w.form.get(), Texts::CantConvert(w->RowSource(0))); },
        [&] { ShowMessageBox(TMessageKind::Startup, nullptr, Texts::AudioCantInit); },
        [&] { Prompts::Current().AskQuestion(w.form.get(), Texts::QuestionCaption, Texts::StopBatch); },
    };
    for (const auto &open : boxes) {
        QStringList cut{"not shown"};
        QVERIFY(WhileModal(open, [&](QWidget *modal) { cut = CutOff(modal); }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }
}

void TestDesktop::busyLineNamesJob()
{
    // The window as it opens, converting a job whose name is far too long
    // for the status line: the line keeps its words, the quotes and the
    // size, and enough of the name's start and end to tell the job.
    QTemporaryDir dir;
    BusyBatch batch(dir.path());
    PromptRecorder prompts;
    TestWindow busy(batch.Settings(TestSettings()));
    const QString name = "Harbour Lights, " + QString(60, u'x') + " take %1.flv";
    for (const char *word : {"ok", "slow"})
        AddFile(busy, prompts,
                BusyBatch::MakeInput(dir.path() + "/in/" + name.arg(busy->RowCount() + 1), word, 3 << 20));
    QVERIFY(QTest::qWaitForWindowExposed(busy.form.get()));
    QVERIFY(batch.Start(busy, prompts));
    auto *line = Child<TStatusPanel>(busy.form.get(), "Panel1");
    const QString full = line->FullText();
    const QString shown = line->text();
    const bool stopped = BusyBatch::Stop(busy);
    QVERIFY(stopped);

    const QString job = name.arg(2);
    const qsizetype at = full.indexOf(job);
    QVERIFY2(at > 0, qPrintable(full));
    const QString before = full.left(at);
    const QString after = full.mid(at + job.size());
    // The size is there, after the name's closing quote.
    QVERIFY2(after.contains(u"MB") || after.contains(u"kB") || after.contains(u"Mo") || after.contains(u"ko"),
             qPrintable(full));
    const QString why = full + u'\n' + shown;
    QVERIFY2(shown != full, qPrintable(why)); // else the name was not long enough to test anything
    QVERIFY2(shown.startsWith(before + job.left(kNameSeen)), qPrintable(why));
    QVERIFY2(shown.endsWith(job.right(kNameSeen) + after), qPrintable(why));
    QVERIFY2(shown.count(QChar(0x2026)) == 1, qPrintable(why));
    QVERIFY2(line->fontMetrics().horizontalAdvance(shown) <= line->contentsRect().width(), qPrintable(why));
}

void TestDesktop::lastColumnReachesEdge()
{
    PromptRecorder prompts;
    TestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QHeaderView *header = w->ListView->header();
    // The left edge of the last column plus its width is its right edge: 320 + 280 reaches the
    // edge of a viewport 600 wide. The viewport is measured, not the list, because the list's
    // width includes its frame and any scroll bar.
    const auto reachesEdge = [&] {
        return header->sectionPosition(1) + header->sectionSize(1) == w->ListView->viewport()->width();
    };
    QCOMPARE(header->sectionSize(0), 320);
    QVERIFY(reachesEdge());
    const QSize start = w->size();
    w->resize(start.width() + 150, start.height());
    // Retried, because the new size reaches the header only after layout events have been handled.
    QTRY_VERIFY(reachesEdge());
    // The extra 150 go to the last column alone.
    QCOMPARE(header->sectionSize(0), 320);
    // The way back matters too: the last column has to shrink again, or it would run past the
    // edge.
    w->resize(start);
    QTRY_VERIFY(reachesEdge());
    // A width the user gives the first column leaves the last one at the edge.
    header->resizeSection(0, 200);
    // With 120 less in the first column, the last one starts at 200 and has to widen by those 120.
    QTRY_VERIFY(reachesEdge());
}

// Creates the QApplication the widgets need and runs the slots. The include after it is needed
// because a class with Q_OBJECT defined in a .cpp file has its generated code compiled with that
// file.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
