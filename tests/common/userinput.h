#pragma once

// Mouse and keyboard input through the X server, sent by xdotool as a user's would be, so
// the events take the same way (and reach the window manager) as real ones. Points are Qt's
// global coordinates, as mapToGlobal() gives them; on a screen at twice the scale the X
// server counts twice as many pixels.

#include "hangguard.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(kHangGuardMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// The X server's pixel under a point of Qt's global coordinates.
inline QPoint serverPixel(const QPoint &global)
{
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return gui ? global * gui->devicePixelRatio() : global;
}

// The arguments of xdotool's "mousemove" to the point.
inline QStringList moveTo(const QPoint &global)
{
    const QPoint pixel = serverPixel(global);
    return {QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y())};
}

inline bool pointerTo(const QPoint &global)
{
    return xdotool(moveTo(global));
}

// A press and release at once, as a touchpad tap gives: one xdotool run, nothing in between.
// The program's event loop runs meanwhile and takes up the press the moment it comes, before
// the release, as a program waiting for a user's input does.
inline bool tap(const QPoint &global)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kHangGuardMs, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xdotool"), moveTo(global) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1"),
                                                                          QStringLiteral("mouseup"), QStringLiteral("1")});
    loop.exec();
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// Moves the pointer there and clicks the button (1 left, 2 middle, 3 right).
inline bool clickAt(const QPoint &global, int button = 1)
{
    return xdotool(moveTo(global) + QStringList{QStringLiteral("click"), QString::number(button)});
}

// Presses the left button at `from`, waits until the press is taken in as `pressTakenIn` tells,
// moves by `by` in small steps and releases; the program gets to handle each step.
inline bool pressMoveRelease(const QPoint &from, const QPoint &by, const std::function<bool()> &pressTakenIn)
{
    if (!pointerTo(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})
        || !QTest::qWaitFor(pressTakenIn, kHangGuardMs))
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

// Press, move by `by` in small steps, release; the program gets to handle each step.
inline bool drag(const QPoint &from, const QPoint &by)
{
    return pressMoveRelease(from, by, [] { return true; });
}

// drag() on a window of this process whose press hands the drag to the window manager (a move
// by the title bar, a resize by an edge). The window manager takes the pointer once the program
// has taken in the press, which on a busy machine can come after drag()'s pause: moves before
// that would go by unseen, so they wait for it.
inline bool dragHandedToTheWindowManager(const QPoint &from, const QPoint &by)
{
    return pressMoveRelease(from, by, [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); });
}

// Waits until the X server sends the keyboard to the window. A window manager hands the focus
// over on its own time, after Qt already counts a newly shown window as active, and keys typed
// before that go astray.
inline bool waitForKeyboardFocus(WId window)
{
    return QTest::qWaitFor(
        [window] {
            QProcess process;
            process.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            return process.waitForFinished(kHangGuardMs)
                   && process.readAllStandardOutput().trimmed().toULongLong() == window;
        },
        kHangGuardMs);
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
