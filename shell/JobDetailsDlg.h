#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// A job's whole story, from its row's menu: its text selectable, and a
// button that copies all of it. Not modal: a batch goes on meanwhile.
class TJobDetailsDlg final : public QDialog {
    Q_OBJECT

public:
    explicit TJobDetailsDlg(const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *DetailsText = nullptr;
    QPushButton *CopyButton = nullptr;
    QPushButton *CloseButton = nullptr;

    // The whole text on the clipboard.
    void CopyButtonClick();
};
