#include "shell/ConvertUnit.h"

#include "app/JobSource.h"
#include "app/Texts.h"
#include "shell/CommandKeys.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Keys and drops of the job list, watched from one place.
class JobListInput final : public QObject {
public:
    explicit JobListInput(TConvertForm *form)
        : QObject(form)
        , m_form(form)
        , m_list(form->ListView)
        , m_viewport(form->ListView->viewport())
    {
        AddKey(form->AddToolButton, kAddFileKey);
        AddKey(form->YoutubeButton, kAddPageKey);
        AddKey(form->DeleteToolButton, kDeleteKey);
        AddKey(form->ConvertToolButton, kConvertKey);
        AddKey(form->PlayToolButton, kPlayKey);
        AddKey(form->StopToolButton, kStopKey);
        // Copy path has no button: the key acts on the selected row as the entry does.
        auto *copy = new QAction(m_form);
        copy->setObjectName(QStringLiteral("CopyPathKey"));
        copy->setShortcut(kCopyPathKey);
        copy->setShortcutContext(Qt::WindowShortcut);
        connect(copy, &QAction::triggered, m_form,
                [form = m_form] { form->CopyPathClick(form->SelectedRow()); });
        m_form->addAction(copy);

        form->ListView->installEventFilter(this);
        form->ListView->viewport()->installEventFilter(this);
        form->ListView->viewport()->setAcceptDrops(true);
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
        button->setToolTip(Texts::WithKey(button->text(), sequence.toString(QKeySequence::NativeText)));
    }

    bool ListEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
                m_form->ListViewDblClick();
                return true;
            }
            if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                OpenMenuForSelected();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            // The keyboard's request reaches the list; the pointer's, the viewport.
            const auto *menu = static_cast<QContextMenuEvent *>(event);
            if (menu->reason() == QContextMenuEvent::Mouse)
                return OpenMenuAt(m_form->ListView->viewport()->mapFrom(m_form->ListView, menu->pos()));
            OpenMenuForSelected();
            return true;
        }
        default: break;
        }
        return false;
    }

    // The row under the pointer; nothing happens away from the rows.
    bool OpenMenuAt(const QPoint &viewportPos)
    {
        const QModelIndex index = m_form->ListView->indexAt(viewportPos);
        if (index.isValid())
            m_form->OpenJobMenu(index.row(), m_form->ListView->viewport()->mapToGlobal(viewportPos));
        return true;
    }

    // The selected row's menu, under its first cell's left end.
    void OpenMenuForSelected()
    {
        const int row = m_form->SelectedRow();
        if (row < 0)
            return;
        QTreeWidget *list = m_form->ListView;
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
        m_form->OpenJobMenu(row, list->viewport()->mapToGlobal(at));
    }

    bool ViewportEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::ContextMenu: {
            const auto *menu = static_cast<QContextMenuEvent *>(event);
            if (menu->reason() == QContextMenuEvent::Mouse)
                return OpenMenuAt(menu->pos());
            OpenMenuForSelected();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: TakeDrop(static_cast<QDropEvent *>(event)); return true;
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
        default: return false;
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
};

} // namespace

void TConvertForm::SetupJobListInput()
{
    new JobListInput(this);
}
