#include "glibsupport.h"

#include "counterparts.h"

#include "icontheme.h"
#include "launching.h"
#include "safefile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>
#include <span>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

enum class Finder {
    DefaultForType,  // the default application for a MIME type, else one by category or name
    Category,        // a shown application of the category, else one by name
    Terminal,        // the Debian default terminal emulator, else one by category or name
    SettingsCentre,  // a settings centre of a desktop, the current desktop's own first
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

// The desktops' settings centres, each with the desktop (as XDG_CURRENT_DESKTOP names it) whose
// own it is. Only these count: an application's own preferences dialog files itself under the
// same categories ("Settings;DesktopSettings;") as a settings centre does.
struct SettingsCentre
{
    const char *id;
    const char *desktop;
};
constexpr SettingsCentre SettingsCentres[] = {
    {"org.gnome.Settings", "GNOME"},   {"gnome-control-center", "GNOME"}, {"systemsettings", "KDE"},
    {"kdesystemsettings", "KDE"},      {"xfce-settings-manager", "XFCE"}, {"matecc", "MATE"},
    {"mate-control-center", "MATE"},   {"cinnamon-settings", "X-Cinnamon"}, {"lxqt-config", "LXQt"},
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
    {"ms-settings:", nullptr, Finder::SettingsCentre, nullptr, nullptr, nullptr, {}, false},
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

using Choice = Counterparts::Choice;
using Choices = Counterparts::Choices;

Choice entryChoice(const InstalledApplication &app)
{
    return {Choice::Kind::Entry, QFile::decodeName(app.entryFile)};
}

// The default application for the type, where the user or the desktop names one.
Choice defaultFor(const char *mimeType)
{
    const QString entryFile = Launching::defaultApplicationFor(mimeType);
    return entryFile.isEmpty() ? Choice() : Choice{Choice::Kind::Entry, entryFile};
}

// The installed application of the desktop id ("xterm", without ".desktop"); null when there is
// none.
const InstalledApplication *installed(const char *name, const std::vector<InstalledApplication> &apps)
{
    const QByteArray id = QByteArray(name) + ".desktop";
    const auto app = std::find_if(apps.cbegin(), apps.cend(),
                                  [&](const InstalledApplication &installed) { return installed.id == id; });
    return app != apps.cend() ? &*app : nullptr;
}

// The settings centres that are installed: those of the desktops that XDG_CURRENT_DESKTOP names
// first, then the others, each group in the order of the table.
std::vector<const InstalledApplication *> settingsCentres(const std::vector<InstalledApplication> &apps)
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    std::vector<const SettingsCentre *> order;
    for (const SettingsCentre &centre : SettingsCentres)
        order.push_back(&centre);
    std::stable_partition(order.begin(), order.end(), [&](const SettingsCentre *centre) {
        return desktops.contains(QLatin1String(centre->desktop), Qt::CaseInsensitive);
    });
    std::vector<const InstalledApplication *> found;
    for (const SettingsCentre *centre : order) {
        if (const InstalledApplication *app = installed(centre->id, apps))
            found.push_back(app);
    }
    return found;
}

// The installed applications that can stand in for the program, best first: those of its
// category (and none of the excluded one), those with a window of their own before those that
// run in a terminal, each group by desktop id; else its well-known desktop entries in the
// order of its table. The desktop's settings are a settings centre alone.
std::vector<const InstalledApplication *> candidatesFor(const WindowsProgram &program,
                                                        const std::vector<InstalledApplication> &apps)
{
    if (program.finder == Finder::SettingsCentre)
        return settingsCentres(apps);
    std::vector<const InstalledApplication *> found;
    for (const InstalledApplication &app : apps) {
        if (app.categories.contains(QLatin1String(program.category))
            && !(program.excluded && app.categories.contains(QLatin1String(program.excluded))))
            found.push_back(&app);
    }
    std::sort(found.begin(), found.end(), [](const InstalledApplication *a, const InstalledApplication *b) {
        return std::tie(a->terminal, a->id) < std::tie(b->terminal, b->id);
    });
    if (!found.empty())
        return found;
    for (const char *name : program.wellKnown) {
        if (const InstalledApplication *app = installed(name, apps))
            found.push_back(app);
    }
    return found;
}

// The application that stands in for the program among the installed ones.
Choice chooseFor(const WindowsProgram &program, const std::vector<InstalledApplication> &apps)
{
    if (program.finder == Finder::DefaultForType) {
        if (const Choice byDefault = defaultFor(program.mimeType); byDefault.kind != Choice::Kind::None)
            return byDefault;
    }
    const std::vector<const InstalledApplication *> candidates = candidatesFor(program, apps);
    if (program.finder == Finder::Terminal) {
        // Debian's alternatives name the default terminal emulator; its own entry brings its
        // name and icon, and without one the program itself is started.
        const QString terminal = canonicalProgram("x-terminal-emulator");
        if (!terminal.isEmpty()) {
            for (const InstalledApplication *candidate : candidates) {
                if (canonicalProgram(candidate->executable.constData()) == terminal)
                    return entryChoice(*candidate);
            }
            return {Choice::Kind::Program, terminal};
        }
    }
    return candidates.empty() ? Choice() : entryChoice(*candidates.front());
}

// The desktop's web browser now: the default handler of web addresses.
Choice browserNow()
{
    const QString entryFile = Launching::defaultHandlerOf(QStringLiteral("https"));
    return entryFile.isEmpty() ? Choice() : Choice{Choice::Kind::Entry, entryFile};
}

// The applications the desktop shows, read on the GUI thread for as long as no choices are
// known; read once, and again only when their stamp changed (a launch and an icon may ask in a
// row, and reading every entry is not cheap).
const std::vector<InstalledApplication> &shownApps()
{
    static std::optional<QByteArray> readAt;
    static std::vector<InstalledApplication> apps;
    InstalledApplications installed;
    if (installed.stamp() != readAt) {
        readAt = installed.stamp();
        apps = installed.applications();
    }
    return apps;
}

// The choices that are known, guarded: set on the GUI thread, read also by the icon worker.
struct KnownChoices
{
    QMutex mutex;
    std::optional<Choices> choices;
};

KnownChoices &knownChoices()
{
    static KnownChoices known;
    return known;
}

// The choice that stands for the program now: the default application for its type where it
// has one and the user names one, else the known choice, else one looked for.
Choice choiceNow(const WindowsProgram &program)
{
    const std::optional<Choice> known = Counterparts::known(QLatin1String(program.target));
    if (!known)
        return chooseFor(program, shownApps());
    if (program.finder == Finder::DefaultForType) {
        if (const Choice byDefault = defaultFor(program.mimeType); byDefault.kind != Choice::Kind::None)
            return byDefault;
    }
    return *known;
}

GObjectPtr<GAppInfo> appOf(const Choice &choice)
{
    if (choice.kind == Choice::Kind::Entry) {
        GDesktopAppInfo *entry = nullptr;
        Launching::askRegistry(
            [&] { entry = g_desktop_app_info_new_from_filename(QFile::encodeName(choice.file).constData()); });
        return GObjectPtr<GAppInfo>(G_APP_INFO(entry));
    }
    if (choice.kind == Choice::Kind::Program) {
        char *quoted = g_shell_quote(QFile::encodeName(choice.file).constData());
        GAppInfo *app = g_app_info_create_from_commandline(quoted, "x-terminal-emulator", G_APP_INFO_CREATE_NONE, nullptr);
        g_free(quoted);
        return GObjectPtr<GAppInfo>(app);
    }
    return {};
}

// Starts the program's counterpart with the files as its arguments; `what` names the launch in
// a warning.
bool launchCounterpart(const WindowsProgram &program, const QStringList &files, const QString &what)
{
    const GObjectPtr<GAppInfo> app = appOf(choiceNow(program));
    if (!app) {
        qWarning() << "Cannot open" << what << ": no application on this desktop stands in for it";
        return false;
    }
    return Launching::launchApplication(app.get(), files, what);
}

// Where refresh() keeps the choices, beside the other data made from the installed
// applications.
QString savedChoicesFile()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/Kavrik/counterparts.json");
}

// What the choices are made from besides the desktop entries: the files that name the default
// applications (those in the folders of desktop entries count with the entries) and the
// default terminal emulator.
QByteArray choicesStamp(const InstalledApplications &installed)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(installed.stamp());
    QStringList names{QStringLiteral("mimeapps.list")};
    for (const QString &desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names.append(desktop.toLower() + QStringLiteral("-mimeapps.list"));
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString &name : std::as_const(names)) {
            const QByteArray list = QFile::encodeName(folder + QLatin1Char('/') + name);
            struct stat status {};
            const bool exists = ::stat(list.constData(), &status) == 0;
            const qint64 facts[] = {exists, qint64(status.st_size), qint64(status.st_mtim.tv_sec),
                                    qint64(status.st_mtim.tv_nsec)};
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
            hash.addData(list);
        }
    }
    hash.addData(QFile::encodeName(canonicalProgram("x-terminal-emulator")));
    // Choices kept by a version that chose by other rules are made again.
    hash.addData(QByteArrayView("rules 2"));
    return hash.result().toHex();
}

const char *const KindNames[] = {"none", "entry", "program"};

QJsonObject toJson(const Choices &choices)
{
    QJsonObject object;
    for (auto it = choices.cbegin(); it != choices.cend(); ++it) {
        if (it->kind != Choice::Kind::None)
            object.insert(it.key(), QJsonObject{{QLatin1String(KindNames[int(it->kind)]), it->file}});
    }
    return object;
}

Choices fromJson(const QJsonObject &object)
{
    QStringList names{Counterparts::WebBrowser};
    for (const WindowsProgram &program : WindowsPrograms)
        names.append(QLatin1String(program.target));
    Choices choices;
    for (const QString &name : std::as_const(names)) {
        const QJsonObject choice = object.value(name).toObject();
        for (const Choice::Kind kind : {Choice::Kind::Entry, Choice::Kind::Program}) {
            const QString file = choice.value(QLatin1String(KindNames[int(kind)])).toString();
            if (!file.isEmpty())
                choices.insert(name, {kind, file});
        }
    }
    return choices;
}

// The kept choices and the stamp they were made under; none when nothing can be read.
std::optional<std::pair<QByteArray, Choices>> readSaved()
{
    QByteArray bytes;
    const QString file = savedChoicesFile();
    if (file.isEmpty() || !SafeFile::readRegular(file, bytes, 1 << 20))
        return std::nullopt;
    const QJsonObject saved = QJsonDocument::fromJson(bytes).object();
    if (!saved.value(QLatin1String("choices")).isObject())
        return std::nullopt;
    return std::make_pair(saved.value(QLatin1String("stamp")).toString().toLatin1(),
                          fromJson(saved.value(QLatin1String("choices")).toObject()));
}

} // namespace

bool Counterparts::isWindowsProgram(const QString &target)
{
    return windowsProgram(target) != nullptr;
}

QString Counterparts::programOf(const QString &target)
{
    const WindowsProgram *program = windowsProgram(target);
    return program ? QLatin1String(program->target) : QString();
}

QString Counterparts::counterpartOf(const QString &target)
{
    if (target.startsWith(QLatin1String("https://")) || target.startsWith(QLatin1String("http://")))
        return WebBrowser;
    return programOf(target);
}

std::optional<Counterparts::Choices> Counterparts::saved()
{
    std::optional<std::pair<QByteArray, Choices>> kept = readSaved();
    return kept ? std::optional<Choices>(std::move(kept->second)) : std::nullopt;
}

Counterparts::Choices Counterparts::refresh(InstalledApplications &installed)
{
    const QByteArray stamp = choicesStamp(installed);
    if (std::optional<std::pair<QByteArray, Choices>> kept = readSaved(); kept && kept->first == stamp)
        return kept->second;
    Choices choices;
    for (const WindowsProgram &program : WindowsPrograms) {
        const Choice choice = chooseFor(program, installed.applications());
        if (choice.kind != Choice::Kind::None)
            choices.insert(QLatin1String(program.target), choice);
    }
    if (const Choice browser = browserNow(); browser.kind != Choice::Kind::None)
        choices.insert(WebBrowser, browser);
    // Choices from a reading that was stopped half-way are not kept for the next start.
    const QString file = savedChoicesFile();
    if (!file.isEmpty() && !installed.stopped()) {
        const QJsonObject saved{{QLatin1String("stamp"), QString::fromLatin1(stamp)},
                                {QLatin1String("choices"), toJson(choices)}};
        SafeFile::write(file, QJsonDocument(saved).toJson(QJsonDocument::Compact), SafeFile::Durability::Derived);
    }
    return choices;
}

void Counterparts::setKnown(const Choices &choices)
{
    KnownChoices &known = knownChoices();
    const QMutexLocker lock(&known.mutex);
    known.choices = choices;
}

std::optional<Counterparts::Choice> Counterparts::known(const QString &target)
{
    const QString counterpart = counterpartOf(target);
    KnownChoices &known = knownChoices();
    const QMutexLocker lock(&known.mutex);
    if (counterpart.isEmpty() || !known.choices)
        return std::nullopt;
    return known.choices->value(counterpart);
}

QIcon Counterparts::icon(const QString &target)
{
    if (const WindowsProgram *program = windowsProgram(target))
        return IconTheme::of(iconSource(choiceNow(*program)));
    // The web browser as it is now, as a web address opens in it.
    return IconTheme::of(iconSource(counterpartOf(target) == WebBrowser ? browserNow() : Choice()));
}

IconTheme::Source Counterparts::iconSource(const Choice &choice)
{
    if (choice.kind == Choice::Kind::Entry)
        return IconTheme::sourceOfDesktopEntry(choice.file);
    // The default terminal emulator without an entry of its own.
    if (choice.kind == Choice::Kind::Program)
        return {QString(), {QStringLiteral("utilities-terminal")}, QString()};
    return {};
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
