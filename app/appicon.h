#pragma once

#include <QIcon>

// The program's icon (":/assets/icon.png") in the sizes windows, the tray and the command line
// ask for, drawn from the same 1024 px image (":/assets/icon-<size>.png"). A picture is read
// only when a size close to it is first painted, so building the icon costs nothing at start.
QIcon applicationIcon();

// The same icon for windows. The window system gets every size an icon offers, converted and
// sent with each window, so windows offer the sizes title bars and task switchers use.
QIcon applicationWindowIcon();
