#pragma once

// Mouse and keyboard input through the X server, sent by xdotool as a user's would be, so
// the events take the same way (and reach the window manager) as real ones.

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool pointerTo(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// A click of the mouse button (1 left, 3 right) at a point of the screen, in the X server's
// pixels: under QT_SCALE_FACTOR those are Qt's global coordinates times the device pixel ratio.
inline bool clickAt(const QPoint &global, int button = 1)
{
    return pointerTo(global) && xdotool({QStringLiteral("click"), QString::number(button)});
}

// Press, move by `by` in small steps, release; the program gets to handle each step.
inline bool drag(const QPoint &from, const QPoint &by)
{
    if (!pointerTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    QTest::qWait(50);
    for (int step = 1; step <= 4; ++step) {
        if (!pointerTo(from + by * step / 4))
            return false;
        QTest::qWait(30);
    }
    const bool released = xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(50);
    return released;
}
