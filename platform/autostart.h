#pragma once

#include <QString>

// Start at logon through the desktop's autostart folder: an entry
// $XDG_CONFIG_HOME/autostart/Kavrik.desktop that runs the executable without arguments.
class Autostart
{
public:
    // The full path of the entry file.
    static QString entryPath();

    // Writes the entry for the executable (atomically); false when it cannot be written.
    static bool enable(const QString &executablePath);
    // Removes the entry; true when none is left behind (an absent entry counts).
    static bool disable();

    // The Exec= value, as written in the entry file, that runs the program at the path: quoted and escaped so that the
    // desktop treats the whole path as one program name, whatever characters it holds.
    static QString execLine(const QString &executablePath);
};
