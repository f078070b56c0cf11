#pragma once

#include <xcb/xcb.h>

class QByteArray;

// The application's own connection to the X server, for the few requests Qt makes no call for.
class X11
{
public:
    // Null off X11 (offscreen, Wayland) and before the application object exists.
    static xcb_connection_t *connection();
    // The atom of the name, asked of the server (a round trip, so callers keep it); XCB_NONE
    // when it cannot be had.
    static xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name);
};
