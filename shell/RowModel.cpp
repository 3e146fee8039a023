#include "shell/RowModel.h"

#include "app/Texts.h"
#include "shell/ConvertUnit.h"

#include <QSignalBlocker>
#include <QTreeWidget>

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

JobState TConvertForm::RowState(int row) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(row);
    if (!item)
        return {};
    const QVariant percent = item->data(1, kPercentRole);
    return {JobPhase(item->data(1, kPhaseRole).toInt()), percent.isValid() ? percent.toInt() : -1,
            item->data(1, kReasonRole).toString()};
}
