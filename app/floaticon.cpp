/*
 * Shows a small frameless always-on-top window that paints an accent disc with a letter and acts
 * as a handle for the main window. The mouse handlers share m_dragOffset and m_dragged: a press
 * records where the cursor grabbed, a move with the left button held marks a drag and follows the
 * cursor, and the release saves the position and toggles the main window only if no move came in
 * between. updateShape picks a cleared or elliptic mask at show and at each paint, and paintEvent
 * fills to match.
 */
#include "floaticon.h"

#include "compositor.h"
#include "mainwindow.h"
#include "settings.h"
#include "thememanager.h"
#include "workspaces.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int kCornerInset = 60;

// Whether the icon at this top-left corner would overlap the area. Counted in 64 bits: a stored
// coordinate may be anything up to the largest int, and the icon's far edge lies beyond it.
bool iconOverlaps(const QPoint &topLeft, const QRect &area)
{
    const qint64 left = topLeft.x();
    const qint64 top = topLeft.y();
    // Example: an icon at x -48 ends at 0 and does not overlap an area whose left is 0; at x 100
    // it overlaps one spanning 0 to 1919.
    return left <= area.right() && left + FloatIcon::kSize > area.left()
        && top <= area.bottom() && top + FloatIcon::kSize > area.top();
}
}

FloatIcon::FloatIcon(Settings *settings, ThemeManager *themeManager, QWidget *mainWindow, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_settings(settings)
    , m_themeManager(themeManager)
    , m_mainWindow(mainWindow)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kSize, kSize);
    connect(m_themeManager, &ThemeManager::paletteChanged, this, qOverload<>(&QWidget::update));
}

QPoint FloatIcon::startPosition(const QPoint &stored, const QRect *primaryAvailable,
                                const QList<QRect> &availableAreas)
{
    if (!primaryAvailable)
        return stored;
    bool onSomeScreen = false;
    for (const QRect &area : availableAreas)
        onSomeScreen = onSomeScreen || (area.isValid() && iconOverlaps(stored, area));
    if (stored.x() >= 0 && stored.y() >= 0 && onSomeScreen)
        return stored;
    // Example: for an area 1920 by 1040 at the origin, right() is 1919 and bottom() 1039, so the
    // icon goes to (1859, 979).
    return QPoint(primaryAvailable->right() - kCornerInset, primaryAvailable->bottom() - kCornerInset);
}

QPoint FloatIcon::startPosition(const QPoint &stored)
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect();
    return startPosition(stored, primary ? &primaryArea : nullptr, areas);
}

void FloatIcon::toggleMainWindow()
{
    if (auto *window = qobject_cast<MainWindow *>(m_mainWindow))
        window->toggleVisibility();
    else if (m_mainWindow)
        m_mainWindow->hide();
}

void FloatIcon::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Example: a press at (500, 300) on an icon at (480, 290) keeps (20, 10), so moving the cursor
    // to (600, 400) puts the icon at (580, 390).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragged = false;
}

void FloatIcon::mouseMoveEvent(QMouseEvent *event)
{
    // A move event's button() is none, so the held buttons are checked instead.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_dragged = true;
    move(event->globalPosition().toPoint() - m_dragOffset);
}

void FloatIcon::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Saved after a plain click too, not only after a drag.
        m_settings->setFloatIconPos(pos());
        if (!m_dragged)
            toggleMainWindow();
    } else if (event->button() == Qt::RightButton) {
        showMenu(event->globalPosition().toPoint());
    }
}

void FloatIcon::showMenu(const QPoint &globalPos)
{
    QMenu menu(this);
    const bool windowShown = m_mainWindow && m_mainWindow->isVisible();
    QAction *toggle = menu.addAction(windowShown ? tr("Hide main window") : tr("Show main window"));
    menu.addSeparator();
    QAction *hideIcon = menu.addAction(tr("Hide float icon"));

    QAction *chosen = menu.exec(globalPos);
    if (chosen == toggle && m_mainWindow)
        toggleMainWindow();
    else if (chosen == hideIcon)
        m_settings->setShowFloatIcon(false); // main hides the icon when the option changes
}

void FloatIcon::paintEvent(QPaintEvent *)
{
    // A compositing manager may have come or gone since the icon was shown.
    updateShape();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_themeManager->accent());
    // An empty mask means updateShape found a compositor, so only the disc is painted and the
    // corners stay see-through.
    if (mask().isEmpty()) {
        painter.drawEllipse(discRect());
    } else {
        // The mask cuts the edge; a smooth edge would leave dark, half-transparent pixels.
        painter.fillRect(rect(), m_themeManager->accent());
    }

    painter.setPen(m_themeManager->bg());
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("K"));
}

void FloatIcon::showEvent(QShowEvent *event)
{
    // The launcher window comes up on whatever workspace the user is on; so must its icon.
    Workspaces::showOnAll(this);
    updateShape();
    QWidget::showEvent(event);
}

QRect FloatIcon::discRect() const
{
    return rect().adjusted(2, 2, -2, -2);
}

void FloatIcon::updateShape()
{
    if (Compositor::isRunning())
        clearMask();
    else
        setMask(QRegion(discRect(), QRegion::Ellipse));
}
