#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Puts a verified new version of the program in place of the running one. The program cannot
// replace its own file while it runs and then start the new one, so a small script does it
// after the program has ended: it waits (at most 30 s) for the old process to end, copies the
// new file beside the executable under a name mktemp makes, gives it the old file's
// permissions, renames it over the executable in one step, starts it, and removes the
// download, itself and their folder. When any step fails it writes a line to the daily log,
// if that is a regular file or not there yet, and starts the old program again.
//
// The script's text never changes: the files, the process id and the log folder reach it as
// arguments, so no path can change what it does.
class UpdateInstaller
{
public:
    // The name of the script inside an update's private folder.
    static QString scriptName();

    // A new folder under the temporary folder that only this user can enter (mode 0700), for
    // one update's download and script, under a name nobody can predict or take first. Empty
    // when it cannot be made.
    static QString makePrivateFolder();

    // Removes a folder made by makePrivateFolder() with what it holds. An empty path does nothing.
    static void removePrivateFolder(const QString &folder);

    // Whether this user may replace the program at this path: the file and its folder are
    // writable (the rename needs the folder; a read-only file shows the user did not want it changed).
    static bool canReplace(const QString &executable);

    // The installer script, the same bytes for every installation.
    static QByteArray script();

    // Writes the script into the folder; its path, or an empty string when it cannot be written.
    static QString writeScript(const QString &folder);

    // Starts the script detached with sh: it installs `download` over `executable` once the
    // process `pid` has ended, and logs a failure into `logFolder`. True when it started.
    static bool start(const QString &scriptPath, const QString &download, const QString &executable,
                      qint64 pid, const QString &logFolder);

    // Replaces the detached start for tests; an empty handler restores the real one.
    using StartHandler = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setStartHandler(StartHandler handler);
};
