/*
 * Keeps the whole text apart from the label's shown text and cuts it afresh on each new text or
 * resize, so a widened panel regains what was cut.
 */
#include "shell/StatusPanel.h"

#include "common/TextHelpers.h"

#include <QFontMetrics>

void TStatusPanel::SetFullText(const QString &text, const QStringList &names)
{
    m_fullText = text;
    m_names = names;
    Elide();
}

void TStatusPanel::Announce()
{
    setAccessibleDescription(m_fullText);
}

QSize TStatusPanel::minimumSizeHint() const
{
    // Width 0 lets a layout shrink the panel below its text.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize TStatusPanel::sizeHint() const
{
    return minimumSizeHint();
}

void TStatusPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void TStatusPanel::Elide()
{
    // QLabel's indent is negative while unset, which must not add to the room.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    const QFontMetrics metrics = fontMetrics();
    const QString inside = ElideInside(m_fullText, m_names, room,
                                       [&metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    const QString shown = metrics.elidedText(inside, Qt::ElideMiddle, qMax(room, 0));
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
