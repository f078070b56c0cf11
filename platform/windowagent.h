#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>

class QMouseEvent;
class QWidget;

// Gives a top-level widget a frame of its own: no system frame, moving by a title bar widget
// and resizing by the window's edges. Moves and resizes are handed to the window manager
// (QWindow::startSystemMove / startSystemResize); where none grants them, the agent moves and
// resizes the window itself.
class WindowAgent : public QObject
{
    Q_OBJECT

public:
    enum SystemButton { Close };

    explicit WindowAgent(QObject *parent = nullptr);

    // Binds the agent to its window and removes the system frame.
    void setup(QWidget *window);
    void setTitleBar(QWidget *titleBar);
    void setSystemButton(SystemButton button, QWidget *widget);
    // A widget inside the title bar that takes its own mouse presses instead of moving the window.
    void setHitTestVisible(QWidget *widget, bool visible = true);

    // True while the agent itself resizes the window for the user (no window manager), so the
    // window can treat those resizes as the user's.
    bool isUserResizing() const { return m_manualEdges != 0; }

    // Width of the band along the window's edges that starts a resize.
    static constexpr int kResizeBorder = 6;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::Edges edgesAt(const QPoint &windowPos) const;
    bool pressOnTitleBar(QMouseEvent *event, QWidget *source);
    bool pressOnEdge(QMouseEvent *event, QWidget *source);
    void endDrag();
    // Asks the window manager to cancel the move or resize it was handed.
    void cancelSystemDrag();
    void dragManually(const QPoint &globalPos);
    void updateCursor(const QPoint &windowPos);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_titleBar;
    QPointer<QWidget> m_closeButton;
    QSet<QWidget *> m_hitTestVisible;

    // A move or resize handed to the window manager, until it is seen to have ended.
    bool m_systemDrag = false;
    // Manual move or resize, when the window manager did not take over.
    bool m_manualMove = false;
    int m_manualEdges = 0;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};
