#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

// One application the desktop shows.
struct InstalledApplication
{
    QByteArray id;          // its desktop id, "org.gnome.Calculator.desktop"
    QByteArray entryFile;   // its desktop entry, as the system names it (not always UTF-8)
    QString name;           // the display name, trimmed; empty when the entry gives none
    QStringList categories; // as the entry lists them
    bool terminal = false;  // runs in a terminal rather than in a window of its own
    QByteArray executable;  // the program its command line starts
};

// The desktop's installed applications, the XDG desktop entries that GIO would show in a menu,
// for one round of the work that depends on them (the mirror of the installed applications,
// the counterparts of the built-in entries). Reading them means parsing every entry, which
// takes most of a second with thousands of them; so it is done on a worker thread, at most once
// per round, and only when a stamp of the entries' folders shows that they changed. The
// entries are found by a walk of our own (ApplicationFolders) and read one by one
// (DesktopEntry), never through GIO's registry of applications.
class InstalledApplications
{
public:
    // Takes the stamp; nothing is read yet. Once stop is set, the reading ends before the next
    // entry, with only a part of the applications read.
    InstalledApplications();
    explicit InstalledApplications(const std::atomic_bool &stop);

    // What the installed applications look like from outside: every folder of desktop entries
    // (links followed), each name in it, the size and time of change of the file each entry
    // leads to, the folders of PATH where the programs they name are looked for, the desktop
    // that decides which entries show and the user's languages, which decide their names. While
    // it stays the same, the entries read as they read before; taking it costs a listing of
    // those folders, not the parsing of every entry.
    const QByteArray &stamp() const { return m_stamp; }

    // The applications, in no particular order; read when first asked for. Any thread.
    const std::vector<InstalledApplication> &applications();
    // Whether the reading was told to stop: what applications() gives may then be a part only,
    // to be thrown away.
    bool stopped() const { return m_stop; }

private:
    const std::atomic_bool &m_stop;
    QByteArray m_stamp;
    std::optional<std::vector<InstalledApplication>> m_applications;
};
