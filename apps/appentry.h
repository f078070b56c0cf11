#pragma once

#include <QString>

// One launchable application of the index. The pinyin fields belong to the name the entry was
// made with: they are computed once, here, so a search never converts anything.
struct AppEntry
{
    AppEntry(const QString &name, const QString &path, const QString &description, const QString &iconPath);

    QString name;           // first line of the row; matched and turned into pinyin
    QString path;           // what AppLauncher::launch starts
    QString description;    // second line of the row
    QString iconPath;       // cached PNG, or empty
    QString pinyinFull;     // lower case
    QString pinyinInitials; // lower case
};
