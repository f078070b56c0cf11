#pragma once

#include <QDir>
#include <QFile>
#include <QtGlobal>

// Points the desktop's application folders at an empty folder, so the application index holds
// only what the test puts there. Call before the first AppLauncher or GIO lookup.
inline void hideInstalledApplications()
{
    const QString empty = QDir::tempPath() + QStringLiteral("/no-applications");
    QDir().mkpath(empty);
    qputenv("XDG_DATA_DIRS", QFile::encodeName(empty));
}
