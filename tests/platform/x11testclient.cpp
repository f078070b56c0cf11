#include "x11testclient.h"

#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

xcb_keycode_t keycodeFor(xcb_connection_t *connection, uint32_t keysym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t keycode = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return keycode;
}

} // namespace

X11TestClient::X11TestClient()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

X11TestClient::~X11TestClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11TestClient::grab(uint32_t keysym, uint16_t modifiers)
{
    const xcb_keycode_t keycode = keycodeFor(m_connection, keysym);
    if (keycode == 0)
        return false;
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

bool X11TestClient::canGrab(uint32_t keysym, uint16_t modifiers)
{
    const bool granted = grab(keysym, modifiers);
    ungrabAll();
    return granted;
}

void X11TestClient::ungrabAll()
{
    xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
    // A round trip, so the release has reached the server before the caller goes on.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool pressKeys(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}
