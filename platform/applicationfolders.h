#pragma once

#include <QByteArray>

#include <atomic>
#include <vector>

class QCryptographicHash;

// The folders of desktop entries ("applications" below the user's data folder and below each
// folder of $XDG_DATA_DIRS) and the walk through them, as GIO reads them: sub-folders count,
// links to folders are followed, and an entry's desktop id is its path below its applications
// folder with '/' made '-' ("kde/konsole.desktop" is "kde-konsole.desktop"). Paths are bytes, as
// the system has them: a file name need not be UTF-8.
//
// GIO reads these folders itself whenever it is asked for an application (all of them, the
// default one for a type or an address, even the one of a single desktop entry file), and it
// walks every way down anew, following links without noticing that it has been somewhere
// before: two links that lead back up keep it reading forever, its memory growing, and a fan of
// links that lead to the same folders multiplies its walk (21 levels of two links each: 2^21
// folders, most of a minute). So nothing here asks GIO's registry, each folder is read once,
// and every call that does ask it goes through gioMayReadThem() first (Launching::askRegistry).
class ApplicationFolders
{
public:
    // The applications folders, the most important first, as GLib names them: below
    // $XDG_DATA_HOME (else ~/.local/share), then below each folder of $XDG_DATA_DIRS in order
    // (else /usr/local/share and /usr/share). An empty or relative folder there is read against
    // the working folder, as GIO reads it; it is given here as an absolute path.
    static std::vector<QByteArray> list();

    struct Entry
    {
        QByteArray id;   // its desktop id
        QByteArray file; // its desktop entry file
    };
    // Every desktop id with the file it stands for, from the first applications folder that
    // has it (a folder's entry hides those of the same id further down, also where it hides
    // the application itself, and under every id a way down to it gives). Entries are not read,
    // and each appears once, under the id of the first way down to it, whatever links lead to
    // its folder, so a loop of links costs nothing. Once stop is set it ends at the next
    // folder, with what it had by then.
    static std::vector<Entry> entries(const std::atomic_bool &stop);

    // Adds to the hash what decides which applications GIO lists, as far as a listing of the
    // folders tells it, without reading an entry: every folder (links followed, each once),
    // each name in it with its kind, and for entries the size and time of change of the file
    // they lead to. Once stop is set it ends at the next folder.
    static void addToHash(QCryptographicHash &hash, const std::atomic_bool &stop);

    // Whether GIO may be asked for applications: false where its walk would not end soon,
    // because a link among the applications folders leads back into a folder it lies in, or
    // because links lead to the same folders by so many ways that GIO would read them again and
    // again. Then a warning names the link, and the caller goes on as with no application.
    // Tells by a listing of the folders, no entry read: a few milliseconds for thousands of
    // entries. Any thread.
    static bool gioMayReadThem();
};
