#include "shell/ConvertUnit.h"

#include "shell/JobSource.h"

#include <QAction>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QKeySequence kAddFileKey(Qt::CTRL | Qt::Key_O);
const QKeySequence kDeleteKey(Qt::Key_Delete);

// Keys, drops and the last column's width of the job list, watched from one place.
class JobListInput final : public QObject {
public:
    explicit JobListInput(TConvertForm *form)
        : QObject(form)
        , m_form(form)
        , m_list(form->ListView)
        , m_viewport(form->ListView->viewport())
    {
        AddKey(form->AddToolButton, kAddFileKey);
        AddKey(form->DeleteToolButton, kDeleteKey);
        for (QToolButton *b : {form->YoutubeButton, form->ConvertToolButton, form->PlayToolButton,
                               form->StopToolButton})
            b->setToolTip(b->text());

        form->ListView->installEventFilter(this);
        form->ListView->viewport()->installEventFilter(this);
        form->ListView->viewport()->setAcceptDrops(true);
        connect(form->ListView->header(), &QHeaderView::sectionResized, this,
                [this](int section, int, int width) {
                    // A width the user gives the last column is where it grows from.
                    if (section == 1 && !m_sizing && m_baseListWidth >= 0) {
                        m_baseLastColumn = width;
                        m_baseListWidth = m_form->ListView->width();
                    }
                });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared with pointers kept here: the list's last events come while
        // the form is already half destroyed.
        if (watched == m_list)
            return ListEvent(event);
        if (watched == m_viewport)
            return ViewportEvent(event);
        return false;
    }

private:
    void AddKey(QToolButton *button, const QKeySequence &sequence)
    {
        auto *key = new QAction(m_form);
        key->setShortcut(sequence);
        key->setShortcutContext(Qt::WindowShortcut);
        // click() does nothing on a disabled button: busy mode turns the key off too.
        connect(key, &QAction::triggered, button, &QToolButton::click);
        m_form->addAction(key);
        button->setToolTip(button->text() + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText)
                           + u')');
    }

    bool ListEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::Show:
            // Columns start at their designed widths, whatever size the window opens at.
            if (m_baseListWidth < 0) {
                m_baseListWidth = m_form->ListView->width();
                m_baseLastColumn = m_form->ListView->header()->sectionSize(1);
            }
            break;
        case QEvent::Resize:
            if (m_baseListWidth >= 0)
                FollowWidth();
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
                m_form->ListViewDblClick();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

    // The last column takes the width the list gains or loses since its start.
    void FollowWidth()
    {
        QHeaderView *header = m_form->ListView->header();
        const int width = std::max(header->minimumSectionSize(),
                                   m_baseLastColumn + m_form->ListView->width() - m_baseListWidth);
        m_sizing = true;
        header->resizeSection(1, width);
        m_sizing = false;
    }

    bool ViewportEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            TakeDrop(static_cast<QDropEvent *>(event));
            return true;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (TakeDrop(drop)) {
                // The dragging program waits for the drop to end; messages come after.
                QTimer::singleShot(0, m_form, [form = m_form, sources = DroppedSources(*drop->mimeData())] {
                    form->ListViewDragDrop(sources);
                });
            }
            return true;
        }
        default:
            return false;
        }
    }

    // Accepts a drop while idle, as a copy: a moving file manager would delete its file.
    bool TakeDrop(QDropEvent *event) const
    {
        const Qt::DropActions actions = event->possibleActions();
        if (!m_form->IsIdle() || DroppedSources(*event->mimeData()).isEmpty()
            || !(actions & (Qt::CopyAction | Qt::LinkAction))) {
            event->ignore();
            return false;
        }
        event->setDropAction(actions & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
        event->accept();
        return true;
    }

    TConvertForm *m_form;
    QObject *m_list;
    QObject *m_viewport;
    int m_baseListWidth = -1; // list width when first shown; -1 before
    int m_baseLastColumn = 0;
    bool m_sizing = false;
};

} // namespace

void TConvertForm::SetupJobListInput()
{
    new JobListInput(this);
}
