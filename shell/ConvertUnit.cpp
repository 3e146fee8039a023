#include "shell/ConvertUnit.h"

#include "app/TerminationSignals.h"
#include "app/Texts.h"
#include "conversion/DecoderStop.h"
#include "shell/DesktopNotice.h"
#include "shell/StatusPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

// The images live in this static library; pull them in before first use.
static void InitImages()
{
    // Qt does not allow this macro inside a namespace, so its function stands outside the unnamed
    // one above.
    Q_INIT_RESOURCE(wavelark);
}

// The order of the steps counts. The images must be registered before BuildLayout makes icons of
// them, the widgets must exist before ConnectHandlers connects them, and FormCreate comes last
// because its audio start-up may already put up message boxes.
TConvertForm::TConvertForm(const TSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , Settings(settings)
{
    setObjectName(QStringLiteral("ConvertForm"));
    InitImages();
    BuildLayout();
    ConnectHandlers();
    SetupJobListInput();
    FormCreate();
}

TConvertForm::~TConvertForm()
{
    // The child widgets still exist here, since QObject deletes them after this body has run.
    // FormDestroy depends on that: it asks IsIdle, which reads a button.
    FormDestroy();
}

void TConvertForm::ConnectHandlers()
{
    connect(AddToolButton, &QToolButton::clicked, this, [this] { AddToolButtonClick(); });
    connect(YoutubeButton, &QToolButton::clicked, this, [this] { YoutubeButtonClick(); });
    connect(DeleteToolButton, &QToolButton::clicked, this, [this] { DeleteToolButtonClick(); });
    connect(ConvertToolButton, &QToolButton::clicked, this, [this] { ConvertToolButtonClick(); });
    connect(PlayToolButton, &QToolButton::clicked, this, [this] { PlayToolButtonClick(); });
    connect(StopToolButton, &QToolButton::clicked, this, [this] { StopToolButtonClick(); });
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewDblClick(); });
    connect(EscapeShortcut, &QShortcut::activated, this, [this] { EscapeShortcutActivated(); });
    connect(Timer, &QTimer::timeout, this, [this] { RunTick(); });
    connect(m_frameTimer, &QTimer::timeout, this, [this] { FlushDisplay(); });
}

void TConvertForm::FormCreate()
{
    FOutputDir.clear();
    FInTimer = false;
    FOutputPath.clear();
    FDisplayName.clear();
    FSourcePath.clear();
    FTempVideoPath.clear();
    FJobIndex = -1;
    FReadChunk = 1024;
    FAppDir =
        Settings.DecoderDir.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : Settings.DecoderDir;

    SetupHttpClient();
    Stopper = new DecoderStopper(kDecoderGraceMs, this);
    Stopper->setObjectName(QStringLiteral("Stopper"));
    Notice = new DesktopNotice(Settings.BusAddress, this);
    Notice->setObjectName(QStringLiteral("Notice"));
    // Before the audio start-up, so that no library's handlers come first.
    SignalNotifier = new TerminationSignals(this);
    SignalNotifier->setObjectName(QStringLiteral("SignalNotifier"));
    connect(SignalNotifier, &TerminationSignals::Received, this, [this] { TerminationRequested(); });
    StartAudio();
}

bool TConvertForm::FormCloseQuery() const
{
    // Closing is possible only between batches. closeEvent ignores the event otherwise, which
    // leaves the window open and the batch running.
    return IsIdle();
}

void TConvertForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TConvertForm::FormDestroy()
{
    // A batch still running ends as a stopped one: nothing half-made stays.
    if (!IsIdle())
        AbortBatch();
    StopPreviousDecoder();
    for (const auto &job : m_decoders)
        DeleteVideo(job->tempVideo);
    DeleteVideo(std::exchange(m_downloadedVideo, {}));
    DeleteTempVideo();
}

void TConvertForm::DeleteTempVideo()
{
    DeleteVideo(FTempVideoPath);
}

void TConvertForm::DeleteVideo(const QString &path)
{
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

void TConvertForm::SetCommandsEnabled(bool enabled)
{
    m_busyMode = !enabled;
    BatchPanel->setVisible(!enabled);
    // While busy the status line gets the publisher panel's room: at the
    // window's size it shows the job's name only so.
    m_panel0->setVisible(enabled);
    for (QToolButton *b :
         {AddToolButton, DeleteToolButton, ConvertToolButton, YoutubeButton, PlayToolButton, StopToolButton})
        b->setEnabled(enabled);
    if (enabled) {
        // However often busy mode was entered, idle means the default cursor.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    SetStatusLine(QString());
    if (enabled)
        AnnounceStatusLine();
}

bool TConvertForm::IsIdle() const
{
    // The owner's phase; busy mode covers the instants before its first job
    // and after its end box is due, and a window made busy by hand.
    return m_batch.Idle() && !m_busyMode;
}

bool TConvertForm::Coalesce() const
{
    return m_batch.RunningRows().size() > 1;
}

void TConvertForm::EnterBusyMode()
{
    // For a later job of the same batch the window is busy already; the call then changes nothing,
    // and the status line set just before it stays.
    if (IsIdle())
        SetCommandsEnabled(false);
}

QString TConvertForm::StatusLine() const
{
    return m_panel1->FullText();
}

void TConvertForm::SetStatusLine(const QString &text)
{
    // The job's name is what gives way when the line is too long.
    m_panel1->SetFullText(text, {FDisplayName, FSourcePath});
    emit StatusLineChanged(text);
}

void TConvertForm::AnnounceStatusLine()
{
    m_panel1->Announce();
}
