#include "compositor.h"

#include "x11.h"

#include <QByteArray>

#include <cstdlib>

namespace {

// The screen number of the display name, as in ":0.1"; 0 when none is given.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    if (dot < 0 || dot < display.lastIndexOf(':'))
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok ? number : 0;
}

} // namespace

bool Compositor::isRunning()
{
    xcb_connection_t *connection = X11::connection();
    if (!connection)
        return true;

    // The manager of screen n owns the selection "_NET_WM_CM_Sn" while it runs. The atom stays
    // the same for the life of the connection, so it is asked for once.
    static const xcb_atom_t selection =
        X11::atom(connection, "_NET_WM_CM_S" + QByteArray::number(screenNumber()));
    if (selection == XCB_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool running = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}
