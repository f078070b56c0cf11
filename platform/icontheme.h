#pragma once

#include <QIcon>

class QFileInfo;
class QString;

// Icons from the desktop's icon theme. Without a desktop environment Qt knows no icon theme
// and looks nowhere, so theme icons would all come out empty: then the system's default theme
// is used, with "hicolor" as the fallback. Icon folders that hold a file Qt could block on (a
// FIFO, a device) are left out of every lookup.
class IconTheme
{
public:
    // The theme's icon of that name; null when no theme has it.
    static QIcon named(const QString &name);
    // The icon a desktop entry names, an icon file or a theme icon; null when it names none
    // that can be had.
    static QIcon ofDesktopEntry(const QString &entryPath);
    // The icon of a file or folder, by its type, as file managers show it.
    static QIcon ofFile(const QFileInfo &file);
};
