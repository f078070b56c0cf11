#pragma once

#include <QIcon>

// The program's icon (":/assets/icon.png") as windows, the tray and the command line use it:
// the picture in the sizes those ask for, drawn from the same 1024 px image. Handing the full
// image to the window system would make every window carry a 4 MB icon and slow each start.
QIcon applicationIcon();
