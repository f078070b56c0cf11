#pragma once

#include <QStringList>

class QFileInfo;

// GLib's own declaration, so that this header needs none of GLib's.
typedef struct _GAppInfo GAppInfo;

// Starting applications and programs and opening files with their default application, through
// GIO or as a detached process, never through a shell command line. Every launch through GIO is
// announced to the desktop (startup notification). A launch that fails writes a warning that
// says why and gives false.
class Launching
{
public:
    // Launches the application with the files as its arguments, as its command line takes
    // them; `what` names the launch in the warning.
    static bool launchApplication(GAppInfo *app, const QStringList &files, const QString &what);
    // Launches the application of a desktop entry file, with its own command line.
    static bool launchDesktopEntry(const QString &entryPath);
    // Opens a file or folder with the desktop's default application for its type.
    static bool openWithDefaultApplication(const QString &path);

    // Whether anything on this desktop opens web addresses of the scheme ("https"): a desktop
    // entry registered for it, the browser that $BROWSER names, or one of the browsers that
    // xdg-open and Qt fall back on where no desktop names one.
    static bool hasWebBrowser(const QString &scheme);

    // A compiled program or a script with an interpreter line; other files with the execute
    // bit (common on shared drives) are documents to open instead.
    static bool isProgram(const QFileInfo &file);
    // Starts the program detached, without arguments; its path is never split.
    static bool startProgram(const QString &path);
};
