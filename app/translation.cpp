/*
 * Finds the program's translation for the user's UI languages, installs it, and then adds Qt's own
 * catalogue for whichever language actually loaded.
 */
#include "translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool loadTranslation(QTranslator &translator, const QStringList &uiLanguages,
                     const QString &applicationDir)
{
    for (const QString &tag : uiLanguages) {
        const QString baseName = QLatin1String("Kavrik_") + QLocale(tag).name();
        if (translator.load(QLatin1String(":/i18n/") + baseName, QString(), QString(), QString()))
            return true;
        if (translator.load(baseName, applicationDir + QLatin1String("/i18n"), QString(), QString()))
            return true;
    }
    return false;
}

bool installTranslations(QTranslator &translator, QTranslator &qtTranslator, const QStringList &uiLanguages,
                         const QString &applicationDir, const QString &qtTranslationsDir)
{
    // Nothing is installed when no program translation loads, so Qt's catalogue is never added on
    // its own.
    if (!loadTranslation(translator, uiLanguages, applicationDir))
        return false;
    QCoreApplication::installTranslator(&translator);
    // Qt's catalogue is chosen by the language stored in the loaded file, not by the requested
    // tag. When no qtbase file is found, only the program's translation stays installed.
    if (qtTranslator.load(QLatin1String("qtbase_") + translator.language(), qtTranslationsDir))
        QCoreApplication::installTranslator(&qtTranslator);
    return true;
}
