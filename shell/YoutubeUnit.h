#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The page address dialog: one line for a watch-page address. It tests
// nothing; the Add Youtube Page command does that after it closes.
class TYoutubeDlg : public QDialog {
    Q_OBJECT

public:
    explicit TYoutubeDlg(const QString &siteBase, QWidget *parent = nullptr);

    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QGroupBox *GroupBox = nullptr;
    QLineEdit *Edit = nullptr;
    QLabel *ExampleLabel = nullptr;
    QLabel *Image = nullptr;
};

// The one dialog, created at start-up and kept until the end.
extern TYoutubeDlg *YoutubeDlg;
