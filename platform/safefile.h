#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// The one way the program writes a file of its own (pins, task list, cached icons, the
// autostart entry, the updater's files), and the one way it keeps a file it cannot read.
//
// write() replaces the file only once every byte is written and flushed: a save file alone is
// not enough, since a commit can report success over a file that a full disk truncated. On any
// failure the previous file stays as it was, nothing is left under the final name, and a
// warning names the file and the error. Only a regular file is ever replaced: a save over a
// folder, a device, a FIFO or a socket is refused.
class SafeFile
{
public:
    // How far a save goes to keep a file over a crash of the whole system.
    enum class Durability {
        // Forced to disk before it replaces the previous file: the user's data. A symbolic
        // link to a regular file is written through, so a file the user linked elsewhere (into
        // a synced folder) stays linked.
        Synced,
        // Data the program makes again when it is missing (the icon cache): written whole to a
        // file beside it and renamed over it, not forced to disk. While the system runs, the
        // file is whole or not there at all, as with Synced; only a system crash right after
        // a save may leave it empty. Forcing thousands of small files to disk would take far
        // longer than making them. A symbolic link in its place is replaced by the file, never
        // written through: whatever it points to is not the program's.
        Derived,
    };

    // Creates missing parent folders. True when the file now holds exactly these bytes; else
    // the cause, as the warning gives it, goes to *cause where one is asked for.
    static bool write(const QString &path, const QByteArray &bytes, Durability durability = Durability::Synced,
                      QString *cause = nullptr);
    // Writes every byte to a file opened unbuffered, until all is done: a write that a full
    // disk cuts short tells no cause, while the next one fails with it ("No space left on
    // device", "File too large"), which the file's errorString() then gives.
    static bool writeAll(QFileDevice &file, const QByteArray &bytes);
    // Waits for the saves under way and holds every later one for good: for a process that
    // ends at once while threads it no longer waits for may still save, so that it leaves no
    // temporary file of a save behind.
    static void endSaves();

    // Reads a regular file whole, or its first maxSize bytes when maxSize is not negative.
    // False for anything else (reading a FIFO or a device could block for good) and on a
    // read error.
    static bool readRegular(const QString &path, QByteArray &bytes, qint64 maxSize = -1);
    // The same for a path as the system has it, which need not be UTF-8.
    static bool readRegular(const QByteArray &path, QByteArray &bytes, qint64 maxSize = -1);

    // Keeps a copy of a file the program could not use as "<path>.corrupt-<yyyyMMdd-HHmmss>"
    // beside it, so a later save cannot destroy what the user had. A file that could be opened
    // stays in place (one that fails part-way through its reading gets no copy, as it would be
    // cut short); only one that cannot be opened at all (no regular file, no read access) is
    // renamed aside instead. A copy whose bytes already stand aside under such a name is not made again.
    // Returns the path of the copy (new or earlier), empty when none could be made: then the
    // file must not be saved over. Logs a warning naming both paths, or the failure.
    static QString keepAside(const QString &path);
    // Moves the file aside under such a name without reading it (so a sparse file stays
    // sparse), for one too large to read. Returns the new path, empty when it cannot be moved;
    // logs as keepAside does.
    static QString moveAside(const QString &path);
};
