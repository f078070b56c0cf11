#include "glibsupport.h"

#include "icontheme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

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

} // namespace

QIcon IconTheme::named(const QString &name)
{
    ensureIconTheme();
    leaveOutIconFoldersWithSpecialFiles();
    return QIcon::fromTheme(name);
}

QIcon IconTheme::ofDesktopEntry(const QString &entryPath)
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

QIcon IconTheme::ofFile(const QFileInfo &file)
{
    leaveOutIconFoldersWithSpecialFiles();
    return QFileIconProvider().icon(file);
}
