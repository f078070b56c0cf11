#pragma once

#include <QIcon>
#include <QString>

// The Windows programs that the built-in entries name, by name ("notepad", "calc", "mspaint",
// "cmd", "explorer", "taskmgr") or by program file ("\System32\calc.exe"), and the settings
// address ("ms-settings:", with or without a page). Each stands for the desktop's counterpart,
// found through its desktop entries: the default application for plain text, a calculator, an
// image editor, the default terminal emulator, the default file manager (on the home folder),
// a system monitor and the desktop's settings; each by its category, else among well-known
// applications of that role by their desktop entry names. Only these targets are: an absolute
// path is always a path of this system, whatever its last part is called.
class Counterparts
{
public:
    static bool isWindowsProgram(const QString &target);
    // The counterpart's icon; null for a target that is no Windows program and for one without
    // a counterpart here.
    static QIcon icon(const QString &target);
    // Starts the counterpart. False for a target that is no Windows program, and when none is
    // installed or it cannot be started (a warning says why).
    static bool open(const QString &target);

    // Opens the folder in the counterpart of the file manager ("explorer"), given the folder
    // as its argument, so it is only ever shown, never run. False when there is no file
    // manager or it cannot be started (a warning says why).
    static bool openInFileManager(const QString &folder);
};
