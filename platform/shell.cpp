// GLib's headers declare members named "signals", which Qt's keyword macro would break, so
// they come before every Qt header.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <xcb/xcb.h>

#include "shell.h"

#include "folderlisting.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const QString ShortcutSuffix = QStringLiteral(".lnk");

Shell::OpenHandler &openHandler()
{
    static Shell::OpenHandler handler;
    return handler;
}

template<typename T>
struct GObjectDeleter
{
    void operator()(T *object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};

QString fromGlib(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// ---------------------------------------------------------------------------------------------
// The all-users mirror of the installed applications

// The main categories of the freedesktop.org menu standard, with the folder each is named as
// in desktop menus.
const struct
{
    const char *category;
    const char *folder;
} CategoryFolders[] = {
    {"AudioVideo", QT_TRANSLATE_NOOP("Shell", "Sound & Video")},
    {"Audio", QT_TRANSLATE_NOOP("Shell", "Sound & Video")},
    {"Video", QT_TRANSLATE_NOOP("Shell", "Sound & Video")},
    {"Development", QT_TRANSLATE_NOOP("Shell", "Programming")},
    {"Education", QT_TRANSLATE_NOOP("Shell", "Education")},
    {"Game", QT_TRANSLATE_NOOP("Shell", "Games")},
    {"Graphics", QT_TRANSLATE_NOOP("Shell", "Graphics")},
    {"Network", QT_TRANSLATE_NOOP("Shell", "Internet")},
    {"Office", QT_TRANSLATE_NOOP("Shell", "Office")},
    {"Science", QT_TRANSLATE_NOOP("Shell", "Science")},
    {"Settings", QT_TRANSLATE_NOOP("Shell", "Settings")},
    {"System", QT_TRANSLATE_NOOP("Shell", "System")},
    {"Utility", QT_TRANSLATE_NOOP("Shell", "Accessories")},
};

// The folder of a main category, named as desktop menus show it; "Other" for none.
QString categoryFolder(const QString &category)
{
    for (const auto &entry : CategoryFolders) {
        if (category == QLatin1String(entry.category))
            return QCoreApplication::translate("Shell", entry.folder);
    }
    return QCoreApplication::translate("Shell", "Other");
}

// The folder of an entry's categories: that of the first main category it lists.
QString categoriesFolder(const char *categories)
{
    const QStringList listed = fromGlib(categories).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const auto isMain = [](const QString &category) {
        return std::any_of(std::begin(CategoryFolders), std::end(CategoryFolders),
                           [&](const auto &entry) { return category == QLatin1String(entry.category); });
    };
    const auto main = std::find_if(listed.cbegin(), listed.cend(), isMain);
    return categoryFolder(main == listed.cend() ? QString() : *main);
}

// A shortcut file name for a display name: a slash or a control character cannot stand in a
// file name, a leading dot would hide the file from the scan, and the name must fit the
// file system's limit of 255 bytes.
QString shortcutFileName(QString name)
{
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    while (!name.isEmpty() && (name + ShortcutSuffix).toUtf8().size() > 255) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name + ShortcutSuffix;
}

// The links the mirror should hold: relative link path -> desktop entry file.
QHash<QString, QString> wantedShortcuts()
{
    GList *all = g_app_info_get_all();
    std::vector<GAppInfo *> apps;
    for (GList *item = all; item; item = item->next)
        apps.push_back(G_APP_INFO(item->data));
    // Sorted by desktop id, so the same entry wins a clash of names on every start.
    std::sort(apps.begin(), apps.end(), [](GAppInfo *a, GAppInfo *b) {
        return fromGlib(g_app_info_get_id(a)) < fromGlib(g_app_info_get_id(b));
    });

    QHash<QString, QString> wanted;
    for (GAppInfo *app : apps) {
        if (!G_IS_DESKTOP_APP_INFO(app) || !g_app_info_should_show(app))
            continue;
        GDesktopAppInfo *desktopApp = G_DESKTOP_APP_INFO(app);
        const char *entryFile = g_desktop_app_info_get_filename(desktopApp);
        if (!entryFile)
            continue;
        const QString entryPath = QFile::decodeName(entryFile);
        QString name = fromGlib(g_app_info_get_display_name(app)).trimmed();
        if (name.isEmpty())
            name = QFileInfo(entryPath).completeBaseName();
        const QString relative = categoriesFolder(g_desktop_app_info_get_categories(desktopApp)) + QLatin1Char('/')
            + shortcutFileName(name);
        if (!wanted.contains(relative))
            wanted.insert(relative, entryPath);
    }
    g_list_free_full(all, g_object_unref);
    return wanted;
}

// Makes a folder of the mirror a real folder. A symbolic link in its place would lead every
// later write into whatever it points to, so the link itself is removed (never what lies
// behind it) and a folder made. False when no real folder stands there afterwards.
bool makeMirrorFolder(const QString &path)
{
    if (QFileInfo(path).isSymLink()) {
        qWarning().noquote() << "The application shortcut folder" << path
                             << "is a symbolic link; it is replaced by a folder";
        QFile::remove(path);
    }
    const QFileInfo folder(path);
    return (folder.isDir() && !folder.isSymLink()) || QDir().mkdir(path);
}

// Brings the folder to the wanted links. Links that already point where they should stay
// untouched; only symbolic links are ever removed, so nothing the mirror did not make is lost.
// False when a wanted link could not be made; changed tells whether anything was removed or
// made.
bool syncShortcuts(const QString &root, const QHash<QString, QString> &wanted, bool &changed)
{
    bool complete = true;
    QSet<QString> kept;
    const auto sweep = [&](const QString &folder, const QString &prefix) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (!entry.isSymLink())
                continue;
            const QString relative = prefix + entry.fileName();
            const auto wantedTarget = wanted.constFind(relative);
            if (wantedTarget != wanted.cend()
                && QDir::cleanPath(entry.symLinkTarget()) == QDir::cleanPath(*wantedTarget)) {
                kept.insert(relative);
            } else {
                changed |= QFile::remove(entry.filePath());
            }
        }
    };

    sweep(root, QString());
    const QFileInfoList subFolders =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &subFolder : subFolders)
        sweep(subFolder.filePath(), subFolder.fileName() + QLatin1Char('/'));

    QSet<QString> usedFolders;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QString linkPath = root + QLatin1Char('/') + it.key();
        const QString folder = QFileInfo(linkPath).path();
        if (folder != root)
            usedFolders.insert(QFileInfo(folder).fileName());
        if (kept.contains(it.key()))
            continue;
        if (folder != root && !makeMirrorFolder(folder)) {
            qWarning() << "Cannot create the application shortcut folder" << folder;
            complete = false;
            continue;
        }
        if (!QFile::link(*it, linkPath)) {
            qWarning() << "Cannot create the application shortcut" << linkPath;
            complete = false;
            continue;
        }
        changed = true;
    }

    // Categories that lost their last application go; a folder that is not empty stays.
    for (const QFileInfo &subFolder : subFolders) {
        if (!usedFolders.contains(subFolder.fileName()))
            changed |= QDir(root).rmdir(subFolder.fileName());
    }
    return complete;
}

// Adds every entry below the folder to the hash, its sub-folders included (not those behind a
// link, so a loop of links cannot hold a start), folder by folder in name order: its path, its
// kind, and with Status its size and time of change.
void hashFolder(QCryptographicHash &hash, const QString &folder, FolderListing::Details details,
                const QString &leftOut = QString())
{
    QList<FolderListing::Entry> entries = FolderListing::read(folder, details);
    std::sort(entries.begin(), entries.end(),
              [](const FolderListing::Entry &a, const FolderListing::Entry &b) { return a.name < b.name; });
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(folder.utf16()), folder.size() * 2));
    for (const FolderListing::Entry &entry : entries) {
        if (entry.name == leftOut)
            continue;
        const qint64 facts[] = {qint64(entry.kind), entry.size, entry.modifiedNs, entry.name.size()};
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(entry.name.utf16()), entry.name.size() * 2));
    }
    for (const FolderListing::Entry &entry : std::as_const(entries)) {
        if (entry.kind == FolderListing::Entry::Kind::Folder)
            hashFolder(hash, folder + QLatin1Char('/') + entry.name, details);
    }
}

// What the installed applications look like from outside: the name, size and time of change of
// every file in the folders of desktop entries, the desktop that decides which entries show,
// and the language of the category folders. While it stays the same, a refresh of the mirror
// would make what is already there; taking it costs a listing, not the reading of every entry.
QByteArray applicationsStamp()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(qgetenv("XDG_CURRENT_DESKTOP") + '\0');
    hash.addData((categoryFolder(QStringLiteral("Utility")) + QLatin1Char('/') + categoryFolder(QString())).toUtf8());
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders)
        hashFolder(hash, folder, FolderListing::Status);
    return hash.result().toHex();
}

// What the mirror holds: every entry below it by name and kind (link, folder or file), as the
// folder listings tell without a look at each entry. A mirror changed by hand (a link gone or
// added, a folder become a link) no longer matches its stamp, so the next start brings it back
// in line.
QByteArray mirrorListing(const QString &root, const QString &stampFile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hashFolder(hash, root, FolderListing::Kind, QFileInfo(stampFile).fileName());
    return hash.result().toHex();
}

// The stamp the mirror was last made from; empty when there is none that can be read safely.
QByteArray mirrorStamp(const QString &file)
{
    QByteArray stamp;
    return SafeFile::readRegular(file, stamp, 256) ? stamp : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// Icons

// The index file of a theme that holds icons (a cursor theme lists no icon folders), or empty.
QString iconThemeIndex(const QStringList &themePaths, const QString &theme)
{
    for (const QString &folder : themePaths) {
        const QString index = folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme");
        if (QFileInfo::exists(index)
            && !QSettings(index, QSettings::IniFormat).value(QStringLiteral("Icon Theme/Directories")).toStringList().isEmpty())
            return index;
    }
    return {};
}

// The system's default icon theme: the one the XDG "default" theme inherits from (Debian
// points it at the chosen cursor theme, which names the icon theme to inherit), else Adwaita
// where installed, else the fallback theme "hicolor" alone.
QString systemIconTheme(const QStringList &themePaths)
{
    for (const QString &folder : themePaths) {
        const QString index = folder + QStringLiteral("/default/index.theme");
        if (!QFileInfo::exists(index))
            continue;
        const QStringList inherited =
            QSettings(index, QSettings::IniFormat).value(QStringLiteral("Icon Theme/Inherits")).toStringList();
        for (const QString &theme : inherited) {
            const QString name = theme.trimmed();
            if (!name.isEmpty() && name != QLatin1String("hicolor") && !iconThemeIndex(themePaths, name).isEmpty())
                return name;
        }
        break; // the first "default" found is the one that counts
    }
    if (!iconThemeIndex(themePaths, QStringLiteral("Adwaita")).isEmpty())
        return QStringLiteral("Adwaita");
    return QStringLiteral("hicolor");
}

// Without a desktop environment Qt knows no icon theme and looks nowhere, so theme icons of
// desktop entries would all come out empty. Then the system's default theme is used, with
// "hicolor" as the fallback, the standard icon folders and the plain "pixmaps" folders.
void ensureIconTheme()
{
    // The theme this function chose last: while Qt still reports it, nothing is looked up again.
    static QString chosen;
    // Qt reports no theme, or the fallback theme itself (as under a bare window manager).
    const bool noDesktopTheme = QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor");
    static bool done = false;
    if (done) {
        if (noDesktopTheme && QIcon::themeName() != chosen) {
            chosen = systemIconTheme(QIcon::themeSearchPaths());
            QIcon::setThemeName(chosen);
        }
        return;
    }
    done = true;

    QStringList themePaths = QIcon::themeSearchPaths();
    QStringList plainPaths = QIcon::fallbackSearchPaths();
    QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString homeIcons = QDir::homePath() + QStringLiteral("/.icons");
    if (!themePaths.contains(homeIcons))
        themePaths.prepend(homeIcons);
    for (const QString &dataFolder : dataFolders) {
        const QString icons = dataFolder + QStringLiteral("/icons");
        const QString pixmaps = dataFolder + QStringLiteral("/pixmaps");
        if (!themePaths.contains(icons))
            themePaths.append(icons);
        if (!plainPaths.contains(pixmaps))
            plainPaths.append(pixmaps);
    }
    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setFallbackSearchPaths(plainPaths);
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    if (noDesktopTheme) {
        chosen = systemIconTheme(themePaths);
        QIcon::setThemeName(chosen);
    }
}

// The themes an icon lookup may read: the theme, those it inherits from (as its description
// names them), the fallback theme and "hicolor", each once.
QStringList themeChain(const QString &theme, const QStringList &folders)
{
    QStringList chain{theme, QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    chain.removeAll(QString());
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (const QString &folder : folders) {
            const QString description = folder + QLatin1Char('/') + chain.at(i) + QStringLiteral("/index.theme");
            if (!QFileInfo(description).isFile())
                continue;
            const QSettings settings(description, QSettings::IniFormat);
            for (const QString &parent : settings.value(QStringLiteral("Icon Theme/Inherits")).toStringList()) {
                if (!parent.isEmpty() && !chain.contains(parent))
                    chain.append(parent);
            }
            break;
        }
    }
    return chain;
}

using SeenFolders = std::set<std::pair<dev_t, ino_t>>;

QString specialFileBelow(int folder, const QString &path, int depth, SeenFolders &seen)
{
    DIR *entries = folder >= 0 ? ::fdopendir(folder) : nullptr;
    if (!entries) {
        if (folder >= 0)
            ::close(folder);
        return {};
    }
    QString found;
    while (found.isEmpty()) {
        const dirent *entry = ::readdir(entries);
        if (!entry)
            break;
        const char *name = entry->d_name;
        if (entry->d_type == DT_REG || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Follows links; a broken one is never opened, so it does no harm.
        struct stat info;
        if (::fstatat(::dirfd(entries), name, &info, 0) != 0 || S_ISREG(info.st_mode))
            continue;
        const QString entryPath = path + QLatin1Char('/') + QFile::decodeName(name);
        if (!S_ISDIR(info.st_mode))
            found = entryPath;
        else if (depth > 0 && seen.insert({info.st_dev, info.st_ino}).second)
            found = specialFileBelow(::openat(::dirfd(entries), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                     entryPath, depth - 1, seen);
    }
    ::closedir(entries);
    return found;
}

// The first entry in the folder, or in its sub-folders down to the depth, that exists but is
// neither a regular file nor a folder (a FIFO, a socket, a device, or a link to one); empty when
// there is none. An icon theme holds thousands of files, so only entries that the folder
// listing does not already show to be regular files are looked at more closely.
QString specialFileIn(const QString &folder, int depth)
{
    SeenFolders seen;
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return specialFileBelow(descriptor, folder, depth, seen);
}

// Qt opens whatever file an icon theme offers under a name, and opening a FIFO or a device
// blocks for good. So before icons are looked up, the icon folders in use are searched for such
// files; a folder that holds one is left out of every lookup, with a warning naming the file.
// The search runs again only when the theme or the folders change.
void leaveOutIconFoldersWithSpecialFiles()
{
    // Far deeper than any theme's icon folders go; it also bounds the folders held open.
    constexpr int kThemeDepth = 16;
    static QString checkedTheme;
    static QStringList checkedThemePaths;
    static QStringList checkedPlainPaths;
    const QString theme = QIcon::themeName();
    QStringList themePaths = QIcon::themeSearchPaths();
    QStringList plainPaths = QIcon::fallbackSearchPaths();
    if (theme == checkedTheme && themePaths == checkedThemePaths && plainPaths == checkedPlainPaths)
        return;

    const QStringList themes = themeChain(theme, themePaths);
    static QSet<QString> reported;
    const auto leaveOut = [](const QString &folder, const QString &special) {
        if (special.isEmpty())
            return false;
        if (!reported.contains(special)) {
            reported.insert(special);
            qWarning().noquote() << "Icons in" << folder << "are not used:" << special << "is not a regular file";
        }
        return true;
    };
    const qsizetype themePathCount = themePaths.size();
    themePaths.removeIf([&](const QString &folder) {
        for (const QString &name : themes) {
            const QString themeFolder = folder + QLatin1Char('/') + name;
            if (leaveOut(folder, specialFileIn(themeFolder, kThemeDepth)))
                return true;
        }
        return false;
    });
    const qsizetype plainPathCount = plainPaths.size();
    plainPaths.removeIf([&](const QString &folder) {
        return leaveOut(folder, specialFileIn(folder, 0));
    });
    if (themePaths.size() != themePathCount)
        QIcon::setThemeSearchPaths(themePaths);
    if (plainPaths.size() != plainPathCount)
        QIcon::setFallbackSearchPaths(plainPaths);

    checkedTheme = theme;
    checkedThemePaths = themePaths;
    checkedPlainPaths = plainPaths;
}

bool isDesktopEntry(const QFileInfo &file)
{
    return file.isFile() && file.suffix() == QLatin1String("desktop");
}

QIcon desktopEntryIcon(const QString &entryPath)
{
    GObjectPtr<GDesktopAppInfo> app(
        g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData()));
    if (!app)
        return {};
    GIcon *icon = g_app_info_get_icon(G_APP_INFO(app.get()));
    if (G_IS_FILE_ICON(icon)) {
        char *file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QString iconPath = QFile::decodeName(file);
        g_free(file);
        // Only a regular file: reading a FIFO or a device would block for good.
        if (!iconPath.isEmpty() && QFileInfo(iconPath).isFile())
            return QIcon(iconPath);
    } else if (G_IS_THEMED_ICON(icon)) {
        ensureIconTheme();
        leaveOutIconFoldersWithSpecialFiles();
        for (const char *const *name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name) {
            const QIcon themed = QIcon::fromTheme(QString::fromUtf8(*name));
            if (!themed.isNull())
                return themed;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Startup notification (X11): the desktop shows that an application is starting, and the
// started application's first window may take the focus.

class StartupChannel
{
public:
    StartupChannel()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_connection = xcb_connect(nullptr, &m_screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; screens.rem && i < m_screenNumber; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return;
        m_screen = screens.data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, -100, -100, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }

    ~StartupChannel()
    {
        if (!m_connection)
            return;
        if (m_screen) {
            xcb_destroy_window(m_connection, m_window);
            // A round trip, so every message has left before the connection closes.
            free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        }
        xcb_disconnect(m_connection);
    }

    StartupChannel(const StartupChannel &) = delete;
    StartupChannel &operator=(const StartupChannel &) = delete;

    bool isValid() const { return m_screen != nullptr; }
    int screenNumber() const { return m_screenNumber; }

    // The X server's current time, learnt from the notice of an empty property change.
    xcb_timestamp_t serverTime()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            const bool isNotify = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                isNotify ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
            free(event);
            if (isNotify)
                return time;
        }
        return XCB_CURRENT_TIME;
    }

    // Sends one message of the startup-notification protocol to the root window, in pieces of
    // 20 bytes, the terminating zero included.
    void broadcast(const QByteArray &message)
    {
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        const QByteArray bytes = message + '\0';
        for (qsizetype offset = 0; offset < bytes.size(); offset += 20) {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 8;
            event.window = m_window;
            event.type = offset == 0 ? begin : more;
            std::memcpy(event.data.data8, bytes.constData() + offset,
                        size_t(std::min<qsizetype>(20, bytes.size() - offset)));
            xcb_send_event(m_connection, false, m_screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_window_t m_window = 0;
    int m_screenNumber = 0;
};

QByteArray quoted(const char *value)
{
    QByteArray text(value ? value : "");
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

QByteArray iconName(GAppInfo *app)
{
    GIcon *icon = g_app_info_get_icon(app);
    if (G_IS_THEMED_ICON(icon)) {
        const char *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        return names && *names ? QByteArray(*names) : QByteArray();
    }
    if (G_IS_FILE_ICON(icon)) {
        char *path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        const QByteArray result(path ? path : "");
        g_free(path);
        return result;
    }
    return {};
}

char *startupNotifyId(GAppLaunchContext *, GAppInfo *app, GList *)
{
    StartupChannel channel;
    if (!channel.isValid())
        return nullptr;
    static int launches = 0;
    const QByteArray id = QByteArray("kavrik-") + QByteArray::number(getpid()) + '-'
        + g_get_host_name() + '-' + QByteArray::number(++launches) + "_TIME"
        + QByteArray::number(channel.serverTime());

    QByteArray message = "new: ID=" + quoted(id.constData()) + " NAME=" + quoted(g_app_info_get_name(app))
        + " SCREEN=" + QByteArray::number(channel.screenNumber());
    if (const char *executable = g_app_info_get_executable(app))
        message += " BIN=" + quoted(QFileInfo(QFile::decodeName(executable)).fileName().toUtf8().constData());
    if (const QByteArray icon = iconName(app); !icon.isEmpty())
        message += " ICON=" + quoted(icon.constData());
    if (G_IS_DESKTOP_APP_INFO(app)) {
        GDesktopAppInfo *desktopApp = G_DESKTOP_APP_INFO(app);
        if (const char *wmClass = g_desktop_app_info_get_startup_wm_class(desktopApp))
            message += " WMCLASS=" + quoted(wmClass);
        if (const char *entryFile = g_desktop_app_info_get_filename(desktopApp))
            message += " APPLICATION_ID=" + quoted(entryFile);
    }
    channel.broadcast(message);
    return g_strdup(id.constData());
}

void startupFailed(GAppLaunchContext *, const char *id)
{
    StartupChannel channel;
    if (channel.isValid())
        channel.broadcast("remove: ID=" + quoted(id));
}

} // namespace

// A launch context whose only addition is startup notification.
struct KavrikLaunchContext
{
    GAppLaunchContext parent;
};
struct KavrikLaunchContextClass
{
    GAppLaunchContextClass parentClass;
};
G_DEFINE_TYPE(KavrikLaunchContext, kavrik_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

static void kavrik_launch_context_init(KavrikLaunchContext *) {}

static void kavrik_launch_context_class_init(KavrikLaunchContextClass *contextClass)
{
    GAppLaunchContextClass *base = G_APP_LAUNCH_CONTEXT_CLASS(contextClass);
    base->get_startup_notify_id = startupNotifyId;
    base->launch_failed = startupFailed;
}

namespace {

GObjectPtr<GAppLaunchContext> newLaunchContext()
{
    return GObjectPtr<GAppLaunchContext>(
        G_APP_LAUNCH_CONTEXT(g_object_new(kavrik_launch_context_get_type(), nullptr)));
}

bool reportLaunch(gboolean launched, GError *error, const QString &what)
{
    std::unique_ptr<GError, GErrorDeleter> owned(error);
    if (!launched)
        qWarning() << "Cannot open" << what << ':' << (owned ? fromGlib(owned->message) : QString());
    return launched;
}

bool launchDesktopEntry(const QString &entryPath)
{
    GObjectPtr<GDesktopAppInfo> app(
        g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData()));
    if (!app) {
        qWarning() << "Not a valid desktop entry:" << entryPath;
        return false;
    }
    const auto context = newLaunchContext();
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(app.get()), nullptr, context.get(), &error);
    return reportLaunch(launched, error, entryPath);
}

bool openWithDefaultApplication(const QString &path)
{
    GObjectPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    char *uri = g_file_get_uri(file.get());
    const auto context = newLaunchContext();
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri, context.get(), &error);
    g_free(uri);
    return reportLaunch(launched, error, path);
}

// A compiled program or a script with an interpreter line; other files with the execute bit
// (common on shared drives) open with their application instead.
bool isProgram(const QFileInfo &file)
{
    if (!file.isFile() || !file.isExecutable())
        return false;
    QFile program(file.filePath());
    if (!program.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = program.read(4);
    return head == "\x7f" "ELF" || head.startsWith("#!");
}

// ---------------------------------------------------------------------------------------------
// The desktop's counterparts of the Windows programs that the built-in entries name

enum class Finder {
    DefaultForType,  // the default application for a MIME type, else one of the category
    Category,        // a shown application of the category (and none of the excluded one)
    Terminal,        // the Debian default terminal emulator, else one of the category
};

struct WindowsProgram
{
    const char *target;  // as the built-in entry stores it
    const char *program; // its file on Windows, as the entry's icon source names it
    Finder finder;
    const char *mimeType;
    const char *category;
    const char *excluded; // a category that disqualifies, such as viewers for an image editor
    bool opensHome;       // started on the home folder
};

const WindowsProgram WindowsPrograms[] = {
    {"notepad", "notepad.exe", Finder::DefaultForType, "text/plain", "TextEditor", nullptr, false},
    {"calc", "calc.exe", Finder::Category, nullptr, "Calculator", nullptr, false},
    {"mspaint", "mspaint.exe", Finder::Category, nullptr, "RasterGraphics", "Viewer", false},
    {"cmd", "cmd.exe", Finder::Terminal, nullptr, "TerminalEmulator", nullptr, false},
    {"explorer", "explorer.exe", Finder::DefaultForType, "inode/directory", "FileManager", nullptr, true},
    {"taskmgr", "taskmgr.exe", Finder::Category, nullptr, "Monitor", nullptr, false},
    {"ms-settings:", nullptr, Finder::Category, nullptr, "DesktopSettings", nullptr, false},
};

// The Windows program a target names: its bare name, its program file in a Windows folder
// ("\System32\calc.exe", the letter case of Windows ignored), or the settings address with or
// without a page.
const WindowsProgram *windowsProgram(const QString &target)
{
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

// The shown applications of the program's category, in the order of shownApps().
std::vector<const ShownApp *> applicationsOf(const WindowsProgram &program)
{
    std::vector<const ShownApp *> found;
    for (const ShownApp &app : shownApps()) {
        if (app.categories.contains(QLatin1String(program.category))
            && !(program.excluded && app.categories.contains(QLatin1String(program.excluded))))
            found.push_back(&app);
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
    const std::vector<const ShownApp *> candidates = applicationsOf(program);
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

QIcon counterpartIcon(const WindowsProgram &program)
{
    const GObjectPtr<GAppInfo> app = counterpartOf(program);
    if (!app)
        return {};
    if (G_IS_DESKTOP_APP_INFO(app.get())) {
        if (const char *entryFile = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get())))
            return desktopEntryIcon(QFile::decodeName(entryFile));
    }
    // The default terminal emulator without an entry of its own.
    ensureIconTheme();
    leaveOutIconFoldersWithSpecialFiles();
    return QIcon::fromTheme(QStringLiteral("utilities-terminal"));
}

bool openCounterpart(const WindowsProgram &program, const QString &target)
{
    const GObjectPtr<GAppInfo> app = counterpartOf(program);
    if (!app) {
        qWarning() << "Cannot open" << target << ": no application on this desktop stands in for it";
        return false;
    }
    GList *files = nullptr;
    GObjectPtr<GFile> home;
    if (program.opensHome) {
        home.reset(g_file_new_for_path(QFile::encodeName(QDir::homePath()).constData()));
        files = g_list_append(files, home.get());
    }
    const auto context = newLaunchContext();
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch(app.get(), files, context.get(), &error);
    g_list_free(files);
    return reportLaunch(launched, error, target);
}

} // namespace

QString Shell::dataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Kavrik");
}

QString Shell::programsFolder(ProgramsFolder folder)
{
    if (folder == ProgramsFolder::User) {
        const QString data = dataFolder();
        return data.isEmpty() ? QString() : data + QStringLiteral("/Start Menu/Programs");
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/Kavrik/Start Menu/Programs");
}

bool Shell::updateApplicationsMirror()
{
    const QString root = programsFolder(ProgramsFolder::AllUsers);
    if (root.isEmpty())
        return false;
    const QString startMenu = QFileInfo(root).path();
    if (!QDir().mkpath(QFileInfo(startMenu).path()) || !makeMirrorFolder(startMenu) || !makeMirrorFolder(root))
        return false;
    // Reading every desktop entry is what costs most with many applications: it is done only
    // when the entries changed since the mirror was made.
    const QString stampFile = root + QStringLiteral("/.applications-stamp");
    const QByteArray applications = applicationsStamp();
    const QByteArray listing = mirrorListing(root, stampFile);
    if (mirrorStamp(stampFile) == applications + ' ' + listing)
        return false;
    bool changed = false;
    if (syncShortcuts(root, wantedShortcuts(), changed))
        SafeFile::write(stampFile, applications + ' ' + (changed ? mirrorListing(root, stampFile) : listing));
    return changed;
}

bool Shell::isWindowsProgram(const QString &target)
{
    return windowsProgram(target) != nullptr;
}

QIcon Shell::fileIcon(const QString &path)
{
    if (const WindowsProgram *program = windowsProgram(path))
        return counterpartIcon(*program);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    const QFileInfo target(info.canonicalFilePath());
    if (isDesktopEntry(target)) {
        const QIcon icon = desktopEntryIcon(target.filePath());
        if (!icon.isNull())
            return icon;
    }
    // The icon of what a shortcut points to, not of the shortcut's own name.
    leaveOutIconFoldersWithSpecialFiles();
    return QFileIconProvider().icon(target);
}

bool Shell::open(const QString &path)
{
    if (openHandler())
        return openHandler()(path);
    if (const WindowsProgram *program = windowsProgram(path))
        return openCounterpart(*program, path);

    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qWarning() << "Cannot open a missing path:" << path;
        return false;
    }
    const QFileInfo target(info.canonicalFilePath());
    if (isDesktopEntry(target))
        return launchDesktopEntry(target.filePath());
    if (isProgram(target))
        return QProcess::startDetached(target.filePath(), {}, QString());
    return openWithDefaultApplication(target.filePath());
}

void Shell::setOpenHandler(OpenHandler handler)
{
    openHandler() = std::move(handler);
}
