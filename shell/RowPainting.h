#pragma once

#include <QStyledItemDelegate>

// Report view with grid lines, which QTreeView does not draw by itself, and
// each row's job state in its empty result cell.
class GridDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // A cut-off caption or result shows its whole text as a tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // A converted job with a note: a small warning sign at the cell's right
    // end, beside its MP3's path; the note is the cell's tool tip.
    static void PaintNoteMark(QPainter *painter, const QStyleOptionViewItem &option);
    // An empty result cell shows its job's state as a placeholder, in grey
    // italics, with a thin bar under a running job that knows how far it is.
    static void PaintState(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);
};
