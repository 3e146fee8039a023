#include "shell/ConvertUnit.h"

#include "app/Texts.h"
#include "shell/RowPainting.h"
#include "shell/StatusPanel.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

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
