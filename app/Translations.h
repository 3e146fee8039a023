#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// The program's catalogue and Qt's own (Yes, No, the file dialogs), for the
// first of the user's languages that the program speaks. English, the
// language of the sources, needs none. Loaded before the application object
// exists, so that the command line speaks the same language as the window.
class TTranslations {
public:
    explicit TTranslations(const QLocale &locale = QLocale::system());

    // Installs the loaded catalogues into the running application.
    void Install();
    // The language loaded, as "de"; empty for English.
    QString Language() const { return m_language; }
    // A text of Texts.h before any application object can translate it.
    QString Translate(const char *source) const;

    // Where the catalogues are looked for: beside the program in the build
    // tree, then the installed share/ folder.
    static QStringList Folders();

private:
    QTranslator m_own;
    QTranslator m_qt;
    QString m_language;
};
