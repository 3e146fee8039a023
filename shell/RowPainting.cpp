/*
 * Draws a list cell in three layers: the standard item, then the job state, then the grid lines.
 * The state comes from the roles SetRowState stores on column 1, so painting reads the model and
 * changes nothing. A tool tip request takes the cell's own text only when that text is cut off.
 */
#include "shell/RowPainting.h"

#include "conversion/JobState.h"
#include "shell/RowModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Before the grid lines, so that neither state text nor bar covers them.
    PaintState(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

bool GridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    // A cell that fits falls through to the base class, which shows the item's own tool tip, such
    // as the state text SetRowState put there.
    if (event->type() == QEvent::ToolTip && sizeHint(option, index).width() > option.rect.width()) {
        QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(), option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void GridDelegate::PaintNoteMark(QPainter *painter, const QStyleOptionViewItem &option)
{
    // A row 16 high gives a sign of 12; from 18 up it stays at 14.
    const int side = qMin(option.rect.height() - 4, 14);
    const QRect mark(option.rect.right() - side - 3, option.rect.center().y() - side / 2, side, side);
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->standardIcon(QStyle::SP_MessageBoxWarning, &option, option.widget).paint(painter, mark);
}

void GridDelegate::PaintState(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Tested first, because this cell holds a result path and the empty-cell test below would skip
    // it.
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
    // A percent of -1 means unknown progress and draws no bar.
    if ((phase == JobPhase::Downloading || phase == JobPhase::Converting) && percent >= 0) {
        const QRect track(option.rect.left() + 4, option.rect.bottom() - 3, option.rect.width() - 8, 2);
        // The text is already drawn, so the fainter colour reaches the track alone.
        grey.setAlpha(60);
        painter->fillRect(track, grey);
        // A cell 208 wide has a track of 200, filled for 80 at 40 %; multiplying first keeps the
        // integer division from giving 0.
        painter->fillRect(QRect(track.topLeft(), QSize(track.width() * qMin(percent, 100) / 100, 2)),
                          option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
    }
    painter->restore();
}
