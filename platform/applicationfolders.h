#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// The folders of desktop entries ("applications" below $XDG_DATA_HOME and each folder of
// $XDG_DATA_DIRS) and the walk through them, as desktops read them: sub-folders count, links
// to folders are followed, and an entry's desktop id is its path below its applications folder
// with '/' made '-' ("kde/konsole.desktop" is "kde-konsole.desktop").
//
// GIO reads these folders itself whenever it is asked for an application (all of them, the
// default one for a type or an address, even the one of a single desktop entry file), and it
// follows links without noticing that it has been somewhere before: two links that lead back
// up keep it reading forever, its memory growing. So nothing here asks GIO's registry, and
// every call that does goes through gioMayReadThem() first (Launching::askRegistry).
class ApplicationFolders
{
public:
    // The applications folders, the most important first: $XDG_DATA_HOME's, then those of
    // $XDG_DATA_DIRS in order.
    static QStringList list();

    struct Entry
    {
        QByteArray id; // its desktop id
        QString file;  // its desktop entry file
    };
    // Every desktop id with the file it stands for, from the first applications folder that
    // has it (a folder's entry hides those of the same id further down, also where it hides
    // the application itself). Entries are not read. Each folder is read at most once below
    // one applications folder, whatever links lead to it, so a loop of links costs nothing.
    // Once stop is set it ends at the next folder, with what it had by then.
    static std::vector<Entry> entries(const std::atomic_bool &stop);

    // Whether GIO may be asked for applications: false where a link among the applications
    // folders leads back into a folder it lies in, which would keep GIO's reading from ever
    // ending. Then a warning names the link, and the caller goes on as with no application.
    // Tells by a listing of the folders, no entry read: a few milliseconds for thousands of
    // entries. Any thread.
    static bool gioMayReadThem();
};
