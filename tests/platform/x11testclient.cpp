/*
 * A test helper that opens its own xcb connection to the display named by DISPLAY and acts on the
 * server as a separate client: it grabs keys on the first screen's root window, rearranges which
 * keysyms keycodes produce, and claims selections. The constructor leaves m_connection null when
 * connecting fails, and the other methods use it without a check, so callers test isConnected
 * first. Keysyms become keycodes through keycodeFor on every call. pressKeys and holdKeys instead
 * run the xdotool program and block until it exits.
 */
#include "x11testclient.h"

#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Returns the first keycode the symbol table lists for the keysym, or 0 when no key produces it.
// Callers treat 0 as "no such key". The table is built for this call and not cached, so a lookup
// after swapKeys sees the new map.
xcb_keycode_t keycodeFor(xcb_connection_t *connection, uint32_t keysym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    // 0 cannot be a real keycode, because X keycodes start at 8.
    const xcb_keycode_t keycode = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return keycode;
}

} // namespace

X11TestClient::X11TestClient()
{
    // xcb_connect returns a connection object even when it fails, so the error is tested and that
    // object is still disconnected.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // Uses the root of the first screen in the setup, since no screen number was asked for.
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
    // A checked request followed by xcb_request_check waits for the server's answer. A grab
    // already held by another client comes back as an error. After the free, the error pointer is
    // only compared, never read.
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

// ungrabAll drops every grab this client holds on the root, so grabs taken earlier through grab()
// are released as well.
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

// Fetches the map for the contiguous keycode range from the lower key to the higher one, swaps the
// two keys' rows, and writes the whole range back. Keycodes in between get their own keysyms back
// unchanged.
bool X11TestClient::swapKeys(uint32_t keysymA, uint32_t keysymB)
{
    const xcb_keycode_t a = keycodeFor(m_connection, keysymA);
    const xcb_keycode_t b = keycodeFor(m_connection, keysymB);
    if (a == 0 || b == 0 || a == b)
        return false;
    const xcb_keycode_t first = std::min(a, b);
    // For example, a=38 and b=56 give first=38 and count=19.
    const uint8_t count = uint8_t(std::max(a, b) - first + 1);
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, count), nullptr);
    if (!reply)
        return false;
    const int perKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t *current = xcb_get_keyboard_mapping_keysyms(reply);
    // The keysyms are copied out before the reply that owns them is freed.
    std::vector<xcb_keysym_t> keysyms(current, current + count * perKeycode);
    std::free(reply);
    // Each keycode owns a row of perKeycode entries. With perKeycode 7 and the keycodes above, a's
    // row starts at index 0 and b's row starts at (56-38)*7 = 126.
    std::swap_ranges(keysyms.begin() + (a - first) * perKeycode, keysyms.begin() + (a - first + 1) * perKeycode,
                     keysyms.begin() + (b - first) * perKeycode);
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_change_keyboard_mapping_checked(m_connection, count, first, uint8_t(perKeycode),
                                                          keysyms.data()));
    std::free(error);
    return error == nullptr;
}

// Interns the atom, creating it if needed, and makes a 1x1 input-only window to be the owner. It
// then reads the owner back, which is a round trip that shows whether the claim held. The window
// is kept until the connection closes in the destructor.
bool X11TestClient::ownSelection(const char *name)
{
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    const xcb_window_t owner = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, owner, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(m_connection, owner, atom->atom, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr);
    const bool owned = reply && reply->owner == owner;
    std::free(reply);
    std::free(atom);
    return owned;
}

bool holdKeys(const QString &keys, int milliseconds)
{
    // QProcess::execute blocks until xdotool exits, and only exit code 0 counts as success. The
    // delay is passed as seconds, so 1500 ms becomes "1.5".
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("keydown"), keys, QStringLiteral("sleep"),
                              QString::number(milliseconds / 1000.0), QStringLiteral("keyup"), keys})
        == 0;
}

bool pressKeys(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}
