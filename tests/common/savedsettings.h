#pragma once

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

// The program's own settings file, where the isolated configuration folder holds it.
inline QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kavrik/Kavrik.conf");
}

// The settings file as a program started now reads it. QSettings keeps what it read of a file
// for the whole process and reads it again only when its size or its time in milliseconds
// changed, which two quick saves of the same size can share: a copy under a name never read
// before is read afresh.
inline QSettings savedSettings()
{
    static int copies = 0;
    const QString copy = QDir::temp().filePath(QStringLiteral("saved-settings-%1.conf").arg(++copies));
    QFile::copy(settingsFilePath(), copy);
    return QSettings(copy, QSettings::IniFormat);
}
