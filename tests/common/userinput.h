#pragma once

// Mouse and keyboard input through the X server, sent by xdotool as a user's would be, so
// the events take the same way (and reach the window manager) as real ones.

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWindow>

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

// Waits until the X server sends the keyboard to the window. A window manager hands the focus
// over on its own time, after Qt already counts a newly shown window as active, and keys typed
// before that go astray.
inline bool waitForKeyboardFocus(WId window)
{
    return QTest::qWaitFor([window] {
        QProcess process;
        process.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
        return process.waitForFinished(5000) && process.readAllStandardOutput().trimmed().toULongLong() == window;
    });
}

// Types the text one key at a time, as a user does.
inline bool typeText(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// Presses and releases a key ("Down", "Return", "ctrl+a").
inline bool pressKey(const QString &key)
{
    return xdotool({QStringLiteral("key"), key});
}
