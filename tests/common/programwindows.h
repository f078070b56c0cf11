#pragma once

// The windows of the running program as the X server shows them, read with xdotool, for tests
// that run the real program on a private X server.

#include "hangguard.h"

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>

// What a tool prints on its standard output, trimmed; whatever it printed when it hangs. What
// it says on its error output is kept where asked.
inline QString toolOutput(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(kHangGuardMs);
    if (errors)
        *errors = process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QString xdotoolOutput(const QStringList &arguments)
{
    return toolOutput(QStringLiteral("xdotool"), arguments);
}

// The windows whose class or name (option "--class" or "--name") matches the pattern; only the
// mapped ones unless all are asked for.
inline QStringList windowIds(const QString &option, const QString &pattern, bool onlyVisible = true)
{
    QStringList arguments{QStringLiteral("search")};
    if (onlyVisible)
        arguments << QStringLiteral("--onlyvisible");
    arguments << option << pattern;
    // xdotool ends at the first X error, and it meets one whenever a window it walks past is
    // destroyed meanwhile (a program ending, a menu closed): that search lists some of the
    // windows or none. It is made again until one goes through whole.
    QString found;
    (void)QTest::qWaitFor(
        [&] {
            QByteArray errors;
            found = toolOutput(QStringLiteral("xdotool"), arguments, &errors);
            return !errors.contains("X Error");
        },
        kHangGuardMs);
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Where the window is on the screen; an empty rectangle when the server does not know it.
inline QRect windowGeometry(const QString &id)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const QString shell = xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QString &line : shell.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X"))
            x = value;
        else if (key == QLatin1String("Y"))
            y = value;
        else if (key == QLatin1String("WIDTH"))
            width = value;
        else if (key == QLatin1String("HEIGHT"))
            height = value;
    }
    return QRect(x, y, width, height);
}

struct XWindow {
    QString id;
    QString name;
    QRect geometry;
    qint64 pid = 0;
};

inline XWindow describeWindow(const QString &id)
{
    XWindow window;
    window.id = id;
    window.name = xdotoolOutput({QStringLiteral("getwindowname"), id});
    window.pid = xdotoolOutput({QStringLiteral("getwindowpid"), id}).toLongLong();
    window.geometry = windowGeometry(id);
    return window;
}

// The program's windows on the server; only the mapped ones unless all are asked for. A window
// whose process can no longer be read was destroyed after the listing, and is left out.
inline QList<XWindow> programWindows(bool onlyVisible = true)
{
    QList<XWindow> windows;
    for (const QString &id : windowIds(QStringLiteral("--class"), QStringLiteral("^kavrik$"), onlyVisible)) {
        const XWindow window = describeWindow(id);
        if (window.pid != 0)
            windows.append(window);
    }
    return windows;
}

// The launcher window carries the product name as its title; other windows of the program
// are named after the executable.
inline bool isLauncher(const XWindow &window)
{
    return window.name == QLatin1String("Kavrik");
}

// The shown launcher window; empty when it is hidden.
inline QString shownLauncherId()
{
    for (const QString &id : windowIds(QStringLiteral("--class"), QStringLiteral("^kavrik$")))
        if (xdotoolOutput({QStringLiteral("getwindowname"), id}) == QLatin1String("Kavrik"))
            return id;
    return {};
}

inline bool launcherShown()
{
    return !shownLauncherId().isEmpty();
}

// Where the shown launcher window is; an invalid rectangle when it is hidden.
inline QRect launcherGeometry()
{
    const QString id = shownLauncherId();
    return id.isEmpty() ? QRect() : windowGeometry(id);
}

// Starts a small tray host in the bottom-left corner, clear of the launcher window.
inline void startTrayHost(QProcess &trayer)
{
    trayer.start(QStringLiteral("trayer"),
                 {"--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width", "40",
                  "--heighttype", "pixel", "--height", "32", "--SetDockType", "false",
                  "--SetPartialStrut", "false"});
}

// The shown panel of the tray host, which holds the tray icons; null while there is none.
inline QRect trayPanel()
{
    const QStringList panels = windowIds(QStringLiteral("--name"), QStringLiteral("^panel$"));
    return panels.isEmpty() ? QRect() : windowGeometry(panels.first());
}

// The tray icon of the process, once the tray host, whose panel is given, has taken it in; an
// empty window (pid 0) when there is none.
inline XWindow trayIconOf(qint64 pid, const QRect &panel)
{
    XWindow found;
    (void)QTest::qWaitFor(
        [&] {
            for (const XWindow &window : programWindows())
                if (pid != 0 && window.pid == pid && panel.contains(window.geometry))
                    found = window;
            return found.pid != 0;
        },
        kHangGuardMs);
    return found;
}

// The shown tray menu of the program: a window of its own as tall as its four items, unlike
// the launcher (known by its name), the tray icon and the floating icon; empty when none is shown.
inline QString shownTrayMenu()
{
    for (const XWindow &window : programWindows())
        if (!isLauncher(window) && window.geometry.height() > 4 * 16)
            return window.id;
    return {};
}

// Opens the tray menu of the process with a right click on its icon and clicks its n-th item
// (1: "Show" ... 4: "Quit"). A menu remembers its last choice, so the item is clicked rather
// than reached with the arrow keys.
//
// Qt notices that the program lost the keyboard focus up to 400 ms after its focused window
// was hidden, and closes every open popup then: a menu opened in that moment, right after the
// launcher was hidden, closes again at once, untouched, and is opened again, as a user would.
inline bool chooseFromTrayMenu(qint64 pid, const QRect &panel, int item)
{
    const XWindow icon = trayIconOf(pid, panel);
    if (icon.pid == 0)
        return false;
    const QPoint at = icon.geometry.center();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A menu closed just before may not have left the screen yet; the new one is only
        // known once that one has gone.
        if (!QTest::qWaitFor([] { return shownTrayMenu().isEmpty(); }, kHangGuardMs))
            return false;
        if (QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()),
                                                          QString::number(at.y()), "click", "3"}) != 0)
            return false;
        // The menu may come and go before it is seen; then the wait runs out and it is opened again.
        QString menu;
        if (!QTest::qWaitFor([&] { return !(menu = shownTrayMenu()).isEmpty(); }, kHangGuardMs))
            continue;
        // Past Qt's moment of noticing, a menu still shown stays until it is used.
        QTest::qWait(500);
        if (shownTrayMenu() != menu)
            continue;
        const QRect area = windowGeometry(menu);
        const int y = area.top() + area.height() * (2 * item - 1) / 8;
        return QProcess::execute(QStringLiteral("xdotool"), {"mousemove", QString::number(area.center().x()),
                                                             QString::number(y), "click", "1"}) == 0;
    }
    return false;
}
