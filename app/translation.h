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
