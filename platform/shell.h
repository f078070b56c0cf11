#pragma once

#include "counterparts.h"
#include "icontheme.h"

#include <QIcon>
#include <QString>

#include <atomic>
#include <functional>

class QUrl;

// The desktop shell's services that the launcher needs: the two folders of program shortcuts,
// the icon of a path and the "open" actions for paths, folders and addresses. Each concern has
// a layer of its own in this folder (the mirror of the installed applications, the icon theme,
// the counterparts of the built-in entries, launching); this class is the one the rest of the
// program calls.
//
// A shortcut file ("*.lnk") is a symbolic link to a program, a file, a folder or a desktop
// entry. The per-user folder is where users put shortcuts of their own; the all-users folder
// mirrors the desktop's installed applications (see ApplicationsMirror).
class Shell
{
public:
    enum class ProgramsFolder {
        User,     // $XDG_DATA_HOME/Kavrik/Start Menu/Programs, not created here
        AllUsers, // a mirror of the installed applications, see updateInstalledApplications()
    };

    // The user's own data folder, $XDG_DATA_HOME/Kavrik: logs, shortcuts, pins and tasks.
    // Not created here.
    static QString dataFolder();

    // The folder's path, or an empty string when it cannot be had. The all-users folder holds
    // the mirror as it was last brought up to date.
    static QString programsFolder(ProgramsFolder folder);
    // What the installed applications gave after an update.
    struct InstalledUpdate
    {
        bool mirrorChanged = false;
        Counterparts::Choices counterparts;
    };
    // Brings the mirror of the installed applications (ApplicationsMirror::update) and the
    // counterparts of the Windows programs (Counterparts::refresh) up to date, reading the
    // desktop entries at most once, and only when they changed since. Any thread; it takes up
    // to seconds with thousands of applications. Once cancelled is set it stops as soon as it
    // can, leaving the mirror to the next update.
    static InstalledUpdate updateInstalledApplications(const std::atomic_bool &cancelled);

    // A target that stands for the desktop's counterpart of a Windows program (Counterparts).
    static bool isWindowsProgram(const QString &target);

    // The icon of an existing path: a shortcut to a desktop entry (or the entry itself) gives
    // the entry's own icon, anything else the icon of the file or folder (a shortcut's: of the
    // one it points to). A Windows program gives its counterpart's icon, a web address the web
    // browser's. A null icon for a missing path and for a Windows program or a web address
    // without a counterpart here.
    static QIcon fileIcon(const QString &path);
    // How fileIcon() has the icon, told without Qt's GUI classes, so any thread may ask: the
    // counterpart of a Windows program or the web browser of a web address by the known
    // counterparts only (no icon while none are known), a desktop entry's own icon, else the
    // file's icon by its type.
    static IconTheme::Source iconSource(const QString &path);

    // Opens a path as a file manager would: a desktop entry (or a shortcut to one) is launched
    // with its own command line, an executable program is started detached without arguments,
    // and a folder or any other file opens with its default application. A Windows program
    // starts its counterpart. False when the path is missing or nothing could be started (a
    // warning says why). No shell command line is ever built. For a path that should be a
    // folder, openFolder() is the safe road.
    static bool open(const QString &path);

    // Opens a folder, and nothing else, in the file manager (given the folder, links resolved).
    // Whether the path is a folder is decided at this moment, not when it was listed: a link
    // swapped since for a program or a desktop entry is neither launched nor opened. False when
    // it is no folder or no file manager could open it (a warning says why).
    static bool openFolder(const QString &path);

    // Opens a file (or folder) with the desktop's default application for its type, given the
    // file as its argument: it is opened, never run, whatever it holds. False when it cannot be
    // read or nothing on this desktop opens its type (a warning says which).
    static bool openFile(const QString &path);

    // Opens an address with the desktop's default handler for its scheme, a web address in the
    // web browser, and a file address as openFile() does. False when nothing on this desktop
    // opens it (a warning says so).
    static bool openUrl(const QUrl &url);

    // Replaces the desktop's side of open() and openFolder() for tests (openFolder() still
    // checks first that the path is a folder); an empty handler restores the real one.
    using OpenHandler = std::function<bool(const QString &path)>;
    static void setOpenHandler(OpenHandler handler);
    // Replaces the desktop's side of openUrl() and openFile() for the addresses of one scheme
    // ("https"; "file" for files) for tests; an empty handler restores the real one.
    using UrlHandler = std::function<bool(const QUrl &url)>;
    static void setUrlHandler(const QString &scheme, UrlHandler handler);
};
