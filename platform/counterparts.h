#pragma once

#include "icontheme.h"
#include "installedapplications.h"

#include <QHash>
#include <QIcon>
#include <QString>

#include <optional>

// The Windows programs that the built-in entries name, by name ("notepad", "calc", "mspaint",
// "cmd", "explorer", "taskmgr") or by program file ("\System32\calc.exe"), and the settings
// address ("ms-settings:", with or without a page). Each stands for the desktop's counterpart,
// found among the installed applications: the default application for plain text, a
// calculator, an image editor, the default terminal emulator, the default file manager (on the
// home folder), a system monitor and the desktop's settings; each by its category, else among
// well-known applications of that role by their desktop entry names. Only these targets are: an
// absolute path is always a path of this system, whatever its last part is called.
//
// Finding the counterparts takes every desktop entry, so they are chosen on the worker that
// reads the entries anyway (refresh()), kept beside the icon cache, and made known to the rest
// of the program (setKnown()); the default applications for a type stay live, as the user may
// change them at any time.
class Counterparts
{
public:
    // What stands in for one Windows program on this desktop.
    struct Choice
    {
        enum class Kind { None, Entry, Program };
        Kind kind = Kind::None;
        QString file; // the desktop entry, or the program that has none (a terminal emulator)
        bool operator==(const Choice &) const = default;
    };
    // The choice for each Windows program, by the program's name ("calc", "ms-settings:"); a
    // program without an entry here has no counterpart.
    using Choices = QHash<QString, Choice>;
    // Among the choices, under this name, the desktop's web browser (the default handler of
    // "https" addresses), where it has one: the built-in Browser entry is offered by it as the
    // others are by their counterparts. It is no Windows program: web addresses open by their
    // scheme (Shell::openUrl).
    static constexpr QLatin1String WebBrowser{"web browser"};

    static bool isWindowsProgram(const QString &target);
    // The name of the Windows program a target stands for ("calc" for "\System32\calc.exe");
    // empty for a target that is none.
    static QString programOf(const QString &target);
    // The name among the choices of what stands in for a target: its Windows program's
    // (programOf()), WebBrowser for a web address; empty for any other target.
    static QString counterpartOf(const QString &target);

    // The choices as the last refresh() kept them; none when there are none to read (a first
    // start). Any thread.
    static std::optional<Choices> saved();
    // The choices for the installed applications as they are now: those kept while nothing
    // they are made from changed (the desktop entries, the default applications, the default
    // terminal emulator), else new ones made from the applications and kept, unless their
    // reading was stopped. Any thread.
    static Choices refresh(InstalledApplications &installed);

    // The choices that launches and icons go by from now on; until some are known, each looks
    // for its counterpart among the installed applications itself. GUI thread.
    static void setKnown(const Choices &choices);
    // The known choice for what stands in for the target (counterpartOf()); none while no
    // choices are known, and for a target that nothing stands in for. Any thread.
    static std::optional<Choice> known(const QString &target);

    // The icon of what stands in for the target now, the web browser's for a web address; null
    // for a target that nothing stands in for and for one without a counterpart here. GUI
    // thread.
    static QIcon icon(const QString &target);
    // How the icon of a choice is had: its desktop entry's icon, the terminal icon for a
    // terminal emulator without an entry; nothing for no choice. Any thread.
    static IconTheme::Source iconSource(const Choice &choice);
    // Starts the counterpart. False for a target that is no Windows program, and when none is
    // installed or it cannot be started (a warning says why).
    static bool open(const QString &target);

    // Opens the folder in the counterpart of the file manager ("explorer"), given the folder
    // as its argument, so it is only ever shown, never run. False when there is no file
    // manager or it cannot be started (a warning says why).
    static bool openInFileManager(const QString &folder);
};
