#pragma once

#include <QStringList>

#include <functional>

class QFileInfo;
class QUrl;

// GLib's own declaration, so that this header needs none of GLib's.
typedef struct _GAppInfo GAppInfo;

// Starting applications and programs and opening files and addresses with the desktop's default
// applications, through GIO or as a detached process, never through a shell command line.
// Every launch through GIO is announced to the desktop (startup notification). A launch that
// fails writes a warning that says why and gives false.
//
// Whatever starts here starts clean: it gets no descriptor of the launcher's but 0-2, the
// default signal dispositions, no blocked signal, a session of its own, and the environment the
// launcher was given (OwnEnvironment) with PWD naming the folder it begins in; a program started
// for the user begins in the home folder (a desktop entry's own Path= still wins), or where the
// home folder cannot be entered, in the launcher's own working folder.
class Launching
{
public:
    // Launches the application with the files as its arguments, as its command line takes
    // them; `what` names the launch in the warning.
    static bool launchApplication(GAppInfo *app, const QStringList &files, const QString &what);
    // Launches the application of a desktop entry file, with its own command line.
    static bool launchDesktopEntry(const QString &entryPath);
    // Opens a file or folder with the desktop's default application for its type (by its name
    // and content, as GIO tells it), given the file as its argument: a file is opened, never
    // run. False, with a warning that names the file and its type, when nothing on this desktop
    // opens that type.
    static bool openWithDefaultApplication(const QString &path);
    // Opens an address with the desktop's default handler for its scheme (a web browser for
    // "https"). False, with a warning that names the address and its scheme, when nothing on
    // this desktop opens that scheme.
    static bool openAddress(const QUrl &address);

    // The desktop entry file of the default handler of the scheme ("https"); empty when this
    // desktop has none.
    static QString defaultHandlerOf(const QString &scheme);
    // The desktop entry file of the default application for the MIME type; empty when the
    // desktop names none and no application takes the type.
    static QString defaultApplicationFor(const char *mimeType);

    // Every question to GIO's registry of applications (the default application for a type or
    // scheme, the applications for a type) is asked through here, so that one place decides
    // how that registry is read.
    static void askRegistry(const std::function<void()> &question);

    // A compiled program or a script with an interpreter line; other files with the execute
    // bit (common on shared drives) are documents to open instead.
    static bool isProgram(const QFileInfo &file);
    // Starts the program for the user, detached and without arguments, in the home folder; its
    // path is never split.
    static bool startProgram(const QString &path);
    // Starts the program detached with the arguments, in the launcher's own working folder (a
    // copy of the launcher itself, which reads relative paths as the launcher did). A bare name
    // is looked for in PATH.
    static bool startDetached(const QString &program, const QStringList &arguments);
};
