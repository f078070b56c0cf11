#include "workspaces.h"

#include "x11.h"

#include <QWidget>

#include <cstdlib>
#include <optional>

namespace {

// The workspace number of a window on all of them.
constexpr uint32_t AllWorkspaces = 0xFFFFFFFF;

struct Atoms
{
    xcb_atom_t windowDesktop;  // _NET_WM_DESKTOP
    xcb_atom_t currentDesktop; // _NET_CURRENT_DESKTOP
};

// Asked of the server once (a round trip each); null off X11.
const Atoms *atoms(xcb_connection_t *connection)
{
    static const Atoms known{X11::atom(connection, "_NET_WM_DESKTOP"), X11::atom(connection, "_NET_CURRENT_DESKTOP")};
    return known.windowDesktop != XCB_NONE && known.currentDesktop != XCB_NONE ? &known : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The number that a CARDINAL property of the window holds; none when it is not set.
std::optional<uint32_t> cardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(sizeof(uint32_t)))
        value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

} // namespace

void Workspaces::showOnAll(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !window->isWindow())
        return;
    const Atoms *names = atoms(connection);
    if (!names)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), names->windowDesktop,
                        XCB_ATOM_CARDINAL, 32, 1, &AllWorkspaces);
    xcb_flush(connection);
}

bool Workspaces::onCurrent(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    const Atoms *names = connection && window->isWindow() ? atoms(connection) : nullptr;
    if (!names)
        return true;
    const std::optional<uint32_t> current = cardinal(connection, rootOf(connection), names->currentDesktop);
    const std::optional<uint32_t> own = cardinal(connection, xcb_window_t(window->winId()), names->windowDesktop);
    return !current || !own || *own == AllWorkspaces || *own == *current;
}

void Workspaces::moveToCurrent(QWidget *window)
{
    xcb_connection_t *connection = X11::connection();
    const Atoms *names = connection && window->isWindow() ? atoms(connection) : nullptr;
    if (!names)
        return;
    const xcb_window_t root = rootOf(connection);
    const std::optional<uint32_t> current = cardinal(connection, root, names->currentDesktop);
    if (!current)
        return;
    // A mapped window moves on the window manager's side: the request goes to the root window,
    // as a user's action (source 2) through a pager would.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = names->windowDesktop;
    message.data.data32[0] = *current;
    message.data.data32[1] = 2;
    xcb_send_event(connection, false, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}
