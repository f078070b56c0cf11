#include "glibsupport.h"

#include "icontheme.h"

#include "desktopentry.h"
#include "folderlisting.h"
#include "safefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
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
        if (QFileInfo(index).isFile()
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
        if (!QFileInfo(index).isFile())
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

// The themes an icon lookup may read: the theme, those it inherits from (as its description
// names them), the fallback theme and "hicolor", each once.
QStringList themeChain(const QString &theme, const QString &fallbackTheme, const QStringList &folders)
{
    QStringList chain{theme, fallbackTheme, QStringLiteral("hicolor")};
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

// Folders that hold a file a lookup could block on, each reported once a run.
void reportLeftOut(const QString &folder, const QString &special)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker lock(&mutex);
    if (!reported.contains(special)) {
        reported.insert(special);
        qWarning().noquote() << "Icons in" << folder << "are not used:" << special << "is not a regular file";
    }
}

// The setup that Qt's own lookups last took from prepared(); GUI thread.
std::optional<IconTheme::Setup> &setupInUse()
{
    static std::optional<IconTheme::Setup> setup;
    return setup;
}

// Qt's lookups open whatever file an icon theme offers under a name, and opening a FIFO or a
// device blocks for good; so they run with a prepared setup, prepared again only when Qt's
// theme or folders changed since.
void prepareQtLookups()
{
    const IconTheme::Setup qt = IconTheme::current();
    if (qt != setupInUse())
        IconTheme::use(IconTheme::prepared(qt));
}

} // namespace

bool IconTheme::isPictureFile(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() && info.size() <= MaxPictureBytes;
}

bool IconTheme::readPictureFile(const QString &file, QByteArray &bytes)
{
    // One byte more than the bound tells a file that grew past it since it was looked at.
    return isPictureFile(file) && SafeFile::readRegular(file, bytes, MaxPictureBytes + 1)
        && bytes.size() <= MaxPictureBytes;
}

IconTheme::Setup IconTheme::current()
{
    return {QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths(), QIcon::fallbackSearchPaths()};
}

IconTheme::Setup IconTheme::prepared(const Setup &qt)
{
    // Without a desktop environment Qt looks nowhere: the standard icon folders and the plain
    // "pixmaps" folders are added, and where Qt reports no theme, or the fallback theme itself
    // (as under a bare window manager), the system's default theme is used.
    Setup setup = qt;
    const QString homeIcons = QDir::homePath() + QStringLiteral("/.icons");
    if (!setup.themePaths.contains(homeIcons))
        setup.themePaths.prepend(homeIcons);
    for (const QString &dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = dataFolder + QStringLiteral("/icons");
        const QString pixmaps = dataFolder + QStringLiteral("/pixmaps");
        if (!setup.themePaths.contains(icons))
            setup.themePaths.append(icons);
        if (!setup.plainPaths.contains(pixmaps))
            setup.plainPaths.append(pixmaps);
    }
    if (setup.fallbackTheme.isEmpty())
        setup.fallbackTheme = QStringLiteral("hicolor");
    if (setup.theme.isEmpty() || setup.theme == QLatin1String("hicolor"))
        setup.theme = systemIconTheme(setup.themePaths);

    // A folder that holds a FIFO or a device anywhere in the themes in use is left out.
    // Far deeper than any theme's icon folders go; it also bounds the folders held open.
    constexpr int kThemeDepth = 16;
    const QStringList themes = themeChain(setup.theme, setup.fallbackTheme, setup.themePaths);
    const auto leftOut = [](const QString &folder, const QString &special) {
        if (special.isEmpty())
            return false;
        reportLeftOut(folder, special);
        return true;
    };
    setup.themePaths.removeIf([&](const QString &folder) {
        for (const QString &name : themes) {
            if (leftOut(folder, specialFileIn(folder + QLatin1Char('/') + name, kThemeDepth)))
                return true;
        }
        return false;
    });
    setup.plainPaths.removeIf([&](const QString &folder) { return leftOut(folder, specialFileIn(folder, 0)); });
    return setup;
}

void IconTheme::use(const Setup &prepared)
{
    if (QIcon::themeSearchPaths() != prepared.themePaths)
        QIcon::setThemeSearchPaths(prepared.themePaths);
    if (QIcon::fallbackSearchPaths() != prepared.plainPaths)
        QIcon::setFallbackSearchPaths(prepared.plainPaths);
    if (QIcon::fallbackThemeName() != prepared.fallbackTheme)
        QIcon::setFallbackThemeName(prepared.fallbackTheme);
    if (QIcon::themeName() != prepared.theme)
        QIcon::setThemeName(prepared.theme);
    setupInUse() = current();
}

IconTheme::Source IconTheme::sourceOfDesktopEntry(const QString &entryPath)
{
    Source source;
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath);
    if (!entry || entry->icon.isEmpty())
        return source;
    // As GIO makes an application's icon: a path names the file; anything else is a theme
    // name, where a common mistake, the file's suffix, is dropped.
    const QByteArray icon = entry->icon.toUtf8();
    if (g_path_is_absolute(icon.constData())) {
        const GObjectPtr<GFile> file(g_file_new_for_path(icon.constData()));
        char *path = g_file_get_path(file.get());
        source.file = QFile::decodeName(path);
        g_free(path);
        return source;
    }
    QByteArray name = icon;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = dot < 0 ? QByteArray() : name.mid(dot);
    if (suffix == ".png" || suffix == ".xpm" || suffix == ".svg")
        name.truncate(dot);
    const GObjectPtr<GThemedIcon> themed(G_THEMED_ICON(g_themed_icon_new(name.constData())));
    for (const char *const *each = g_themed_icon_get_names(themed.get()); each && *each; ++each)
        source.names.append(QString::fromUtf8(*each));
    return source;
}

QIcon IconTheme::of(const Source &source)
{
    // Qt reads the file at once, whole where it is a vector picture.
    if (!source.file.isEmpty() && isPictureFile(source.file))
        return QIcon(source.file);
    if (source.file.isEmpty() && !source.names.isEmpty()) {
        prepareQtLookups();
        for (const QString &name : source.names) {
            const QIcon themed = QIcon::fromTheme(name);
            if (!themed.isNull())
                return themed;
        }
    }
    return source.fileType.isEmpty() ? QIcon() : ofFile(QFileInfo(source.fileType));
}

QIcon IconTheme::ofFile(const QFileInfo &file)
{
    prepareQtLookups();
    return QFileIconProvider().icon(file);
}

// ---------------------------------------------------------------------------------------------
// Lookup

IconTheme::Lookup::Lookup(Setup setup) : m_setup(std::move(setup)) {}

const IconTheme::Lookup::Theme &IconTheme::Lookup::theme(const QString &name)
{
    const auto found = m_themes.constFind(name);
    if (found != m_themes.cend())
        return *found;
    Theme theme;
    QString description;
    for (const QString &path : std::as_const(m_setup.themePaths)) {
        const QString root = path + QLatin1Char('/') + name;
        if (!QFileInfo(root).isDir())
            continue;
        theme.roots.append(root);
        if (description.isEmpty() && QFileInfo(root + QStringLiteral("/index.theme")).isFile())
            description = root + QStringLiteral("/index.theme");
    }
    if (!description.isEmpty()) {
        const QSettings settings(description, QSettings::IniFormat);
        const QStringList paths = settings.value(QStringLiteral("Icon Theme/Directories")).toStringList()
            + settings.value(QStringLiteral("Icon Theme/ScaledDirectories")).toStringList();
        for (const QString &path : paths) {
            Folder folder;
            folder.path = path;
            folder.size = settings.value(path + QStringLiteral("/Size")).toInt();
            folder.scale = settings.value(path + QStringLiteral("/Scale"), 1).toInt();
            folder.minSize = settings.value(path + QStringLiteral("/MinSize"), folder.size).toInt();
            folder.maxSize = settings.value(path + QStringLiteral("/MaxSize"), folder.size).toInt();
            folder.threshold = settings.value(path + QStringLiteral("/Threshold"), 2).toInt();
            const QString type = settings.value(path + QStringLiteral("/Type")).toString();
            folder.type = type == QLatin1String("Fixed")      ? Folder::Type::Fixed
                : type == QLatin1String("Scalable")           ? Folder::Type::Scalable
                                                              : Folder::Type::Threshold;
            if (folder.size > 0)
                theme.folders.append(folder);
        }
        for (const QString &parent : settings.value(QStringLiteral("Icon Theme/Inherits")).toStringList()) {
            if (!parent.trimmed().isEmpty())
                theme.parents.append(parent.trimmed());
        }
    }
    // As Qt's lookup: a theme that names no parent falls back on the fallback theme, and every
    // theme on "hicolor".
    if (theme.parents.isEmpty() && !m_setup.fallbackTheme.isEmpty())
        theme.parents.append(m_setup.fallbackTheme);
    if (!theme.parents.contains(QLatin1String("hicolor")))
        theme.parents.append(QStringLiteral("hicolor"));
    return *m_themes.insert(name, theme);
}

bool IconTheme::Lookup::holds(const QString &folder, const QString &fileName)
{
    auto listing = m_listings.constFind(folder);
    if (listing == m_listings.cend()) {
        QSet<QString> files;
        for (const FolderListing::Entry &entry : FolderListing::read(folder, FolderListing::FollowLinks)) {
            if (entry.leadsToFile)
                files.insert(entry.name);
        }
        listing = m_listings.insert(folder, files);
    }
    return listing->contains(fileName);
}

QList<IconTheme::Lookup::Candidate> IconTheme::Lookup::candidates(const QString &themeName, const QString &iconName,
                                                                 QStringList &visited)
{
    if (visited.contains(themeName))
        return {};
    visited.append(themeName);
    const Theme &found = theme(themeName);
    // A PNG file before an SVG one, as Qt orders them; an SVG file only where no PNG is.
    QList<Candidate> candidates;
    const QString png = iconName + QStringLiteral(".png");
    const QString svg = iconName + QStringLiteral(".svg");
    for (const Folder &folder : found.folders) {
        for (const QString &root : found.roots) {
            const QString path = root + QLatin1Char('/') + folder.path;
            if (holds(path, png))
                candidates.prepend({path + QLatin1Char('/') + png, folder});
            else if (holds(path, svg))
                candidates.append({path + QLatin1Char('/') + svg, folder});
        }
    }
    for (qsizetype i = 0; candidates.isEmpty() && i < found.parents.size(); ++i)
        candidates = this->candidates(found.parents.at(i), iconName, visited);
    return candidates;
}

QString IconTheme::Lookup::inTheme(const QString &themeName, const QString &iconName, int size, int scale)
{
    QStringList visited;
    const QList<Candidate> found = candidates(themeName, iconName, visited);
    if (found.isEmpty()) {
        const qsizetype dash = iconName.lastIndexOf(QLatin1Char('-'));
        return dash > 0 ? inTheme(themeName, iconName.left(dash), size, scale) : QString();
    }
    // A folder made for the size and scale, else the one closest to the device pixels asked for
    // (the icon theme standard's rules).
    const auto matches = [&](const Folder &folder) {
        if (folder.scale != scale)
            return false;
        switch (folder.type) {
        case Folder::Type::Fixed:
            return folder.size == size;
        case Folder::Type::Scalable:
            return folder.minSize <= size && size <= folder.maxSize;
        case Folder::Type::Threshold:
            return folder.size - folder.threshold <= size && size <= folder.size + folder.threshold;
        }
        return false;
    };
    const auto distance = [&](const Folder &folder) {
        const int pixels = size * scale;
        if (folder.type == Folder::Type::Fixed)
            return qAbs(folder.size * folder.scale - pixels);
        const int low = folder.type == Folder::Type::Threshold ? folder.size - folder.threshold : folder.minSize;
        const int high = folder.type == Folder::Type::Threshold ? folder.size + folder.threshold : folder.maxSize;
        if (pixels < low * folder.scale)
            return folder.minSize * folder.scale - pixels;
        if (pixels > high * folder.scale)
            return pixels - folder.maxSize * folder.scale;
        return 0;
    };
    for (const Candidate &candidate : found) {
        if (matches(candidate.folder))
            return candidate.file;
    }
    const Candidate *closest = &found.first();
    for (const Candidate &candidate : found) {
        if (distance(candidate.folder) < distance(closest->folder))
            closest = &candidate;
    }
    return closest->file;
}

QString IconTheme::Lookup::plain(const QString &iconName)
{
    for (const QString &folder : std::as_const(m_setup.plainPaths)) {
        for (const char *suffix : {".png", ".xpm", ".svg"}) {
            if (holds(folder, iconName + QLatin1String(suffix)))
                return folder + QLatin1Char('/') + iconName + QLatin1String(suffix);
        }
    }
    return {};
}

QString IconTheme::Lookup::file(const QStringList &names, int size, int scale)
{
    for (const QString &name : names) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            continue;
        QString found = inTheme(m_setup.theme, name, size, scale);
        if (found.isEmpty() && m_setup.fallbackTheme != m_setup.theme)
            found = inTheme(m_setup.fallbackTheme, name, size, scale);
        if (found.isEmpty())
            found = plain(name);
        // A file too large for an icon is none; only the one chosen is looked at, not every
        // file the folders list.
        if (!found.isEmpty() && isPictureFile(found))
            return found;
    }
    return {};
}
