#pragma once

class QWidget;

// The window manager's workspaces (virtual desktops), as the window manager tells them on the
// root window (_NET_CURRENT_DESKTOP) and on each window (_NET_WM_DESKTOP).
class Workspaces
{
public:
    // Asks for the top-level widget to be shown on every workspace, not only on the one where it
    // first appeared. The window manager reads the request when the window is mapped, so it is
    // made anew before every show (from the widget's show event): a window manager may drop it
    // while the window is hidden. Off X11 nothing is done.
    static void showOnAll(QWidget *window);

    // Whether the shown top-level widget is on the workspace the user is on, or on all of them.
    // True where the window manager tells no workspaces, and off X11.
    static bool onCurrent(QWidget *window);
    // Asks the window manager to move the shown top-level widget to the workspace the user is
    // on; it keeps its place on the screen. Off X11 nothing is done.
    static void moveToCurrent(QWidget *window);
};
