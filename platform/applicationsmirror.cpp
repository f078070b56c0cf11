#include "applicationsmirror.h"

#include "folderlisting.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

const QString ShortcutSuffix = QStringLiteral(".lnk");

// The main categories of the freedesktop.org menu standard, with the folder each is named as
// in desktop menus.
const struct
{
    const char *category;
    const char *folder;
} CategoryFolders[] = {
    {"AudioVideo", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Audio", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Video", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Development", QT_TRANSLATE_NOOP("ApplicationsMirror", "Programming")},
    {"Education", QT_TRANSLATE_NOOP("ApplicationsMirror", "Education")},
    {"Game", QT_TRANSLATE_NOOP("ApplicationsMirror", "Games")},
    {"Graphics", QT_TRANSLATE_NOOP("ApplicationsMirror", "Graphics")},
    {"Network", QT_TRANSLATE_NOOP("ApplicationsMirror", "Internet")},
    {"Office", QT_TRANSLATE_NOOP("ApplicationsMirror", "Office")},
    {"Science", QT_TRANSLATE_NOOP("ApplicationsMirror", "Science")},
    {"Settings", QT_TRANSLATE_NOOP("ApplicationsMirror", "Settings")},
    {"System", QT_TRANSLATE_NOOP("ApplicationsMirror", "System")},
    {"Utility", QT_TRANSLATE_NOOP("ApplicationsMirror", "Accessories")},
};

// The folder of a main category, named as desktop menus show it; "Other" for none.
QString categoryFolder(const QString &category)
{
    for (const auto &entry : CategoryFolders) {
        if (category == QLatin1String(entry.category))
            return QCoreApplication::translate("ApplicationsMirror", entry.folder);
    }
    return QCoreApplication::translate("ApplicationsMirror", "Other");
}

// The folder of an entry's categories: that of the first main category it lists.
QString categoriesFolder(const QStringList &listed)
{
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
    // The longest start of the name that fits, counted in one pass (a name may be megabytes
    // long), and never cut between the two halves of a character.
    const qsizetype room = 255 - ShortcutSuffix.size();
    qsizetype bytes = 0;
    qsizetype fits = 0;
    while (fits < name.size()) {
        const char16_t c = name.at(fits).unicode();
        const bool pair = QChar::isHighSurrogate(c) && fits + 1 < name.size() && name.at(fits + 1).isLowSurrogate();
        // Its bytes in UTF-8; a lone half takes those of the replacement character at most.
        bytes += pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes > room)
            break;
        fits += pair ? 2 : 1;
    }
    name.truncate(fits);
    return name + ShortcutSuffix;
}

// The links the mirror should hold: relative link path -> desktop entry file, as the system names it.
QHash<QString, QByteArray> wantedShortcuts(const std::vector<InstalledApplication> &installed)
{
    // By desktop id, so the same entry wins a clash of names on every start.
    std::vector<const InstalledApplication *> apps;
    apps.reserve(installed.size());
    for (const InstalledApplication &app : installed)
        apps.push_back(&app);
    std::sort(apps.begin(), apps.end(),
              [](const InstalledApplication *a, const InstalledApplication *b) { return a->id < b->id; });

    QHash<QString, QByteArray> wanted;
    for (const InstalledApplication *app : apps) {
        const QString name = app->name.isEmpty() ? QFileInfo(QFile::decodeName(app->entryFile)).completeBaseName() : app->name;
        const QString relative = categoriesFolder(app->categories) + QLatin1Char('/') + shortcutFileName(name);
        if (!wanted.contains(relative))
            wanted.insert(relative, app->entryFile);
    }
    return wanted;
}

// What a link holds, as the system has it; empty for no link.
QByteArray linkTarget(const QString &link)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    return size < 0 || size == target.size() ? QByteArray() : target.left(size);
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
bool syncShortcuts(const QString &root, const QHash<QString, QByteArray> &wanted, bool &changed,
                   const std::atomic_bool &cancelled)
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
            if (wantedTarget != wanted.cend() && linkTarget(entry.filePath()) == *wantedTarget) {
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
        if (cancelled)
            return false;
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
        // Made with the entry's path as the system has it: one that is not UTF-8 would not
        // survive a round through text.
        if (::symlink(it->constData(), QFile::encodeName(linkPath).constData()) != 0) {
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

// The installed applications as the mirror is made from them: their stamp, and the language of
// the category folders.
QByteArray applicationsStamp(const InstalledApplications &installed)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(installed.stamp());
    hash.addData((categoryFolder(QStringLiteral("Utility")) + QLatin1Char('/') + categoryFolder(QString())).toUtf8());
    return hash.result().toHex();
}

// What the mirror holds: every entry below it by name and kind (link, folder or file), as the
// folder listings tell without a look at each entry. A mirror changed by hand (a link gone or
// added, a folder become a link) no longer matches its stamp, so the next start brings it back
// in line.
QByteArray mirrorListing(const QString &root, const QString &stampFile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FolderListing::addToHash(hash, root, FolderListing::Kind, QFileInfo(stampFile).fileName());
    return hash.result().toHex();
}

// The stamp the mirror was last made from; empty when there is none that can be read safely.
QByteArray mirrorStamp(const QString &file)
{
    QByteArray stamp;
    return SafeFile::readRegular(file, stamp, 256) ? stamp : QByteArray();
}


} // namespace

QString ApplicationsMirror::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/Kavrik/Start Menu/Programs");
}

bool ApplicationsMirror::update(InstalledApplications &installed, const std::atomic_bool &cancelled)
{
    const QString root = folder();
    if (root.isEmpty())
        return false;
    const QString startMenu = QFileInfo(root).path();
    if (!QDir().mkpath(QFileInfo(startMenu).path()) || !makeMirrorFolder(startMenu) || !makeMirrorFolder(root))
        return false;
    // Reading every desktop entry is what costs most with many applications: it is done only
    // when the entries changed since the mirror was made.
    const QString stampFile = root + QStringLiteral("/.applications-stamp");
    const QByteArray applications = applicationsStamp(installed);
    const QByteArray listing = mirrorListing(root, stampFile);
    if (mirrorStamp(stampFile) == applications + ' ' + listing || cancelled)
        return false;
    const std::vector<InstalledApplication> &apps = installed.applications();
    // A reading that was stopped gave only a part: no link is swept out for what it missed.
    if (cancelled)
        return false;
    bool changed = false;
    if (syncShortcuts(root, wantedShortcuts(apps), changed, cancelled))
        SafeFile::write(stampFile, applications + ' ' + (changed ? mirrorListing(root, stampFile) : listing),
                        SafeFile::Durability::Derived);
    return changed;
}
