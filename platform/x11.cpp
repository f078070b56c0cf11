/*
 * Reaches the X server through Qt's X11 native interface and interns atom names with a blocking
 * request per name.
 */
#include "x11.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>

xcb_connection_t *X11::connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11::atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    // A failed request gives a null reply, which maps to XCB_NONE; freeing null does nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return atom;
}
