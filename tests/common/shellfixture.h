#pragma once

// Helpers for tests that need installed applications: desktop entries and icon files written
// into a data folder that the test puts into XDG_DATA_DIRS before GIO first reads it.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

namespace shellfixture {

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Writes <dataDir>/applications/<id>.desktop; body holds the keys after Type and returns the path.
inline QString writeDesktopEntry(const QString &dataDir, const QString &id, const QByteArray &body)
{
    const QString path = dataDir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
    writeFile(path, "[Desktop Entry]\nType=Application\n" + body);
    return path;
}

// Desktop entries, each of which stands in for a Windows program of the built-in entries by its
// category (the desktop's settings by a settings centre's name), or for the web browser by the
// addresses it opens, starting /bin/true: "notepad", "calc", "mspaint", "cmd", "explorer",
// "taskmgr", "ms-settings:" and "browser" by default. Their names begin with "Counterpart".
inline void writeCounterparts(const QString &dataDir,
                              const QStringList &programs = {"notepad", "calc", "mspaint", "cmd", "explorer",
                                                             "taskmgr", "ms-settings:", "browser"})
{
    const struct
    {
        const char *program;
        const char *id;
        const char *name;
        const char *keys;
    } entries[] = {
        {"notepad", "counterpart-editor", "editor", "Categories=Utility;TextEditor;"},
        {"calc", "counterpart-calculator", "calculator", "Categories=Utility;Calculator;"},
        {"mspaint", "counterpart-painter", "painter", "Categories=Graphics;RasterGraphics;"},
        {"cmd", "counterpart-terminal", "terminal", "Categories=System;TerminalEmulator;"},
        {"explorer", "counterpart-files", "files", "Categories=System;FileManager;"},
        {"taskmgr", "counterpart-monitor", "monitor", "Categories=System;Monitor;"},
        {"ms-settings:", "xfce-settings-manager", "settings", "Categories=Settings;DesktopSettings;"},
        {"browser", "counterpart-browser", "browser", "MimeType=x-scheme-handler/http;x-scheme-handler/https;"},
    };
    for (const auto &entry : entries) {
        if (programs.contains(QLatin1String(entry.program)))
            writeDesktopEntry(dataDir, QLatin1String(entry.id),
                              "Name=Counterpart " + QByteArray(entry.name) + '\n' + entry.keys + "\nExec=/bin/true\n");
    }
    // The index of types that installing a package makes (update-desktop-database).
    if (programs.contains(QLatin1String("browser")))
        writeFile(dataDir + QStringLiteral("/applications/mimeinfo.cache"),
                  "[MIME Cache]\nx-scheme-handler/http=counterpart-browser.desktop;\n"
                  "x-scheme-handler/https=counterpart-browser.desktop;\n");
}

// Folders L0..L<levels> below the folder, each holding two links "a" and "b" to the next, so
// that 2^k ways lead to Lk: a fan of links. Returns L0.
inline QString linkFan(const QString &folder, int levels)
{
    const auto level = [&](int k) { return folder + QStringLiteral("/L") + QString::number(k); };
    for (int k = 0; k <= levels; ++k)
        QDir().mkpath(level(k));
    for (int k = 0; k < levels; ++k) {
        QFile::link(level(k + 1), level(k) + QStringLiteral("/a"));
        QFile::link(level(k + 1), level(k) + QStringLiteral("/b"));
    }
    return level(0);
}

// A square PNG of one colour.
inline bool writeIcon(const QString &path, const QColor &color, int size = 48)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

// A minimal "hicolor" theme in <dataDir>/icons with one icon of the given name.
inline bool writeThemeIcon(const QString &dataDir, const QString &name, const QColor &color)
{
    const QString theme = dataDir + QStringLiteral("/icons/hicolor");
    return writeFile(theme + QStringLiteral("/index.theme"),
                     "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                     "[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n")
        && writeIcon(theme + QStringLiteral("/32x32/apps/") + name + QStringLiteral(".png"), color, 32);
}

// The lines of a log file, such as the open probe's (one line per start: the arguments after
// the log and the startup-notification id, tab-separated); none when it is missing.
inline QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QByteArray quotedExec(const QString &program, const QString &log, const QByteArray &fieldCodes)
{
    return "Exec=\"" + QFile::encodeName(program) + "\" \"" + QFile::encodeName(log) + "\" " + fieldCodes + '\n';
}

} // namespace shellfixture
