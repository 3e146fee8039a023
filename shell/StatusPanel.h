#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// A status bar panel that never asks for more room than it is given: a text
// too long for it is shown cut with an ellipsis, and whole as its tool tip.
// Otherwise a long file name would widen the window under the user's pointer.
// A name the text holds is cut first, in its middle, so that the words
// around it (what happens, the size) stay readable.
class TStatusPanel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // `names`: the parts of `text` to shorten first, the first one found.
    void SetFullText(const QString &text, const QStringList &names = {});
    QString FullText() const { return m_fullText; }
    // Hands the text to screen readers as the panel's description, which
    // tells them it changed. Called at job boundaries only: a percentage
    // each tick would drown everything else they say.
    void Announce();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Elide();

    QString m_fullText;
    QStringList m_names;
};
