#pragma once

class QWidget;

// The window manager's workspaces (virtual desktops).
class Workspaces
{
public:
    // Asks for the top-level widget to be shown on every workspace, not only on the one where it
    // first appeared. The window manager reads the request when the window is mapped, so it is
    // made anew before every show (from the widget's show event): a window manager may drop it
    // while the window is hidden. Off X11 nothing is done.
    static void showOnAll(QWidget *window);
};
