#include "shell/ConvertUnit.h"

#include "app/TerminationSignals.h"
#include "app/Texts.h"
#include "conversion/DecoderStop.h"
#include "pagefetch/HttpClient.h"
#include "shell/DesktopNotice.h"
#include "shell/Prompts.h"
#include "shell/StatusPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A row's job state beside the result cell's text, which stays the result alone.
constexpr int kPhaseRole = Qt::UserRole + 1;
constexpr int kPercentRole = Qt::UserRole + 2;
constexpr int kReasonRole = Qt::UserRole + 3;
constexpr int kDetailsRole = Qt::UserRole + 4;

// Report view with grid lines, which QTreeView does not draw by itself.
class GridDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        PaintState(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    // A cut-off caption or result shows its whole text as a tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && sizeHint(option, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(), option.rect);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // A converted job with a note: a small warning sign at the cell's right
    // end, beside its MP3's path; the note is the cell's tool tip.
    static void PaintNoteMark(QPainter *painter, const QStyleOptionViewItem &option)
    {
        const int side = qMin(option.rect.height() - 4, 14);
        const QRect mark(option.rect.right() - side - 3, option.rect.center().y() - side / 2, side, side);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->standardIcon(QStyle::SP_MessageBoxWarning, &option, option.widget).paint(painter, mark);
    }

    // An empty result cell shows its job's state as a placeholder, in grey
    // italics, with a thin bar under a running job that knows how far it is.
    static void PaintState(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
    {
        if (index.column() == 1 && JobPhase(index.data(kPhaseRole).toInt()) == JobPhase::Noted) {
            PaintNoteMark(painter, option);
            return;
        }
        const QString state = index.data(Qt::AccessibleDescriptionRole).toString();
        if (index.column() != 1 || state.isEmpty() || !index.data().toString().isEmpty())
            return;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        QFont italic = option.font;
        italic.setItalic(true);
        painter->setFont(italic);
        QColor grey = option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
        painter->setPen(grey);
        const QRect text = option.rect.adjusted(4, 0, -4, -3);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(italic).elidedText(state, Qt::ElideRight, text.width()));
        const int percent = index.data(kPercentRole).toInt();
        const auto phase = JobPhase(index.data(kPhaseRole).toInt());
        if ((phase == JobPhase::Downloading || phase == JobPhase::Converting) && percent >= 0) {
            const QRect track(option.rect.left() + 4, option.rect.bottom() - 3, option.rect.width() - 8, 2);
            grey.setAlpha(60);
            painter->fillRect(track, grey);
            painter->fillRect(
                QRect(track.topLeft(), QSize(track.width() * qMin(percent, 100) / 100, 2)),
                option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
        }
        painter->restore();
    }
};

QIcon Svg(const char *name)
{
    return QIcon(QStringLiteral(":/images/") + QLatin1String(name) + QStringLiteral(".svg"));
}

QFrame *MakeSeparator(const char *name, QWidget *parent)
{
    auto *sep = new QFrame(parent);
    sep->setObjectName(QLatin1String(name));
    sep->setFrameShape(QFrame::VLine);
    sep->setFrameShadow(QFrame::Sunken);
    sep->setFixedWidth(8);
    return sep;
}

} // namespace

// The images live in this static library; pull them in before first use.
static void InitImages()
{
    Q_INIT_RESOURCE(wavelark);
}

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
    FormDestroy();
}

void TConvertForm::BuildLayout()
{
    setWindowTitle(QStringLiteral("Wavelark " WAVELARK_VERSION));
    resize(629, 437);
    // The window's font is 8 points; the system's family stands in for Tahoma.
    QFont windowFont = font();
    windowFont.setPointSize(8);
    setFont(windowFont);

    ImageList = {Svg("add-file"), Svg("add-page"), Svg("delete"), Svg("convert"), Svg("play"), Svg("pause")};
    ImageList5 = {Svg("row-file"), Svg("row-page"), Svg("row-page-alt")};

    CoolBar = new QWidget(this);
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    // 65 high, or more when larger fonts need it.
    CoolBar->setMinimumHeight(65);
    auto *band = new QHBoxLayout(CoolBar);
    band->setContentsMargins(2, 4, 2, 4);

    ToolBar = new QToolBar(CoolBar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(32, 32));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setMinimumHeight(52);
    band->addWidget(ToolBar);
    band->addStretch(1);
    setMenuWidget(CoolBar);

    auto button = [this](const char *name, const QString &caption, int image) {
        auto *b = new QToolButton(ToolBar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(ImageList.at(image));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        // 96 by 52 unless the caption needs more under another font or language.
        b->setMinimumSize(96, 52);
        return b;
    };

    AddToolButton = button("AddToolButton", Texts::AddFileCaption, 0);
    YoutubeButton = button("YoutubeButton", Texts::AddPageCaption, 1);
    ToolButton3 = MakeSeparator("ToolButton3", ToolBar);
    DeleteToolButton = button("DeleteToolButton", Texts::DeleteCaption, 2);
    ToolButton1 = MakeSeparator("ToolButton1", ToolBar);
    ConvertToolButton = button("ConvertToolButton", Texts::ConvertCaption, 3);
    ToolButton2 = MakeSeparator("ToolButton2", ToolBar);
    PlayToolButton = button("PlayToolButton", Texts::PlayCaption, 4);
    StopToolButton = button("StopToolButton", Texts::StopCaption, 5);
    for (QWidget *w : {static_cast<QWidget *>(AddToolButton), static_cast<QWidget *>(YoutubeButton),
                       static_cast<QWidget *>(ToolButton3), static_cast<QWidget *>(DeleteToolButton),
                       static_cast<QWidget *>(ToolButton1), static_cast<QWidget *>(ConvertToolButton),
                       static_cast<QWidget *>(ToolButton2), static_cast<QWidget *>(PlayToolButton),
                       static_cast<QWidget *>(StopToolButton)})
        ToolBar->addWidget(w);

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setColumnCount(2);
    ListView->setHeaderLabels({Texts::SourceColumn, Texts::ResultColumn});
    ListView->setAccessibleName(Texts::JobListName);
    ListView->setAccessibleDescription(Texts::JobListDescription);
    // The last column reaches the list's right edge, however wide the window.
    ListView->header()->setStretchLastSection(true);
    ListView->header()->resizeSection(0, 320);
    ListView->header()->resizeSection(1, 280);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setAllColumnsShowFocus(true);
    ListView->setIconSize(QSize(20, 20));
    ListView->setItemDelegate(new GridDelegate(ListView));
    // The selection stays visible when the list does not have the focus.
    QPalette pal = ListView->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    ListView->setPalette(pal);
    setCentralWidget(ListView);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    auto panel = [this](QLabel *label, int index) {
        label->setObjectName(QStringLiteral("Panel%1").arg(index));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(label, index);
    };
    m_panel0 = new QLabel(StatusBar);
    m_panel1 = new TStatusPanel(StatusBar);
    panel(m_panel0, 0);
    panel(m_panel1, 1);
    // 200 wide, or what a larger font needs.
    m_panel0->setMinimumWidth(200);
    m_panel0->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_panel0->setAlignment(Qt::AlignCenter);
    m_panel0->setText(Settings.PublisherUrl);
    // A named label hides its text from screen readers; the description gives it back.
    m_panel0->setAccessibleName(Texts::PublisherPanelName);
    m_panel0->setAccessibleDescription(Settings.PublisherUrl);
    m_panel1->setAccessibleName(Texts::StatusPanelName);
    // 430 wide where the window allows; it gives way rather than widen the window.
    m_panel1->setMaximumWidth(430);
    m_panel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setStatusBar(StatusBar);

    BatchPanel = new QWidget(StatusBar);
    BatchPanel->setObjectName(QStringLiteral("BatchPanel"));
    auto *batchRow = new QHBoxLayout(BatchPanel);
    batchRow->setContentsMargins(4, 0, 4, 0);
    BatchProgress = new QProgressBar(BatchPanel);
    BatchProgress->setObjectName(QStringLiteral("BatchProgress"));
    BatchProgress->setRange(0, 1000);
    BatchProgress->setTextVisible(false);
    BatchProgress->setFixedSize(80, 10);
    BatchCount = new QLabel(BatchPanel);
    BatchCount->setObjectName(QStringLiteral("BatchCount"));
    BatchTimeLeft = new QLabel(BatchPanel);
    BatchTimeLeft->setObjectName(QStringLiteral("BatchTimeLeft"));
    batchRow->addWidget(BatchProgress);
    batchRow->addWidget(BatchCount);
    batchRow->addWidget(BatchTimeLeft);
    // Room for the longest texts from the start: the status bar does not lay
    // its panels out again when a text grows, so a panel that waited for its
    // text to widen it would stay cut.
    const QFontMetrics batchFont = BatchCount->fontMetrics();
    BatchCount->setMinimumWidth(batchFont.horizontalAdvance(Texts::BatchCount(999, 999)));
    BatchTimeLeft->setMinimumWidth(std::max(batchFont.horizontalAdvance(Texts::TimeLeft(55'000)),
                                            batchFont.horizontalAdvance(Texts::TimeLeft(999 * 60'000))));
    StatusBar->addPermanentWidget(BatchPanel);
    // The idle window looks as it always did.
    BatchPanel->hide();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    Timer->setTimerType(Qt::PreciseTimer);
    // About one frame of a 60 Hz screen.
    m_frameTimer = new QTimer(this);
    m_frameTimer->setObjectName(QStringLiteral("FrameTimer"));
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setInterval(16);

    // Stops a running batch, after asking.
    EscapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    EscapeShortcut->setObjectName(QStringLiteral("EscapeShortcut"));
    EscapeShortcut->setContext(Qt::WindowShortcut);

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setNameFilters({Texts::FlvFilter, Texts::AllFilesFilter});
    OpenDialog->selectNameFilter(Texts::FlvFilter);
    OpenDialog->setDefaultSuffix(QStringLiteral("flv"));

    // Toolbar first, then the list.
    setTabOrder(AddToolButton, YoutubeButton);
    setTabOrder(YoutubeButton, DeleteToolButton);
    setTabOrder(DeleteToolButton, ConvertToolButton);
    setTabOrder(ConvertToolButton, PlayToolButton);
    setTabOrder(PlayToolButton, StopToolButton);
    setTabOrder(StopToolButton, ListView);

    // Wide enough for every caption, as long as a font or a language makes it.
    resize(std::max(width(), CoolBar->sizeHint().width()), height());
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
    connect(SignalNotifier, &TerminationSignals::received, this, [this] { TerminationRequested(); });
    StartAudio();
}

bool TConvertForm::FormCloseQuery() const
{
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
    if (enabled && !IsIdle()) {
        m_afterJobDue = false;
        m_pendingRows.clear();
        m_pendingStatus.reset();
        m_panelDue = false;
        EndBatchRows();
        NotifyBatchEnd();
    }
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
    if (IsIdle())
        SetCommandsEnabled(false);
}

QString TConvertForm::StatusLine() const
{
    return m_panel1->fullText();
}

void TConvertForm::SetStatusLine(const QString &text)
{
    // The job's name is what gives way when the line is too long.
    m_panel1->setFullText(text, {FDisplayName, FSourcePath});
    emit StatusLineChanged(text);
}

void TConvertForm::AnnounceStatusLine()
{
    m_panel1->Announce();
}

void TConvertForm::ShowInformation(const QString &text)
{
    Modal([&] { ShowMessageBox(TMessageKind::Information, this, text); });
}

void TConvertForm::ShowError(const QString &text)
{
    Modal([&] { ShowMessageBox(TMessageKind::Error, this, text); });
}

bool TConvertForm::ShowErrorWithOptOut(const QString &text)
{
    return Modal([&] {
        return Prompts::Current().ShowMessageWithCheck(TMessageKind::Error, this, Texts::ErrorCaption, text,
                                                       Texts::DontShowFurtherErrors);
    });
}

void TConvertForm::ShowEndBoxes(bool succeeded, const QString &failure)
{
    const QStringList notes = std::exchange(m_notes, {});
    const QStringList failures = std::exchange(m_quietFailures, {});
    const QString noted = notes.isEmpty() ? QString() : Texts::ConvertedWithNotes(notes);
    if (succeeded) {
        ShowInformation(noted.isEmpty() ? QString(Texts::BatchSucceeded)
                                        : Texts::BatchSucceeded + QStringLiteral("\n\n") + noted);
        return;
    }
    if (!failure.isEmpty())
        ShowError(failure);
    // Long lists of paths: the user can select and copy them.
    if (!failures.isEmpty()) {
        const QString text =
            Texts::FailedJobs(failures) + (noted.isEmpty() ? QString() : QStringLiteral("\n\n") + noted);
        Modal([&] {
            Prompts::Current().ShowSelectableMessage(TMessageKind::Error, this, Texts::ErrorCaption, text);
        });
    } else if (!noted.isEmpty()) {
        Modal([&] {
            Prompts::Current().ShowSelectableMessage(TMessageKind::Information, this,
                                                     Texts::InformationCaption, noted);
        });
    }
}

int TConvertForm::RowCount() const
{
    return ListView->topLevelItemCount();
}

int TConvertForm::SelectedRow() const
{
    const QList<QTreeWidgetItem *> selected = ListView->selectedItems();
    return selected.isEmpty() ? -1 : ListView->indexOfTopLevelItem(selected.first());
}

void TConvertForm::SelectRow(int row)
{
    QTreeWidgetItem *item = ListView->topLevelItem(row);
    if (!item)
        return;
    // Select without making it current, which would scroll the list to it.
    ListView->selectionModel()->select(ListView->indexFromItem(item),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TConvertForm::SelectedRowOrTell()
{
    const int row = SelectedRow();
    if (row < 0)
        ShowInformation(Texts::SelectOne);
    return row;
}

QString TConvertForm::RowSource(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    return item ? item->text(0) : QString();
}

int TConvertForm::RowKind(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QString TConvertForm::RowResult(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    return item ? item->text(1) : QString();
}

void TConvertForm::SetRowResult(int row, const QString &path)
{
    if (QTreeWidgetItem *item = ListView->topLevelItem(row))
        item->setText(1, path);
}

void TConvertForm::SetRowState(int row, const JobState &state)
{
    QTreeWidgetItem *item = ListView->topLevelItem(row);
    if (!item)
        return;
    if (RowState(row) != state) {
        JobState shown = state;
        shown.reason = ShortReason(state.reason);
        const QString text = Texts::JobStateText(shown);
        {
            // One change for the view and a screen reader, not one a role:
            // with a screen reader's bridge on, each is an event of its own.
            const QSignalBlocker quiet(ListView->model());
            item->setData(1, kPhaseRole, int(state.phase));
            item->setData(1, kPercentRole, state.percent);
            item->setData(1, kReasonRole, state.reason);
            // A job that runs again has no story yet.
            if (state.phase == JobPhase::Waiting)
                item->setData(0, kDetailsRole, QVariant());
            // The cell and a screen reader say it; the pointer shows it with
            // the decoder's whole line.
            item->setData(1, Qt::AccessibleDescriptionRole, text);
            item->setToolTip(1, Texts::JobStateText(state));
        }
        const QModelIndex cell = ListView->model()->index(row, 1);
        emit ListView->model()->dataChanged(cell, cell);
    }
}

void TConvertForm::SetRowDetails(int row, const QString &messages)
{
    QTreeWidgetItem *item = ListView->topLevelItem(row);
    if (!item)
        return;
    // No view shows the role: a change would only reach screen readers as
    // an event that tells nothing.
    const QSignalBlocker quiet(ListView->model());
    item->setData(0, kDetailsRole, messages);
}

QString TConvertForm::RowDetails(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    return item ? item->data(0, kDetailsRole).toString() : QString();
}

void TConvertForm::ShowBatchPanel()
{
    if (m_batch.Idle())
        return;
    const BatchEstimate &estimate = m_batch.Estimate();
    BatchProgress->setValue(int(estimate.Fraction() * 1000));
    // The job being worked on, counted by the jobs that have ended: with one
    // job at a time, the running job's place.
    const int total = int(m_batch.Rows().size());
    BatchCount->setText(Texts::BatchCount(m_batch.Finished(), total));
    const std::optional<std::int64_t> left = estimate.MsLeft(m_batchClock.elapsed());
    BatchTimeLeft->setText(left ? Texts::TimeLeft(*left) : QString());
    // A text longer than the room kept for it (a thousand rows, or more
    // than 999 minutes left) widens its label for the rest of the run; the
    // status bar lays its panels out again only when told.
    bool grown = false;
    for (QLabel *label : {BatchCount, BatchTimeLeft}) {
        if (label->sizeHint().width() > label->minimumWidth()) {
            label->setMinimumWidth(label->sizeHint().width());
            grown = true;
        }
    }
    if (grown && StatusBar->layout()) {
        StatusBar->layout()->invalidate();
        StatusBar->layout()->activate();
    }
    Notice->Progress(estimate.Fraction());
}

void TConvertForm::NotifyBatchEnd()
{
    Notice->ClearProgress();
    // A hidden or minimised window is not watched, whatever the toolkit
    // says of its activation.
    if (isVisible() && !isMinimized() && isActiveWindow())
        return;
    int converted = 0;
    int noted = 0;
    QString firstMp3;
    for (int row : m_batchRows) {
        if (RowResult(row).isEmpty())
            continue;
        ++converted;
        noted += RowState(row).phase == JobPhase::Noted;
        if (firstMp3.isEmpty())
            firstMp3 = RowResult(row);
    }
    const QString text = Texts::FilesConverted(converted, int(m_batchRows.size()));
    Notice->Notify(noted > 0 ? Texts::WithNotes(text, noted) : text, firstMp3);
}

JobState TConvertForm::RowState(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    if (!item)
        return {};
    const QVariant percent = item->data(1, kPercentRole);
    return {JobPhase(item->data(1, kPhaseRole).toInt()), percent.isValid() ? percent.toInt() : -1,
            item->data(1, kReasonRole).toString()};
}
