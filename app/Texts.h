#pragma once

#include "conversion/JobState.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>

// Every text the program shows the user, each written once, in English; the
// catalogues in translations/ give them in the user's language. The odd
// spellings ("Deocder", "Can't analysis", "save in", "don't exists") are kept
// on purpose: users know these texts and search for them.
namespace Texts {

// A fixed text: its English source, read in the user's language when used.
struct Text {
    const char *source;
    QString tr() const { return QCoreApplication::translate("Texts", source); }
    operator QString() const { return tr(); }
};

inline QString Tr(const char *source)
{
    return QCoreApplication::translate("Texts", source);
}

// A text that counts: `source`, marked with QT_TRANSLATE_N_NOOP, holds %n, and
// the catalogues give it in each language's plural forms. English, the
// sources' language, has no catalogue; `one` is its form for a count of 1.
inline QString Counted(const char *source, const char *one, int n)
{
    const QString count = QString::number(n);
    const QString translated = QCoreApplication::translate("Texts", source, nullptr, n);
    if (translated != QString::fromUtf8(source).replace(QStringLiteral("%n"), count))
        return translated;
    return QString::fromUtf8(n == 1 ? one : source).replace(QStringLiteral("%n"), count);
}

// Captions of the message boxes.
inline constexpr Text InformationCaption{QT_TRANSLATE_NOOP("Texts", "INFORMATION")};
inline constexpr Text ErrorCaption{QT_TRANSLATE_NOOP("Texts", "ERROR")};
inline constexpr Text QuestionCaption{QT_TRANSLATE_NOOP("Texts", "QUESTION")};

// Main window: toolbar captions, list columns and the open dialog's filters.
inline constexpr Text AddFileCaption{QT_TRANSLATE_NOOP("Texts", "Add FLV File")};
inline constexpr Text AddPageCaption{QT_TRANSLATE_NOOP("Texts", "Add Youtube Page")};
inline constexpr Text DeleteCaption{QT_TRANSLATE_NOOP("Texts", "Delete File/Page")};
inline constexpr Text ConvertCaption{QT_TRANSLATE_NOOP("Texts", "Convert to MP3")};
inline constexpr Text PlayCaption{QT_TRANSLATE_NOOP("Texts", "Play MP3 File")};
inline constexpr Text StopCaption{QT_TRANSLATE_NOOP("Texts", "Stop Play")};
inline constexpr Text SourceColumn{QT_TRANSLATE_NOOP("Texts", "File / WebPage")};
inline constexpr Text ResultColumn{QT_TRANSLATE_NOOP("Texts", "MP3 File Name")};
inline constexpr Text FlvFilter{QT_TRANSLATE_NOOP("Texts", "FLV Files (*.flv)")};
inline constexpr Text AllFilesFilter{QT_TRANSLATE_NOOP("Texts", "All Files (*.*)")};
// A command's caption and its key, as its tool tip.
inline QString WithKey(const QString &caption, const QString &key)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 (%2)")).arg(caption, key);
}

// Names and descriptions for screen readers.
inline constexpr Text JobListName{QT_TRANSLATE_NOOP("Texts", "Job list")};
inline constexpr Text JobListDescription{
    QT_TRANSLATE_NOOP("Texts", "FLV files and Youtube WebPages to convert, with the MP3 file of each")};
inline constexpr Text PublisherPanelName{QT_TRANSLATE_NOOP("Texts", "Publisher")};
inline constexpr Text StatusPanelName{QT_TRANSLATE_NOOP("Texts", "Status")};

// Page address dialog.
inline constexpr Text PageDialogCaption{QT_TRANSLATE_NOOP("Texts", "Youtube WebPage")};
inline constexpr Text PageAddressCaption{QT_TRANSLATE_NOOP("Texts", "Youtube WebPage Address")};
inline constexpr Text OkCaption{QT_TRANSLATE_NOOP("Texts", "OK")};
inline constexpr Text CancelCaption{QT_TRANSLATE_NOOP("Texts", "Cancel")};
inline QString ExampleAddress(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "For example: %1")).arg(address);
}

// Job list.
inline constexpr Text SelectOne{QT_TRANSLATE_NOOP("Texts", "Please select one File or Webpage.")};
inline constexpr Text InputPage{QT_TRANSLATE_NOOP("Texts", "Please input one Youtube WebPage.")};
// Followed by the skipped arguments, one a line.
inline constexpr Text ArgumentsSkipped{
    QT_TRANSLATE_NOOP("Texts", "Not added (no such file, or not a Youtube WebPage):")};

// Conversion.
inline constexpr Text DecoderMissing{
    QT_TRANSLATE_NOOP("Texts", "Deocder files missed, software need re-install.")};
inline QString FolderMissing(const QString &folder)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Directory \"%1\" don't exists.")).arg(folder);
}
inline constexpr Text CantStartDecoder{QT_TRANSLATE_NOOP("Texts", "Can't convert audio.")};
inline QString CantConvert(const QString &source)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't convert \"%1\".")).arg(source);
}
inline constexpr Text BatchSucceeded{
    QT_TRANSLATE_NOOP("Texts", "Success conversion, MP3 files save in output folder.")};
inline QString Converting(const QString &name)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Converting \"%1\" ...")).arg(name);
}
inline constexpr Text ChooseOutputFolder{QT_TRANSLATE_NOOP("Texts", "Please select a output folder")};
inline constexpr Text StopBatch{
    QT_TRANSLATE_NOOP("Texts", "Stop converting? The current job is abandoned and no further job starts.")};
inline constexpr Text UnexpectedError{QT_TRANSLATE_NOOP("Texts", "Unexpected error.")};
// Sizes in the progress text; the number comes with the user's decimal point.
inline QString Megabytes(const QString &number)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 MB")).arg(number);
}
inline QString Kilobytes(const QString &number)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 KB")).arg(number);
}
inline QString Bytes(const QString &number)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 Bytes")).arg(number);
}

// Page jobs: the status line while the page and the video come in.
inline QString Downloading(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Downloading \"%1\" ...")).arg(address);
}
inline QString DownloadStatus(const QString &address, const QString &status)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Downloading \"%1\": %2")).arg(address, status);
}
inline QString DownloadRead(const QString &address, std::int64_t percent)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Downloading \"%1\": Read %2%"))
        .arg(address, QString::number(percent));
}
inline QString CantReadPage(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't read Youtube webpage \"%1\".")).arg(address);
}
inline QString CantReadVideoData(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't read Youtube video data \"%1\".")).arg(address);
}
inline QString CantCreateTempFile(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't create temp file for Youtube video \"%1\".")).arg(address);
}
inline QString CantAnalysePage(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't analysis Youtube webpage \"%1\".")).arg(address);
}
// The HTTP client's steps, shown after "Downloading "ADDRESS": "; its other
// steps are not shown.
inline QString ResolvingHost(const QString &host)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Resolving hostname %1.")).arg(host);
}
inline QString ConnectingTo(const QString &address)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Connecting to %1.")).arg(address);
}
inline constexpr Text Connected{QT_TRANSLATE_NOOP("Texts", "Connected.")};

// Preview.
inline constexpr Text AudioVersionWrong{QT_TRANSLATE_NOOP("Texts", "\"bass.dll\" version is error!")};
inline constexpr Text AudioCantInit{QT_TRANSLATE_NOOP("Texts", "\"bass.dll\" can't init.")};
inline constexpr Text ConvertFirst{QT_TRANSLATE_NOOP("Texts", "Please convert to MP3 files.")};
inline QString CantPlay(const QString &path)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Can't play \"%1\".")).arg(path);
}

// The command line, before any window.
inline constexpr Text Usage{QT_TRANSLATE_NOOP("Texts",
                                              "Usage: wavelark [OPTION]... [--] [FILE | ADDRESS]...\n"
                                              "  or:  wavelark --convert --output DIR [--quiet] [--] "
                                              "FILE | ADDRESS...\n"
                                              "Turn Flash videos and video pages into MP3 audio.\n"
                                              "The FLV files and watch-page addresses given join "
                                              "the job list.\n"
                                              "\n"
                                              "  -c, --convert     convert them without a window, and exit\n"
                                              "  -o, --output=DIR  the folder the MP3 files go to\n"
                                              "  -q, --quiet       no progress line while converting\n"
                                              "  -h, --help        show this help and exit\n"
                                              "  --version         show the version and exit\n"
                                              "  --                end of options: every argument "
                                              "after it is a file or an address\n"
                                              "\n"
                                              "With --convert each MP3 file's path goes to standard "
                                              "output, one a line,\n"
                                              "in the order given; failures go to standard error. "
                                              "Exit status: 0 all\n"
                                              "converted, 1 some failed, 2 a usage error, "
                                              "128 + N after signal N.\n"
                                              "Example: wavelark --convert --output ~/Music "
                                              "*.flv | xargs -d '\\n' ls -l\n")};
inline QString UnknownOption(const QString &option)
{
    return Tr(QT_TRANSLATE_NOOP("Texts",
                                "wavelark: unknown option \"%1\" (wavelark --help lists the options)"))
        .arg(option);
}
inline QString OptionNeedsValue(const QString &option)
{
    return Tr(QT_TRANSLATE_NOOP("Texts",
                                "wavelark: option \"%1\" needs a value (wavelark --help lists the options)"))
        .arg(option);
}
// Usage errors of a batch without a window.
inline constexpr Text ConvertOnly{
    QT_TRANSLATE_NOOP("Texts", "wavelark: --output and --quiet go with --convert (wavelark --help)")};
inline constexpr Text NoOutputGiven{
    QT_TRANSLATE_NOOP("Texts", "wavelark: --convert needs --output DIR (wavelark --help)")};
inline constexpr Text NoSourceGiven{
    QT_TRANSLATE_NOOP("Texts", "wavelark: --convert needs a FILE or an ADDRESS (wavelark --help)")};
inline QString OutputNotWritable(const QString &folder)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "wavelark: can't write into the output folder \"%1\"")).arg(folder);
}
inline QString OutputNotThere(const QString &folder)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "wavelark: %1")).arg(FolderMissing(folder));
}
// The batch's progress on standard error: jobs ended of all, and the time
// left once it is known.
inline QString JobsDone(int done, int total)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 of %2 jobs done")).arg(done).arg(total);
}
inline QString JobsDoneLeft(int done, int total, const QString &left)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 of %2 jobs done, %3")).arg(done).arg(total).arg(left);
}
inline constexpr Text NoDisplay{
    QT_TRANSLATE_NOOP("Texts", "wavelark: no display to show the window on (DISPLAY or WAYLAND_DISPLAY)")};

// A job's state, shown in its row while the row has no result.
inline QString JobStateText(const JobState &state)
{
    const bool known = state.percent >= 0;
    const QString percent = QString::number(state.percent);
    switch (state.phase) {
    case JobPhase::None: return {};
    case JobPhase::Waiting: return Tr(QT_TRANSLATE_NOOP("Texts", "waiting"));
    case JobPhase::Downloading:
        return known ? Tr(QT_TRANSLATE_NOOP("Texts", "downloading %1 %")).arg(percent)
                     : Tr(QT_TRANSLATE_NOOP("Texts", "downloading"));
    case JobPhase::Converting:
        return known ? Tr(QT_TRANSLATE_NOOP("Texts", "converting %1 %")).arg(percent)
                     : Tr(QT_TRANSLATE_NOOP("Texts", "converting"));
    case JobPhase::Noted:
        return Tr(QT_TRANSLATE_NOOP("Texts", "converted, with a note: %1")).arg(state.reason);
    case JobPhase::Failed: return Tr(QT_TRANSLATE_NOOP("Texts", "failed: %1")).arg(state.reason);
    case JobPhase::Stopped: return Tr(QT_TRANSLATE_NOOP("Texts", "stopped"));
    case JobPhase::NotStarted: return Tr(QT_TRANSLATE_NOOP("Texts", "not started"));
    case JobPhase::Skipped: return Tr(QT_TRANSLATE_NOOP("Texts", "skipped"));
    }
    return {};
}
// Why a job failed, when the decoder did not say.
inline constexpr Text ReasonNoOutput{QT_TRANSLATE_NOOP("Texts", "no MP3 file was made")};
inline constexpr Text ReasonSandbox{
    QT_TRANSLATE_NOOP("Texts", "the decoder was stopped by its sandbox (unsafe input)")};
inline constexpr Text ReasonDecoderNotStarted{QT_TRANSLATE_NOOP("Texts", "the decoder could not be started")};
inline constexpr Text ReasonNoOutputName{
    QT_TRANSLATE_NOOP("Texts", "no free file name in the output folder")};
inline constexpr Text ReasonPageNotRead{QT_TRANSLATE_NOOP("Texts", "page not read")};
inline constexpr Text ReasonNoVideoData{QT_TRANSLATE_NOOP("Texts", "no video data in the page")};
// With the HTTP status when the site answered with one (0: none).
inline QString ReasonDownloadFailed(long status)
{
    return status > 0 ? Tr(QT_TRANSLATE_NOOP("Texts", "download failed (HTTP %1)")).arg(status)
                      : Tr(QT_TRANSLATE_NOOP("Texts", "download failed"));
}
inline constexpr Text ReasonTempFile{QT_TRANSLATE_NOOP("Texts", "temporary file could not be made")};

// A failed job's error box lets the batch go on unattended.
inline constexpr Text DontShowFurtherErrors{
    QT_TRANSLATE_NOOP("Texts", "Don't show further errors for this batch")};
// Then, at the batch's end, one box lists the jobs that failed meanwhile.
inline QString FailedJobs(const QStringList &sourcesAndReasons)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "These jobs could not be converted:\n\n%1"))
        .arg(sourcesAndReasons.join(u'\n'));
}
inline QString FailedJob(const QString &source, const QString &reason)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "\"%1\": %2")).arg(source, reason);
}

// The desktop notification at the end of a batch the user did not watch.
inline QString FilesConverted(int converted, int total)
{
    return converted == total
               ? Counted(QT_TRANSLATE_N_NOOP("Texts", "%n files converted"), "%n file converted", total)
               : Counted(QT_TRANSLATE_N_NOOP("Texts", "%1 of %n files converted"), "%1 of %n file converted",
                         total)
                     .arg(converted);
}
// The same, when some of the MP3s came with a note.
inline QString WithNotes(const QString &converted, int notes)
{
    return QCoreApplication::translate("Texts", "%1, %n with a note", nullptr, notes).arg(converted);
}
// The jobs converted with a note, under the end box's first line.
inline QString ConvertedWithNotes(const QStringList &sourcesAndNotes)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "These jobs were converted, with a note:\n\n%1"))
        .arg(sourcesAndNotes.join(u'\n'));
}
inline constexpr Text ShowInFolder{QT_TRANSLATE_NOOP("Texts", "Show in folder")};

// A row's own menu; each entry with its access key.
inline constexpr Text MenuPlay{QT_TRANSLATE_NOOP("Texts", "&Play MP3")};
inline constexpr Text MenuShowInFolder{QT_TRANSLATE_NOOP("Texts", "Show in &folder")};
inline constexpr Text MenuCopyPath{QT_TRANSLATE_NOOP("Texts", "&Copy path")};
inline constexpr Text MenuRemove{QT_TRANSLATE_NOOP("Texts", "&Remove from list")};
inline constexpr Text MenuRetry{QT_TRANSLATE_NOOP("Texts", "Re&try")};
inline constexpr Text MenuRetryFailed{QT_TRANSLATE_NOOP("Texts", "Retry f&ailed jobs")};
inline constexpr Text MenuSkip{QT_TRANSLATE_NOOP("Texts", "&Skip this job")};
inline constexpr Text MenuDetails{QT_TRANSLATE_NOOP("Texts", "&Details")};

// A job's Details window.
inline constexpr Text DetailsTitle{QT_TRANSLATE_NOOP("Texts", "Job details")};
inline QString DetailsSource(const QString &source)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Source: %1")).arg(source);
}
inline QString DetailsMp3(const QString &path)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "MP3 file: %1")).arg(path);
}
inline QString DetailsOutcome(const QString &outcome)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "Outcome: %1")).arg(outcome);
}
inline constexpr Text DetailsConverted{QT_TRANSLATE_NOOP("Texts", "converted")};
inline constexpr Text DetailsNotConverted{QT_TRANSLATE_NOOP("Texts", "not converted yet")};
inline constexpr Text DetailsMessages{QT_TRANSLATE_NOOP("Texts", "The decoder's messages:")};
inline constexpr Text DetailsNoMessages{QT_TRANSLATE_NOOP("Texts", "none")};
inline constexpr Text DetailsCopy{QT_TRANSLATE_NOOP("Texts", "&Copy")};
inline constexpr Text DetailsClose{QT_TRANSLATE_NOOP("Texts", "C&lose")};

// The whole batch, at the status bar's right end while it runs.
inline QString BatchCount(int job, int total)
{
    return Tr(QT_TRANSLATE_NOOP("Texts", "%1 of %2")).arg(job).arg(total);
}
// Rounded up: to 5 s under a minute, to whole minutes above.
inline QString TimeLeft(std::int64_t ms)
{
    const std::int64_t seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return Tr(QT_TRANSLATE_NOOP("Texts", "about %1 s left"))
            .arg(qMax<std::int64_t>(5, (seconds + 4) / 5 * 5));
    return Tr(QT_TRANSLATE_NOOP("Texts", "about %1 min left")).arg((seconds + 59) / 60);
}

} // namespace Texts
