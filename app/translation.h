#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// Loads the first translation that one of the UI languages leads to: for each language tag,
// "Kavrik_" + its locale name (zh-Hans-CN gives Kavrik_zh_CN) from the compiled ":/i18n/"
// bundle, else from the folder "i18n" beside the executable. Qt's own fallbacks apply, so
// Kavrik_zh_CN is also tried as Kavrik_zh and Kavrik. Returns false when nothing loads.
bool loadTranslation(QTranslator &translator, const QStringList &uiLanguages,
                     const QString &applicationDir);

// Installs the program's translation as loadTranslation() finds it and, for the same language,
// Qt's own catalogue ("qtbase_" + the language) from Qt's translations folder, which holds the
// texts that come from Qt itself: standard buttons, the key-sequence editor's prompt. Without
// that catalogue those texts stay English. Both translators must live as long as they are
// installed. Returns whether the program's translation was installed.
bool installTranslations(QTranslator &translator, QTranslator &qtTranslator, const QStringList &uiLanguages,
                         const QString &applicationDir, const QString &qtTranslationsDir);
