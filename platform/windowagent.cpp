/*
 * Makes a frameless top-level widget movable and resizable by filtering mouse events on the window
 * and its title bar. A left press first ends any drag still recorded. A press in the edge band
 * then starts a resize, and a press on the title bar outside its buttons starts a move. Each is
 * offered to the window manager first; otherwise the agent records the press point and geometry
 * and follows the pointer itself. A move with no button held ends any drag and sets the edge
 * cursor, and a release ends the drag, first cancelling one the window manager still holds.
 */
#include "windowagent.h"

#include "x11.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

WindowAgent::WindowAgent(QObject *parent)
    : QObject(parent)
{
}

// Must come before anything else: eventFilter ignores every event while m_window is null. Mouse
// tracking lets moves with no button held reach the filter, so the cursor can change over the edge
// band.
void WindowAgent::setup(QWidget *window)
{
    m_window = window;
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setMouseTracking(true);
    window->installEventFilter(this);
}

void WindowAgent::setTitleBar(QWidget *titleBar)
{
    m_titleBar = titleBar;
    titleBar->installEventFilter(this);
}

// Only the close button is kept; like a hit-test-visible widget, a press on it never moves the
// window.
void WindowAgent::setSystemButton(SystemButton button, QWidget *widget)
{
    if (button == Close)
        m_closeButton = widget;
}

void WindowAgent::setHitTestVisible(QWidget *widget, bool visible)
{
    if (visible)
        m_hitTestVisible.insert(widget);
    else
        m_hitTestVisible.remove(widget);
}

// Takes a point in window coordinates. With a band of 6 on an 800-wide window, x 0 to 5 is the
// left edge and 794 to 799 the right; a corner point gives two edges.
Qt::Edges WindowAgent::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (!m_window)
        return edges;
    const QRect r = m_window->rect();
    if (pos.x() < kResizeBorder)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - kResizeBorder)
        edges |= Qt::RightEdge;
    if (pos.y() < kResizeBorder)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - kResizeBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowAgent::eventFilter(QObject *watched, QEvent *event)
{
    // Events of objects that are not widgets, or that come before setup(), pass on untouched.
    auto *source = qobject_cast<QWidget *>(watched);
    if (!m_window || !source)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Clears the state of a drag whose release never came here, so the new press starts clean.
        endDrag();
        // Edges are checked before the title bar, so a press in the band along the title bar's top
        // resizes instead of moving.
        if (pressOnEdge(mouse, source))
            return true;
        // Consumed only when a move started; other presses reach their widget.
        return source == m_titleBar && pressOnTitleBar(mouse, source);
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const bool held = mouse->buttons() & Qt::LeftButton;
        // The button went up where its release did not reach us: no drag goes on, and a window
        // manager that moves a window holds the pointer, so it has ended its own.
        if (!held)
            endDrag();
        // Only a manual drag still under way gets here, since no held button has already ended it;
        // every move is consumed.
        if (m_manualMove || m_manualEdges) {
            dragManually(mouse->globalPosition().toPoint());
            return true;
        }
        if (!held)
            updateCursor(source->mapTo(m_window, mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton
            || !(m_systemDrag || m_manualMove || m_manualEdges))
            return false;
        // The window manager ends its move at the release, which it gets once it has taken the
        // pointer over. A release that came here instead (a quick click, released before the
        // window manager took over) leaves it waiting with no button held, the window following
        // the pointer until the next click.
        if (m_systemDrag)
            cancelSystemDrag();
        endDrag();
        return true;
    }
    case QEvent::Leave:
        // Leaving the window resets the cursor, except during a manual resize, so the resize
        // cursor stays.
        if (source == m_window && !m_manualEdges)
            m_window->unsetCursor();
        return false;
    default:
        return false;
    }
}

bool WindowAgent::pressOnEdge(QMouseEvent *event, QWidget *source)
{
    const Qt::Edges edges = edgesAt(source->mapTo(m_window, event->position().toPoint()));
    if (!edges)
        return false;
    QWindow *handle = m_window->windowHandle();
    // When no window manager takes the resize, the agent records where and from what geometry it
    // began, and dragManually() follows.
    if (handle && handle->startSystemResize(edges)) {
        m_systemDrag = true;
        return true;
    }
    m_manualEdges = int(edges);
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_window->geometry();
    return true;
}

bool WindowAgent::pressOnTitleBar(QMouseEvent *event, QWidget *source)
{
    // A press on a child that handles its own clicks (the close button) never moves the window.
    QWidget *child = source->childAt(event->position().toPoint());
    // Walks from the deepest child up to the title bar, so a label inside a hit-test-visible
    // widget counts as that widget.
    for (QWidget *w = child; w && w != source; w = w->parentWidget()) {
        if (m_hitTestVisible.contains(w) || w == m_closeButton)
            return false;
    }
    QWindow *handle = m_window->windowHandle();
    if (handle && handle->startSystemMove()) {
        m_systemDrag = true;
        return true;
    }
    m_manualMove = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_window->geometry();
    return true;
}

void WindowAgent::endDrag()
{
    m_systemDrag = false;
    m_manualMove = false;
    m_manualEdges = 0;
}

void WindowAgent::cancelSystemDrag()
{
    xcb_connection_t *connection = X11::connection();
    if (!connection || !m_window)
        return;
    // Looked up once for the process.
    static const xcb_atom_t moveResize = X11::atom(connection, "_NET_WM_MOVERESIZE");
    const auto window = xcb_window_t(m_window->winId());
    // Asked only for the root window that the message must be sent to.
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (moveResize == XCB_NONE || !geometry) {
        std::free(geometry);
        return;
    }
    // The window manager's protocol: the client asks its root window, naming itself.
    constexpr uint32_t Cancel = 11;
    constexpr uint32_t LeftButton = 1;
    constexpr uint32_t FromApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = moveResize;
    message.data.data32[2] = Cancel;
    message.data.data32[3] = LeftButton;
    message.data.data32[4] = FromApplication;
    // Sent with both substructure masks, which is how the window manager receives requests sent to
    // the root window.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    std::free(geometry);
}

void WindowAgent::dragManually(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_pressGlobal;
    if (m_manualMove) {
        // The window keeps its offset from the pointer: pressed at (100,100) with the window at
        // (50,40), a pointer at (130,90) puts it at (80,30).
        m_window->move(m_pressGeometry.topLeft() + delta);
        return;
    }
    QRect g = m_pressGeometry;
    const QSize minimum = m_window->minimumSize();
    if (m_manualEdges & Qt::LeftEdge)
        g.setLeft(qMin(g.left() + delta.x(), g.right() - minimum.width() + 1));
    if (m_manualEdges & Qt::RightEdge)
        g.setRight(g.right() + delta.x());
    if (m_manualEdges & Qt::TopEdge)
        g.setTop(qMin(g.top() + delta.y(), g.bottom() - minimum.height() + 1));
    if (m_manualEdges & Qt::BottomEdge)
        g.setBottom(g.bottom() + delta.y());
    // The size is held between minimum and maximum with the top-left corner fixed, which also
    // bounds the right and bottom edges.
    g.setSize(g.size().expandedTo(minimum).boundedTo(m_window->maximumSize()));
    m_window->setGeometry(g);
}

void WindowAgent::updateCursor(const QPoint &windowPos)
{
    const Qt::Edges edges = edgesAt(windowPos);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // The top-left and bottom-right corners get the falling-diagonal cursor, the other two the
        // rising one.
        const bool mainDiagonal = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        m_window->setCursor(mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        m_window->setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        m_window->setCursor(Qt::SizeVerCursor);
    } else {
        m_window->unsetCursor();
    }
}
