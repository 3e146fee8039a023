#pragma once

#include "common/UniqueFd.h"
#include "conversion/Batch.h"
#include "conversion/BatchEstimate.h"
#include "conversion/DecoderProcess.h"
#include "conversion/JobState.h"
#include "conversion/PipeText.h"
#include "pagefetch/PageDownload.h"
#include "shell/Settings.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class DecoderStopper;
class DesktopNotice;
class HttpClient;
enum class HttpStatus;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QShortcut;
class QSocketNotifier;
class TStatusPanel;
class TerminationSignals;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

// Counterpart of the inheritable-handle attributes: the flags every pipe end
// is made with.
struct TPipeSecurity {
    int PipeFlags = 0;
};

// A row's kind, which is also its icon index.
enum TJobKind : int {
    FileJob = 0,
    PageJob = 1,
};

// The decoder of one running job: its process, its own pipe and end notice,
// and what it has said. Each running job has one; the window owns them.
struct TDecoderJob {
    int row = -1;
    QString source;
    QString output;
    QString display;
    // A page job's downloaded video, deleted whenever the job ends.
    QString tempVideo;
    // Its temporary file in the output folder, by the name this window gave it.
    QString part;
    // Its last status line text.
    QString status;
    DecoderProcess process;
    UniqueFd outRead;
    UniqueFd inWrite;
    QSocketNotifier *endNotifier = nullptr;
    DecoderOutput said;
    // Its end was seen while a tick ran; its ticks follow that one.
    bool endSeen = false;
};

// The process record the other parts look at: the decoder of the earliest
// running job, 0 when none runs.
struct TProcessInformation {
    pid_t pid = 0;
    pid_t hProcess() const { return pid; }
};

// Raised inside a page job's transfer once the user has stopped the batch or
// skipped its job; it ends the transfer without an error box.
struct TBatchStopped {};

// The main window. It owns the job list, the state of the running job and every
// component for the life of the program. Its methods are defined in the folder
// of the subsystem they belong to.
class TConvertForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TConvertForm(const TSettings &settings = TSettings::CompiledIn(), QWidget *parent = nullptr);
    ~TConvertForm() override;

    // Components, in declaration order.
    QWidget *CoolBar = nullptr;
    QToolBar *ToolBar = nullptr;
    QTreeWidget *ListView = nullptr;
    QStatusBar *StatusBar = nullptr;
    QToolButton *AddToolButton = nullptr;
    QToolButton *YoutubeButton = nullptr;
    QToolButton *DeleteToolButton = nullptr;
    // Ticks every running decoder while any runs.
    QTimer *Timer = nullptr;
    QFileDialog *OpenDialog = nullptr;
    QList<QIcon> ImageList;
    QFrame *ToolButton1 = nullptr;
    QToolButton *ConvertToolButton = nullptr;
    QFrame *ToolButton3 = nullptr;
    QList<QIcon> ImageList5;
    std::unique_ptr<HttpClient> IdHTTP;
    QFrame *ToolButton2 = nullptr;
    QToolButton *PlayToolButton = nullptr;
    QToolButton *StopToolButton = nullptr;
    QShortcut *EscapeShortcut = nullptr;
    TerminationSignals *SignalNotifier = nullptr;
    // The whole batch at the status bar's right end, shown only while busy.
    QWidget *BatchPanel = nullptr;
    QProgressBar *BatchProgress = nullptr;
    QLabel *BatchCount = nullptr;
    QLabel *BatchTimeLeft = nullptr;
    // The launcher's progress and the notification at a batch's end.
    DesktopNotice *Notice = nullptr;
    // Ends the decoders of stopped jobs without blocking the window.
    DecoderStopper *Stopper = nullptr;

    // Fields. The batch's own state lives in its owner (m_batch); these are
    // written from it after every step, for the parts that read them:
    // FJobIndex is the earliest running row (the one the status line
    // follows); while none runs, the row that ended last; -1 once a batch has
    // run to its end or was stopped, and the row of the failure that ended a
    // batch early. FSourcePath, FOutputPath, FDisplayName and FTempVideoPath
    // are that job's, and FDecoderProcess its decoder. Just before a start
    // they describe the job being started.
    QString FAppDir;
    QString FOutputDir;
    QString FSourcePath;
    QString FOutputPath;
    QString FTempVideoPath;
    QString FDisplayName;
    std::int32_t FReadChunk = 0;
    std::uint32_t FContentLength = 0;
    TPipeSecurity FPipeSecurity;
    TProcessInformation FDecoderProcess;
    bool FInTimer = false;
    std::int32_t FJobIndex = 0;
    QString FVideoTitle;
    QString FVideoId;
    QString FVideoToken;
    QString FVideoUrl;
    // Set when the user or a signal stops the batch; cleared when the next one starts.
    bool FStopRequested = false;
    // A job of the running batch has failed, so it cannot end as a success.
    bool FBatchFailed = false;
    // Threads the decoder started next may use (MIRVEX_THREADS).
    int FThreadBudget = 1;
    // SIGTERM, SIGINT or SIGHUP came: the program ends, even if no event
    // loop ran yet to leave (a start-up box was up).
    bool FTerminated = false;

    // The values this window was built with.
    const TSettings Settings;

    // Command state and status line.
    // Idle (true) or busy mode (false): the six commands, the cursor, the
    // batch panel, and an empty status line. The end of a batch is FinishBatch's.
    void SetCommandsEnabled(bool enabled);
    bool IsIdle() const;
    // Enters busy mode unless it is on already. Lets no message run, so a
    // batch is busy from its first instant.
    void EnterBusyMode();
    QString StatusLine() const;
    void SetStatusLine(const QString &text);
    // Tells screen readers the status line's text: at the start of a job and
    // at the end of a batch.
    void AnnounceStatusLine();
    void ShowInformation(const QString &text);
    void ShowError(const QString &text);
    // A failed job's error box: true when the user asked for no more of them
    // in this batch.
    bool ShowErrorWithOptOut(const QString &text);
    // The boxes a batch ends with, once it has ended: the success box, a
    // failure that ended it, the jobs that failed without a box, and the notes
    // of the jobs that were converted with one.
    void ShowEndBoxes(bool succeeded, const QString &failure = QString());

    // Job rows: caption = source, kind = icon index, result = first sub-item.
    int RowCount() const;
    int SelectedRow() const; // -1 when none
    // The selected row; with none, tells the user so and gives -1.
    int SelectedRowOrTell();
    void SelectRow(int row);
    QString RowSource(int row) const;
    int RowKind(int row) const;
    QString RowResult(int row) const;
    void SetRowResult(int row, const QString &path);
    // Where the row's job stands, shown while its result is empty; every step
    // of a batch sets it here.
    void SetRowState(int row, const JobState &state);
    JobState RowState(int row) const;
    // What the decoder said on the row's last run, for its Details window;
    // set where a job's outcome is recorded, emptied when the row waits again.
    void SetRowDetails(int row, const QString &messages);
    QString RowDetails(int row) const;

    // Start-up and shutdown.
    void FormCreate();
    void FormDestroy();

    // Job list commands.
    void AddToolButtonClick();
    void YoutubeButtonClick();
    void DeleteToolButtonClick();

    // The same commands by keys, drops and the command line.
    // Wires the keys, the drop target, the last column's width and the tool tips.
    void SetupJobListInput();
    // One file or one trimmed address by the rules of the two add commands;
    // AddPageJob is false when the address test refuses the address.
    void AddFileJob(const QString &path);
    bool AddPageJob(const QString &address);
    // Adds the items of a drop; a refused one shows the address message once.
    void ListViewDragDrop(const QStringList &sources);
    // Adds the program's arguments; one message names all that were skipped.
    void AddStartArguments(const QStringList &arguments);

    // Conversion.
    // Starts the decoder for the job the fields describe (FJobIndex,
    // FSourcePath, FOutputPath, FDisplayName, FThreadBudget).
    void StartDecoder();
    QString MakeOutputName(const QString &name) const;
    void StartCurrentJob();
    // One tick for every running decoder.
    void TimerTimer();
    // A decoder has ended: the tick that reads its last words, then the one
    // that finds it ended, at once rather than at the timer's next turns.
    void DecoderEnded(TDecoderJob *job);
    // The next step of the batch, from the main event loop once the tick or
    // handler that fed its owner has returned and no question or box is
    // open: carries out what the owner asks (starts, boxes, the end).
    void AfterJob();
    void ConvertToolButtonClick();
    // Esc: while busy, asks whether to stop the batch.
    void EscapeShortcutActivated();
    // SIGTERM, SIGINT or SIGHUP: stops a running batch without asking, then quits.
    void TerminationRequested();
    // Ends the batch at once if a stop was requested: every decoder ends, its
    // partial output and the downloaded videos go, no later job starts, and
    // the window is idle (once a transfer under way has unwound). True when
    // the batch was stopped.
    bool StopIfRequested();
    bool DecoderReady();
    bool CheckDecoderMarkers(const QString &path, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                             std::uint8_t b4);

    // Page jobs.
    void ProcessVideoPage();
    void IdHTTPStatus(HttpStatus status, const QString &detail);
    void IdHTTPWorkBegin(std::int64_t expected);
    void IdHTTPWork(std::int64_t count);
    // Ends the transfer once the batch is to stop. Each transfer event ends
    // with it; window messages run meanwhile anyway, as the transfer waits in
    // the event loop.
    void IdHTTPWait();

    // A row's own menu (right click, the Menu key, Shift+F10). Its entries
    // follow JobMenuFor; each acts on the row the menu was opened for.
    QMenu *MakeJobMenu(int row);
    // Opens it at `globalPos` for `row`, which becomes the selected row.
    void OpenJobMenu(int row, const QPoint &globalPos);
    // The row's MP3 in the file manager.
    void ShowInFolderClick(int row);
    // The row's MP3's path, or its source without one, on the clipboard.
    void CopyPathClick(int row);
    // Rows the retry commands would convert again, in list order.
    QList<int> RetryableRows() const;
    // A batch of these rows, as Convert runs one, into the last batch's folder
    // (asked for only when it is gone or was never chosen). Rows that have
    // their MP3 are left out.
    void RetryJobs(const QList<int> &rows);
    // Ends that running job as a stop would, and the batch goes on.
    void SkipJob(int row);
    // The batch's owner, for what the window shows of it.
    const Batch &BatchOwner() const { return m_batch; }
    // The row's job in a window of its own: source, MP3 or outcome, and what
    // the decoder said.
    void DetailsClick(int row);

    // Preview.
    void PlayToolButtonClick();
    void StopToolButtonClick();
    void ListViewDblClick();

signals:
    // Every write of the status line, emptying included.
    void StatusLineChanged(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildLayout();
    void ConnectHandlers();
    bool FormCloseQuery() const;
    // A tick as the timer runs it: an error that escapes ends the batch.
    void RunTick();
    void RunEndTicks();
    void CompleteJob(TDecoderJob *job);
    // Queues AfterJob once.
    void QueueStep();
    // Carries out one action of the owner's.
    void CarryOut(const BatchAction &action);
    // The fields from the owner's state.
    void SyncFields();
    TDecoderJob *DecoderOf(int row) const;
    // The last job has ended, or a failure ended the batch: the window turns
    // idle (FinishBatch), and only then do the end boxes open.
    void EndBatch(const BatchAction &end);
    // The batch has ended, however (its end, or a stop before it had its
    // rows): no step or frame is due any more, rows still waiting or running
    // say so, the launcher and the desktop hear of it, and the commands come
    // back (SetCommandsEnabled).
    void FinishBatch();
    // Runs a modal prompt of the batch's; a step due meanwhile is queued once
    // the last one has closed.
    template <class Prompt>
    auto Modal(Prompt &&prompt);
    void PromptClosed();
    // The batch of `rows`, in that order, once the folder is known: busy
    // mode, the rows waiting, the first job. Other rows keep their state.
    void StartBatch(const QList<int> &rows);
    // Redraws the batch panel from the owner's estimate.
    void ShowBatchPanel();
    // Progress reaches the screen at its pace: rows, the status line, the
    // panel and the launcher are drawn at most once a frame. A change of a
    // job's phase and the end of a batch are drawn at once, after what was
    // pending.
    void QueueRowProgress(int row, const JobState &state);
    void QueueStatusLine(const QString &text);
    void FlushDisplay();
    // The status line follows the earliest running job in list order.
    void ShowStatusOf(int row, const QString &text);
    int StatusRow() const;
    // The end of a batch for the desktop: the launcher's progress goes, and a
    // window the user is not looking at sends one notification.
    void NotifyBatchEnd();
    // Forgets the job's decoder (already ended or handed on) and the job.
    void ReleaseDecoder(TDecoderJob *job);
    // Asks every decoder still running to end, without waiting (shutdown).
    void StopPreviousDecoder();
    // Hands the job's decoder to the stopper, which ends it and removes what
    // it had written of its output, without waiting.
    void AbandonDecoder(TDecoderJob *job);
    // Stops the batch at once, without asking: after an error nobody expected,
    // or when the window goes while busy.
    void AbortBatch();
    // Deletes the page job's downloaded video when one is named and present.
    void DeleteTempVideo();
    void DeleteVideo(const QString &path);
    void ShowProgress(TDecoderJob *job, const QString &text);
    void SetupHttpClient();
    // The address the client is fetching: the download's, or FSourcePath
    // outside a batch.
    QString DownloadAddress() const;
    // Progress goes to the screen at once while one job runs, and at the
    // screen's pace when several do.
    bool Coalesce() const;
    // A page job's download has ended: the video, or the row's reason and
    // the user's box when it failed; neither after a stop or a skip.
    void EndDownload(const PageDownloadResult &result);

    void StartAudio();

    // The batch: rows, running jobs, outcomes, flags, phase.
    Batch m_batch;
    // The decoders of the running jobs.
    std::vector<std::unique_ptr<TDecoderJob>> m_decoders;
    // The row whose page is being fetched, -1 when none; its status text;
    // the video of a download that has ended, until its decoder takes it.
    int m_downloadRow = -1;
    // The row the status line followed at the last step.
    int m_statusRow = -1;
    QString m_downloadSource;
    QString m_downloadVideo;
    QString m_downloadStatus;
    // The page job's steps, on IdHTTP.
    std::unique_ptr<PageDownload> m_pageDownload;
    QString m_downloadedVideo;
    // Busy mode, as SetCommandsEnabled switched it: the instants of a batch
    // before its owner starts and after it ends, or a window made busy by hand.
    bool m_busyMode = false;
    // The rows of the running batch, in order.
    QList<int> m_batchRows;
    // The owner ended the transfer under way (a stop or a skip); it ends at
    // its next wait.
    bool m_skipRequested = false;
    // What waits for the next frame.
    QTimer *m_frameTimer = nullptr;
    QList<QPair<int, JobState>> m_pendingRows;
    std::optional<QString> m_pendingStatus;
    bool m_panelDue = false;
    QPointer<QMenu> m_jobMenu;
    // A job has ended and AfterJob has yet to run; prompts open now.
    bool m_afterJobDue = false;
    int m_openPrompts = 0;
    // The jobs of this batch converted with a note: source and note.
    QStringList m_notes;
    // The failures shown without a box, for the box at the batch's end.
    QStringList m_quietFailures;
    QElapsedTimer m_batchClock;
    QLabel *m_panel0 = nullptr;
    TStatusPanel *m_panel1 = nullptr;
};

template <class Prompt>
auto TConvertForm::Modal(Prompt &&prompt)
{
    struct Open {
        TConvertForm *form;
        ~Open() { form->PromptClosed(); }
    };
    ++m_openPrompts;
    m_batch.PromptOpened();
    const Open open{this};
    return prompt();
}
