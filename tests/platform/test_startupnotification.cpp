// Startup notification under a real X server: opening a desktop entry that asks for it
// announces the launch on the root window and hands the same id to the started program.
#include "hangguard.h"
#include "shell.h"
#include "shellfixture.h"

#include <QDeadlineTimer>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace shellfixture;

namespace {

// Blocks on the server's reply and returns XCB_ATOM_NONE if none arrives. xcb allocates the reply
// with malloc, so it is released with free, which also accepts null.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // An unreadable or missing log gives an empty array, so QTRY simply retries until the probe
    // has written it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Listens on the root window and puts the pieces of startup messages back together.
class StartupListener
{
public:
    StartupListener()
    {
        // Connects to the display named by DISPLAY.
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Startup messages are client messages sent to the root window with the property-change
        // mask. Selecting that mask on the root is what delivers them to this connection.
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        m_begin = internAtom(m_connection, "_NET_STARTUP_INFO_BEGIN");
        m_more = internAtom(m_connection, "_NET_STARTUP_INFO");
        // The listener must be built before Shell::open, so the mask is already in effect when the
        // announcement is sent.
        xcb_flush(m_connection);
    }
    ~StartupListener() { xcb_disconnect(m_connection); }

    // A message arrives in 20-byte pieces. A BEGIN piece restarts it, further pieces append, and
    // the first piece holding a NUL ends it; for example, a 45-byte text comes as 20 + 20 + 5
    // bytes, the last cut at its NUL. Returns an empty array if no complete message arrives within
    // kHangGuardMs.
    QByteArray nextMessage()
    {
        QByteArray message;
        const QDeadlineTimer deadline(kHangGuardMs);
        while (!deadline.hasExpired()) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                // The short qWait keeps the Qt event loop running between polls.
                QTest::qWait(10);
                continue;
            }
            // The high bit marks events delivered through SendEvent, which is how these messages
            // arrive, so it is masked off before comparing the type.
            if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
                const auto *piece = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (piece->type == m_begin)
                    message.clear();
                if (piece->type == m_begin || piece->type == m_more) {
                    const QByteArray data(reinterpret_cast<const char *>(piece->data.data8), 20);
                    const qsizetype end = data.indexOf('\0');
                    message += data.left(end < 0 ? 20 : end);
                    if (end >= 0) {
                        free(event);
                        return message;
                    }
                }
            }
            free(event);
        }
        return {};
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_begin = XCB_ATOM_NONE;
    xcb_atom_t m_more = XCB_ATOM_NONE;
};

} // namespace

class TestStartupNotification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchIsAnnounced();
};

// The "new:" message must carry the entry's name, icon and window class. Its id is the text
// between the first pair of quotes; the probe logs "ID=" plus the id it received, so equal log
// content shows the same id was passed on.
void TestStartupNotification::launchIsAnnounced()
{
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    const QString log = QDir::tempPath() + QStringLiteral("/probe.log");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    const QString entry = writeDesktopEntry(data, QStringLiteral("probe"),
        "Name=Probe \"One\"\nStartupNotify=true\nStartupWMClass=probe\nIcon=kavrik-probe\n"
        + quotedExec(QStringLiteral(OPEN_PROBE), log, "%U"));

    StartupListener listener;
    QVERIFY(Shell::open(entry));

    const QByteArray message = listener.nextMessage();
    QVERIFY2(message.startsWith("new: ID=\"kavrik-"), message.constData());
    // The quotes in the entry's Name must come out backslash-escaped inside the quoted NAME value.
    QVERIFY2(message.contains(" NAME=\"Probe \\\"One\\\"\""), message.constData());
    QVERIFY2(message.contains(" ICON=\"kavrik-probe\""), message.constData());
    QVERIFY2(message.contains(" WMCLASS=\"probe\""), message.constData());

    const qsizetype idStart = message.indexOf('"') + 1;
    const QByteArray id = message.mid(idStart, message.indexOf('"', idStart) - idStart);
    QVERIFY(id.contains("_TIME"));
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(log), "ID=" + id + '\n', kHangGuardMs);
}

QTEST_MAIN(TestStartupNotification)
#include "test_startupnotification.moc"
