#include "app/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

TTranslations::TTranslations(const QLocale &locale)
{
    for (QString language : locale.uiLanguages()) {
        language.replace(u'-', u'_');
        // The user prefers English, the sources' language, to whatever follows.
        if (language == u"C" || language.startsWith(u"en"))
            return;
        for (const QString &folder : Folders()) {
            if (m_own.load(QStringLiteral("wavelark_") + language, folder)) {
                m_language = m_own.language().section(u'_', 0, 0);
                // Qt's own texts in the same language; without them, Yes and No stay English.
                (void)m_qt.load(QStringLiteral("qtbase_") + language,
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath));
                return;
            }
        }
    }
}

void TTranslations::Install()
{
    if (!m_qt.isEmpty())
        QCoreApplication::installTranslator(&m_qt);
    if (!m_own.isEmpty())
        QCoreApplication::installTranslator(&m_own);
}

QString TTranslations::Translate(const char *source) const
{
    const QString text = m_own.translate("Texts", source);
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}

QStringList TTranslations::Folders()
{
    // The running program's own folder, which QCoreApplication does not know yet.
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return {programDir + QStringLiteral("/translations"),
            programDir + QStringLiteral("/" WAVELARK_TRANSLATIONS_FROM_PROGRAM)};
}
