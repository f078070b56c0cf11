#include "windowagent.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowAgent::WindowAgent(QObject *parent)
    : QObject(parent)
{
}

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
    auto *source = qobject_cast<QWidget *>(watched);
    if (!m_window || !source)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (pressOnEdge(mouse, source))
            return true;
        return source == m_titleBar && pressOnTitleBar(mouse, source);
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_manualMove || m_manualEdges) {
            dragManually(mouse->globalPosition().toPoint());
            return true;
        }
        if (!(mouse->buttons() & Qt::LeftButton))
            updateCursor(source->mapTo(m_window, mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_manualMove || m_manualEdges) {
            m_manualMove = false;
            m_manualEdges = 0;
            return true;
        }
        return false;
    case QEvent::Leave:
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
    if (handle && handle->startSystemResize(edges))
        return true;
    m_manualEdges = int(edges);
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_window->geometry();
    return true;
}

bool WindowAgent::pressOnTitleBar(QMouseEvent *event, QWidget *source)
{
    // A press on a child that handles its own clicks (the close button) never moves the window.
    QWidget *child = source->childAt(event->position().toPoint());
    for (QWidget *w = child; w && w != source; w = w->parentWidget()) {
        if (m_hitTestVisible.contains(w) || w == m_closeButton)
            return false;
    }
    QWindow *handle = m_window->windowHandle();
    if (handle && handle->startSystemMove())
        return true;
    m_manualMove = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_window->geometry();
    return true;
}

void WindowAgent::dragManually(const QPoint &globalPos)
{
    const QPoint delta = globalPos - m_pressGlobal;
    if (m_manualMove) {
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
    g.setSize(g.size().expandedTo(minimum).boundedTo(m_window->maximumSize()));
    m_window->setGeometry(g);
}

void WindowAgent::updateCursor(const QPoint &windowPos)
{
    const Qt::Edges edges = edgesAt(windowPos);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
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
