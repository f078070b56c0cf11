#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a desktop entry file says about its application, read as GIO reads it when it makes an
// application of the file (the same keys, in the user's language, by the same rules), but
// without GIO, which reads every folder of desktop entries first (see ApplicationFolders), and
// bounded: only a regular file no larger than any real entry is read.
struct DesktopEntry
{
    QString name;           // the display name as the entry gives it; empty when it gives none
    QStringList categories; // as the entry lists them
    bool terminal = false;  // runs in a terminal rather than in a window of its own
    QByteArray executable;  // the program its command line starts
    QString icon;           // the Icon key as written: a file's path or a theme name
    bool hidden = false;    // Hidden: deleted, as far as desktops go
    bool shown = false;     // what a menu shows: not NoDisplay, and meant for the current desktop

    // The entry of an application that GIO would make of the file: its first group "Desktop
    // Entry", of type Application, whose TryExec and Exec programs are installed. None for
    // anything else, and for a file that is no regular file or is larger than 4 MiB. Any thread.
    static std::optional<DesktopEntry> read(const QString &file);
    // The same for a path as the system has it, which need not be UTF-8.
    static std::optional<DesktopEntry> read(const QByteArray &file);
};
