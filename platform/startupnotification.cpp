/*
 * Adds X11 startup notification to the program's GIO launch contexts. When GIO asks for a startup
 * id, a short-lived X connection with a hidden input-only window reads the server time, sends the
 * root window a "new:" message describing the application, and returns the id. When a launch
 * fails, a fresh connection sends a "remove:" message for that id. StartupChannel owns each
 * connection and window and closes them when it is destroyed, so each callback opens its own.
 * Without DISPLAY or a usable screen, no id is given and nothing is sent.
 */
#include "glibsupport.h"
#include <xcb/xcb.h>

#include "startupnotification.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

class StartupChannel
{
public:
    StartupChannel()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        // With a null display name, xcb_connect uses DISPLAY and fills m_screenNumber with its
        // default screen, which the loop below walks to.
        m_connection = xcb_connect(nullptr, &m_screenNumber);
        // xcb_connect returns a connection object even on failure, so m_connection is set and the
        // destructor still disconnects it.
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; screens.rem && i < m_screenNumber; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        m_screen = screens.data;
        m_window = xcb_generate_id(m_connection);
        // The values follow the order of the mask bits: override-redirect first, then the event
        // mask that serverTime() needs for its property notices.
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, -100, -100, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }

    ~StartupChannel()
    {
        if (!m_connection)
            return;
        // m_screen is set only once the window is created, so only a created window is destroyed.
        if (m_screen) {
            xcb_destroy_window(m_connection, m_window);
            // A round trip, so every message has left before the connection closes.
            free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        }
        xcb_disconnect(m_connection);
    }

    StartupChannel(const StartupChannel &) = delete;
    StartupChannel &operator=(const StartupChannel &) = delete;

    bool isValid() const { return m_screen != nullptr; }
    int screenNumber() const { return m_screenNumber; }

    // The X server's current time, learnt from the notice of an empty property change.
    xcb_timestamp_t serverTime()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            // The top bit marks an event sent by another client; masking it lets such a notice
            // count too. Any other event that arrives first is dropped.
            const bool isNotify = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                isNotify ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
            free(event);
            if (isNotify)
                return time;
        }
        // A null event means the connection broke; the id then carries XCB_CURRENT_TIME.
        return XCB_CURRENT_TIME;
    }

    // Sends one message of the startup-notification protocol to the root window, in pieces of
    // 20 bytes, the terminating zero included.
    void broadcast(const QByteArray &message)
    {
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        const QByteArray bytes = message + '\0';
        // For example, 45 bytes of text plus the zero make 46: three events at offsets 0, 20 and
        // 40. The last carries 6 bytes, and memset leaves the rest zero.
        for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 8;
            event.window = m_window;
            event.type = offset == 0 ? begin : more;
            std::memcpy(event.data.data8, bytes.constData() + offset,
                        size_t(std::min<qsizetype>(20, bytes.size() - offset)));
            xcb_send_event(m_connection, false, m_screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, uint16_t(std::strlen(name)), name), nullptr);
        // XCB_ATOM_NONE when the server gives no reply.
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = 0;
    int m_screenNumber = 0;
};

QByteArray quoted(const char *value)
{
    QByteArray text(value ? value : "");
    // Backslashes are doubled before quotes are escaped, so a quote's new backslash is not doubled
    // again: a"b becomes "a\"b".
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

QByteArray iconName(GAppInfo *app)
{
    GIcon *icon = g_app_info_get_icon(app);
    if (G_IS_THEMED_ICON(icon)) {
        const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        // Only the first themed name is sent.
        return names && *names ? QByteArray(*names) : QByteArray();
    }
    if (G_IS_FILE_ICON(icon)) {
        char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QByteArray result(path ? path : "");
        g_free(path);
        return result;
    }
    return {};
}

char *startupNotifyId(GAppLaunchContext *, GAppInfo *app, GList *)
{
    StartupChannel channel;
    if (!channel.isValid())
        return nullptr;
    // The counter, with pid and host, keeps each id from this process distinct, as in
    // kavrik-1234-box-3_TIME5678.
    static int launches = 0;
    const QByteArray id = QByteArray("kavrik-") + QByteArray::number(getpid()) + '-'
        + g_get_host_name() + '-' + QByteArray::number(++launches) + "_TIME"
        + QByteArray::number(channel.serverTime());

    QByteArray message = "new: ID=" + quoted(id.constData()) + " NAME=" + quoted(g_app_info_get_name(app))
        + " SCREEN=" + QByteArray::number(channel.screenNumber());
    if (const char *executable = g_app_info_get_executable(app))
        message += " BIN=" + quoted(QFileInfo(QFile::decodeName(executable)).fileName().toUtf8().constData());
    if (const QByteArray icon = iconName(app); !icon.isEmpty())
        message += " ICON=" + quoted(icon.constData());
    if (G_IS_DESKTOP_APP_INFO(app)) {
        GDesktopAppInfo *desktopApp = G_DESKTOP_APP_INFO(app);
        if (const char *wmClass = g_desktop_app_info_get_startup_wm_class(desktopApp))
            message += " WMCLASS=" + quoted(wmClass);
        if (const char *entryFile = g_desktop_app_info_get_filename(desktopApp))
            message += " APPLICATION_ID=" + quoted(entryFile);
    }
    channel.broadcast(message);
    // GIO takes this copy and frees it with g_free.
    return g_strdup(id.constData());
}

void startupFailed(GAppLaunchContext *, const char *id)
{
    StartupChannel channel;
    // The id is the one startupNotifyId returned for this launch.
    if (channel.isValid())
        channel.broadcast("remove: ID=" + quoted(id));
}

} // namespace

// A launch context whose only addition is startup notification.
struct KavrikLaunchContext
{
    // The parent instance must come first so GObject can treat this struct as a GAppLaunchContext.
    GAppLaunchContext parent;
};
struct KavrikLaunchContextClass
{
    GAppLaunchContextClass parentClass;
};
G_DEFINE_TYPE(KavrikLaunchContext, kavrik_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

static void kavrik_launch_context_init(KavrikLaunchContext *) {}

static void kavrik_launch_context_class_init(KavrikLaunchContextClass *contextClass)
{
    GAppLaunchContextClass *base = G_APP_LAUNCH_CONTEXT_CLASS(contextClass);
    // These two virtual methods are the only behaviour that differs from a plain
    // GAppLaunchContext.
    base->get_startup_notify_id = startupNotifyId;
    base->launch_failed = startupFailed;
}

GAppLaunchContext *StartupNotification::newLaunchContext()
{
    // The caller owns the returned reference.
    return G_APP_LAUNCH_CONTEXT(g_object_new(kavrik_launch_context_get_type(), nullptr));
}
