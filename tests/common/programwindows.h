#pragma once

// The windows of the running program as the X server shows them, read with xdotool, for tests
// that run the real program on a private X server.

#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// What a tool prints on its standard output, trimmed; whatever it printed when it takes longer
// than five seconds.
inline QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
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
    return xdotoolOutput(arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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

// The program's windows on the server; only the mapped ones unless all are asked for.
inline QList<XWindow> programWindows(bool onlyVisible = true)
{
    QList<XWindow> windows;
    for (const QString &id : windowIds(QStringLiteral("--class"), QStringLiteral("^kavrik$"), onlyVisible))
        windows.append(describeWindow(id));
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
