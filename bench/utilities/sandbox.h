#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Points HOME and the XDG folders into root and runs offscreen, so a benchmark reads and writes
// nothing of the real user. Call before the application object exists.
inline void enterSandbox(const QString &root)
{
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
}
