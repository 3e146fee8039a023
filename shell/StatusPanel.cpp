/*
 * Keeps the whole text apart from the visible one and cuts it afresh on each change or resize.
 */
#include "shell/StatusPanel.h"

#include <QFontMetrics>

void TStatusPanel::setFullText(const QString &text)
{
    m_fullText = text;
    Elide();
}

void TStatusPanel::Announce()
{
    setAccessibleDescription(m_fullText);
}

QSize TStatusPanel::minimumSizeHint() const
{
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
    // indent() is negative while unset, hence the test: 200 px with margin 2 and indent 4 leaves
    // 192.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, qMax(room, 0));
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}
