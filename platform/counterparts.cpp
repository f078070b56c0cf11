#include "glibsupport.h"

#include "counterparts.h"

#include "icontheme.h"
#include "launching.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

namespace {

enum class Finder {
    DefaultForType,  // the default application for a MIME type, else one by category or name
    Category,        // a shown application of the category, else one by name
    Terminal,        // the Debian default terminal emulator, else one by category or name
};

// Desktop entries (their ids without ".desktop") of well-known applications for each role, in
// the order they are preferred. Many applications file themselves only loosely ("Utility",
// "System"), so their category alone would not find them.
constexpr const char *TextEditors[] = {
    "org.gnome.TextEditor", "org.gnome.gedit", "gedit", "org.kde.kate", "org.kde.kwrite", "org.xfce.mousepad",
    "mousepad", "pluma", "xed", "featherpad", "l3afpad", "leafpad",
};
constexpr const char *Calculators[] = {
    "org.gnome.Calculator", "gnome-calculator", "org.kde.kcalc", "kcalc", "galculator", "mate-calc",
    "qalculate-gtk", "org.speedcrunch.SpeedCrunch", "speedcrunch", "xcalc",
};
constexpr const char *ImageEditors[] = {
    "org.kde.kolourpaint", "kolourpaint", "com.github.PintaProject.Pinta", "pinta", "com.github.maoschanz.drawing",
    "mtpaint", "gimp", "org.kde.krita", "krita",
};
constexpr const char *Terminals[] = {
    "org.gnome.Terminal", "gnome-terminal", "org.kde.konsole", "konsole", "xfce4-terminal", "mate-terminal",
    "lxterminal", "qterminal", "terminator", "com.gexperts.Tilix", "debian-xterm", "xterm",
};
constexpr const char *FileManagers[] = {
    "org.gnome.Nautilus", "nautilus", "org.kde.dolphin", "dolphin", "thunar", "Thunar", "pcmanfm", "pcmanfm-qt",
    "nemo", "caja", "spacefm",
};
constexpr const char *SystemMonitors[] = {
    "gnome-system-monitor", "org.gnome.SystemMonitor", "org.kde.plasma-systemmonitor", "org.kde.ksysguard",
    "xfce4-taskmanager", "mate-system-monitor", "lxtask", "qps",
};
constexpr const char *DesktopSettings[] = {
    "org.gnome.Settings", "gnome-control-center", "systemsettings", "kdesystemsettings", "xfce-settings-manager",
    "matecc", "mate-control-center", "cinnamon-settings", "lxqt-config",
};

struct WindowsProgram
{
    const char *target;  // as the built-in entry stores it
    const char *program; // its file on Windows, as the entry's icon source names it
    Finder finder;
    const char *mimeType;
    const char *category;
    const char *excluded; // a category that disqualifies, such as viewers for an image editor
    std::span<const char *const> wellKnown;
    bool opensHome; // started on the home folder
};

const WindowsProgram WindowsPrograms[] = {
    {"notepad", "notepad.exe", Finder::DefaultForType, "text/plain", "TextEditor", nullptr, TextEditors, false},
    {"calc", "calc.exe", Finder::Category, nullptr, "Calculator", nullptr, Calculators, false},
    {"mspaint", "mspaint.exe", Finder::Category, nullptr, "RasterGraphics", "Viewer", ImageEditors, false},
    {"cmd", "cmd.exe", Finder::Terminal, nullptr, "TerminalEmulator", nullptr, Terminals, false},
    {"explorer", "explorer.exe", Finder::DefaultForType, "inode/directory", "FileManager", nullptr, FileManagers, true},
    {"taskmgr", "taskmgr.exe", Finder::Category, nullptr, "Monitor", nullptr, SystemMonitors, false},
    {"ms-settings:", nullptr, Finder::Category, nullptr, "DesktopSettings", nullptr, DesktopSettings, false},
};

// The Windows program a target names: its bare name, its program file in a Windows folder
// ("\System32\calc.exe", the letter case of Windows ignored), or the settings address with or
// without a page. A path of this system is always itself, whatever it is called: a backslash is
// an ordinary character in a Linux file name, so a folder may well be named "build\calc.exe".
const WindowsProgram *windowsProgram(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return nullptr;
    const qsizetype backslash = target.lastIndexOf(QLatin1Char('\\'));
    const QString file = backslash >= 0 ? target.mid(backslash + 1).toLower() : QString();
    for (const WindowsProgram &program : WindowsPrograms) {
        const bool named = program.program ? target == QLatin1String(program.target)
                                                 || file == QLatin1String(program.program)
                                           : target.startsWith(QLatin1String(program.target));
        if (named)
            return &program;
    }
    return nullptr;
}

QString canonicalProgram(const char *program)
{
    char *found = program ? g_find_program_in_path(program) : nullptr;
    const QString path = found ? QFileInfo(QFile::decodeName(found)).canonicalFilePath() : QString();
    g_free(found);
    return path;
}

// What the search for counterparts needs of a shown application.
struct ShownApp
{
    QByteArray id;
    QStringList categories;
    bool terminal; // runs in a terminal rather than in a window of its own
    QByteArray executable;
};

// The applications the desktop shows, read once and again only after GIO reports a change
// (the built-in entries ask several times in a row, and reading every entry is not cheap);
// in a stable order: those with a window of their own first, each group by desktop id.
const std::vector<ShownApp> &shownApps()
{
    static std::vector<ShownApp> apps;
    static bool stale = true;
    static GAppInfoMonitor *const monitor = [] {
        GAppInfoMonitor *created = g_app_info_monitor_get();
        g_signal_connect(created, "changed", G_CALLBACK(+[](GAppInfoMonitor *, gpointer) { stale = true; }), nullptr);
        return created;
    }();
    Q_UNUSED(monitor);
    if (!stale)
        return apps;
    stale = false;
    apps.clear();
    GList *all = g_app_info_get_all();
    for (GList *item = all; item; item = item->next) {
        GAppInfo *app = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(app) || !g_app_info_should_show(app))
            continue;
        GDesktopAppInfo *desktopApp = G_DESKTOP_APP_INFO(app);
        const char *executable = g_app_info_get_executable(app);
        apps.push_back({QByteArray(g_app_info_get_id(app)),
                        fromGlib(g_desktop_app_info_get_categories(desktopApp)).split(QLatin1Char(';'), Qt::SkipEmptyParts),
                        bool(g_desktop_app_info_get_boolean(desktopApp, "Terminal")),
                        QByteArray(executable ? executable : "")});
    }
    g_list_free_full(all, g_object_unref);
    std::sort(apps.begin(), apps.end(), [](const ShownApp &a, const ShownApp &b) {
        return std::tie(a.terminal, a.id) < std::tie(b.terminal, b.id);
    });
    return apps;
}

// The shown applications that can stand in for the program, best first: those of its category
// (and none of the excluded one) in the order of the list, else its well-known desktop entries
// in the order of its table. Only the list is read, so this may run on any thread.
std::vector<const ShownApp *> candidatesFor(const WindowsProgram &program, const std::vector<ShownApp> &apps)
{
    std::vector<const ShownApp *> found;
    for (const ShownApp &app : apps) {
        if (app.categories.contains(QLatin1String(program.category))
            && !(program.excluded && app.categories.contains(QLatin1String(program.excluded))))
            found.push_back(&app);
    }
    if (!found.empty())
        return found;
    for (const char *name : program.wellKnown) {
        const QByteArray id = QByteArray(name) + ".desktop";
        const auto app =
            std::find_if(apps.cbegin(), apps.cend(), [&](const ShownApp &shown) { return shown.id == id; });
        if (app != apps.cend())
            found.push_back(&*app);
    }
    return found;
}

GObjectPtr<GAppInfo> appInfo(const ShownApp &app)
{
    return GObjectPtr<GAppInfo>(G_APP_INFO(g_desktop_app_info_new(app.id.constData())));
}

// The application that stands in for the program on this desktop, or null.
GObjectPtr<GAppInfo> counterpartOf(const WindowsProgram &program)
{
    if (program.finder == Finder::DefaultForType) {
        if (GAppInfo *app = g_app_info_get_default_for_type(program.mimeType, false))
            return GObjectPtr<GAppInfo>(app);
    }
    const std::vector<const ShownApp *> candidates = candidatesFor(program, shownApps());
    if (program.finder == Finder::Terminal) {
        // Debian's alternatives name the default terminal emulator; its own entry brings its
        // name and icon, and without one the program itself is started.
        const QString terminal = canonicalProgram("x-terminal-emulator");
        if (!terminal.isEmpty()) {
            for (const ShownApp *candidate : candidates) {
                if (canonicalProgram(candidate->executable.constData()) == terminal)
                    return appInfo(*candidate);
            }
            char *quoted = g_shell_quote(QFile::encodeName(terminal).constData());
            GAppInfo *app = g_app_info_create_from_commandline(quoted, "x-terminal-emulator",
                                                               G_APP_INFO_CREATE_NONE, nullptr);
            g_free(quoted);
            if (app)
                return GObjectPtr<GAppInfo>(app);
        }
    }
    for (const ShownApp *candidate : candidates) {
        if (GObjectPtr<GAppInfo> app = appInfo(*candidate))
            return app;
    }
    return {};
}

// Starts the program's counterpart with the files as its arguments; `what` names the launch in
// a warning.
bool launchCounterpart(const WindowsProgram &program, const QStringList &files, const QString &what)
{
    const GObjectPtr<GAppInfo> app = counterpartOf(program);
    if (!app) {
        qWarning() << "Cannot open" << what << ": no application on this desktop stands in for it";
        return false;
    }
    return Launching::launchApplication(app.get(), files, what);
}

} // namespace

bool Counterparts::isWindowsProgram(const QString &target)
{
    return windowsProgram(target) != nullptr;
}

QIcon Counterparts::icon(const QString &target)
{
    const WindowsProgram *program = windowsProgram(target);
    const GObjectPtr<GAppInfo> app = program ? counterpartOf(*program) : GObjectPtr<GAppInfo>();
    if (!app)
        return {};
    if (G_IS_DESKTOP_APP_INFO(app.get())) {
        if (const char *entryFile = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get())))
            return IconTheme::ofDesktopEntry(QFile::decodeName(entryFile));
    }
    // The default terminal emulator without an entry of its own.
    return IconTheme::named(QStringLiteral("utilities-terminal"));
}

bool Counterparts::open(const QString &target)
{
    const WindowsProgram *program = windowsProgram(target);
    if (!program)
        return false;
    return launchCounterpart(*program, program->opensHome ? QStringList{QDir::homePath()} : QStringList(), target);
}

bool Counterparts::openInFileManager(const QString &folder)
{
    return launchCounterpart(*windowsProgram(QStringLiteral("explorer")), {folder}, folder);
}
