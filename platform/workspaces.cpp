#include "workspaces.h"

#include "x11.h"

#include <QWidget>

void Workspaces::showOnAll(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !window->isWindow())
        return;
    static const xcb_atom_t desktop = X11::atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_NONE)
        return;
    // The workspace number of a window on all of them.
    constexpr uint32_t AllWorkspaces = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &AllWorkspaces);
    xcb_flush(connection);
}
