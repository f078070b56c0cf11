#include "appindex.h"

#include "appentry.h"
#include "folderlisting.h"
#include "iconcache.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString ShortcutSuffix = QStringLiteral(".lnk");

// Shortcuts are named "*.lnk" in any case, whatever they lead to.
bool isShortcutName(const QString &name)
{
    return name.endsWith(ShortcutSuffix, Qt::CaseInsensitive);
}

struct BuiltinApp
{
    const char *name;
    const char *path;
    const char *description;
    const char *iconSuffix; // appended to SystemRoot; null: the icon of the path itself
};

// The Windows programs keep their names: pins and habits carry over between platforms.
const BuiltinApp BuiltinApps[] = {
    {QT_TRANSLATE_NOOP("AppLauncher", "Notepad"), "notepad",
     QT_TRANSLATE_NOOP("AppLauncher", "Windows Notepad"), "\\System32\\notepad.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "Calculator"), "calc",
     QT_TRANSLATE_NOOP("AppLauncher", "Windows Calculator"), "\\System32\\calc.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "Paint"), "mspaint",
     QT_TRANSLATE_NOOP("AppLauncher", "Windows Paint"), "\\System32\\mspaint.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "Command Prompt"), "cmd",
     QT_TRANSLATE_NOOP("AppLauncher", "CMD Command Line"), "\\System32\\cmd.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "File Explorer"), "explorer",
     QT_TRANSLATE_NOOP("AppLauncher", "File Explorer"), "\\explorer.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "Task Manager"), "taskmgr",
     QT_TRANSLATE_NOOP("AppLauncher", "Windows Task Manager"), "\\System32\\taskmgr.exe"},
    {QT_TRANSLATE_NOOP("AppLauncher", "Settings"), "ms-settings:",
     QT_TRANSLATE_NOOP("AppLauncher", "Windows Settings"), nullptr},
    {QT_TRANSLATE_NOOP("AppLauncher", "Browser"), "https://www.bing.com",
     QT_TRANSLATE_NOOP("AppLauncher", "Open Bing Search"), nullptr},
};

// Whether the desktop has what a built-in entry starts: a Windows program needs a counterpart,
// a web address a web browser; neither is known before the installed applications were read
// once.
bool offered(const QString &target, const std::optional<Counterparts::Choices> &counterparts)
{
    const QString needed = Counterparts::counterpartOf(target);
    if (needed.isEmpty())
        return true;
    return counterparts && counterparts->value(needed).kind != Counterparts::Choice::Kind::None;
}

// The first occurrence of a non-empty needle at or after from, or -1. It looks for the first
// character with Qt's vectorised character search and compares the rest only there, which is
// much faster on a long text than a general substring search.
qsizetype findText(QStringView text, QStringView needle, qsizetype from)
{
    const QChar first = needle.front();
    const QStringView rest = needle.mid(1);
    const qsizetype last = text.size() - needle.size();
    while (from <= last) {
        from = text.indexOf(first, from);
        if (from < 0 || from > last)
            return -1;
        if (text.mid(from + 1, rest.size()) == rest)
            return from;
        ++from;
    }
    return -1;
}

} // namespace

AppIndex::Texts AppIndex::translatedTexts()
{
    Texts texts;
    for (const BuiltinApp &app : BuiltinApps) {
        texts.names.append(QCoreApplication::translate("AppLauncher", app.name));
        texts.descriptions.append(QCoreApplication::translate("AppLauncher", app.description));
    }
    texts.startMenu = QCoreApplication::translate("AppLauncher", "Start Menu");
    return texts;
}

AppIndex AppIndex::build(const Sources &sources)
{
    // An icon made in the cache (IconCache::isMade) counts without being read; one that does
    // not decode is made again once its row is shown. The cache folder is listed once
    // rather than asked about each name.
    QSet<QString> cachedIcons;
    for (const FolderListing::Entry &entry : FolderListing::read(sources.iconFolder))
        cachedIcons.insert(entry.name);

    AppIndex index;
    index.addBuiltinApps(sources, cachedIcons);
    index.scanStartMenu(sources, cachedIcons);
    // Kept as long as the index: without the room left for growth.
    index.m_rows.squeeze();
    index.m_searchText.squeeze();
    index.m_searchStarts.squeeze();
    index.m_descriptionOf.squeeze();
    index.m_missingIcons.squeeze();
    return index;
}

void AppIndex::addBuiltinApps(const Sources &sources, const QSet<QString> &cachedIcons)
{
    const QString systemRoot = qEnvironmentVariable("SystemRoot");
    for (qsizetype i = 0; i < qsizetype(std::size(BuiltinApps)); ++i) {
        const BuiltinApp &app = BuiltinApps[i];
        const QString path = QString::fromLatin1(app.path);
        if (!offered(path, sources.counterparts))
            continue;
        const QString iconSource = app.iconSuffix ? systemRoot + QLatin1String(app.iconSuffix) : path;
        append(sources.texts.names.at(i), path, sources.texts.descriptions.at(i), iconSource, sources, cachedIcons);
    }
}

void AppIndex::scanStartMenu(const Sources &sources, const QSet<QString> &cachedIcons)
{
    QStringList folders;
    if (!sources.userFolder.isEmpty())
        folders.append(sources.userFolder);
    if (!sources.allUsersFolder.isEmpty() && !folders.contains(sources.allUsersFolder, Qt::CaseSensitive))
        folders.append(sources.allUsersFolder);

    // The first shortcut of a name wins: per-user before all-users, a folder's own shortcuts
    // before its sub-folders', sub-folders in name order.
    QSet<QString> seen;
    const QString &startMenu = sources.texts.startMenu;
    for (const QString &folder : std::as_const(folders)) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // The mirror's links lead to the desktop entries as they stood at its last update (one
        // removed since then drops out at the next); anyone else's may lead nowhere, and are
        // followed to see.
        const bool mirror = folder == sources.allUsersFolder;
        scanShortcuts(folder, startMenu, seen, mirror, sources, cachedIcons);
        const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &subFolder : subFolders) {
            // A shortcut that leads to a folder is listed itself, not looked into.
            if (!isShortcutName(subFolder.fileName()))
                scanShortcuts(subFolder.absoluteFilePath(), startMenu + QStringLiteral(" / ") + subFolder.fileName(),
                              seen, mirror, sources, cachedIcons);
        }
    }
}

void AppIndex::scanShortcuts(const QString &folder, const QString &description, QSet<QString> &seen,
                             bool linksLeadToFiles, const Sources &sources, const QSet<QString> &cachedIcons)
{
    // Shortcuts lead to files or folders (the mirror's links lead to desktop entries); hidden
    // ones are not listed.
    const QString absoluteFolder = QDir(folder).absolutePath();
    const QList<FolderListing::Entry> listed = FolderListing::read(
        absoluteFolder, linksLeadToFiles ? FolderListing::Kind : FolderListing::FollowLinks);
    // In name order without regard to case, as a folder view lists them.
    std::vector<std::pair<QString, const FolderListing::Entry *>> entries;
    entries.reserve(listed.size());
    for (const FolderListing::Entry &entry : listed)
        entries.emplace_back(entry.name.toLower(), &entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[lowerName, listedEntry] : entries) {
        const FolderListing::Entry &entry = *listedEntry;
        const bool leads = entry.leadsToFile || entry.leadsToFolder
            || (linksLeadToFiles && entry.kind == FolderListing::Entry::Kind::Link);
        if (!leads || entry.name.startsWith(QLatin1Char('.')) || !isShortcutName(entry.name))
            continue;
        const QString name = entry.name.first(entry.name.lastIndexOf(QLatin1Char('.')));
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString path = absoluteFolder + QLatin1Char('/') + entry.name;
        append(name, path, description, path, sources, cachedIcons);
    }
}

void AppIndex::append(const QString &name, const QString &path, const QString &description, const QString &iconSource,
                      const Sources &sources, const QSet<QString> &cachedIcons)
{
    const QString iconName = IconCache::fileName(iconSource);
    const QString iconFile = sources.iconFolder + QLatin1Char('/') + iconName;
    if (!IconCache::isMade(iconName, sources.doubleScale, cachedIcons)) {
        m_missingIcons.append({iconSource, iconFile});
        m_entryOfMissingIcon.insert(iconSource, m_rows.size());
    }
    // One made at the normal scale draws meanwhile, while its double-scale picture is made.
    const AppEntry app(name, path, description, cachedIcons.contains(iconName) ? iconFile : QString());

    m_searchStarts.append(m_searchText.size());
    const QString lowerName = app.name.toLower();
    m_searchText += lowerName;
    m_searchText += QChar(0);
    // A match in a full pinyin that is the lower-cased name (a name without hanzi) is a match
    // in the name.
    if (app.pinyinFull != lowerName) {
        m_searchText += app.pinyinFull;
        m_searchText += QChar(0);
    }
    m_searchText += app.pinyinInitials;
    m_searchText += QChar(0);

    const QString lowerDescription = app.description.toLower();
    qsizetype shared = m_descriptions.lastIndexOf(lowerDescription);
    if (shared < 0) {
        shared = m_descriptions.size();
        m_descriptions.append(lowerDescription);
    }
    m_descriptionOf.append(shared);

    m_rows.append(QVariantMap{
        {QStringLiteral("name"), app.name},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("desc"), app.description},
        {QStringLiteral("icon"), app.iconPath},
    });
}

QString AppIndex::takeIcon(const QString &iconSource, const QString &iconFile)
{
    const auto waiting = m_entryOfMissingIcon.constFind(iconSource);
    if (waiting == m_entryOfMissingIcon.cend())
        return {};
    const qsizetype entry = *waiting;
    m_entryOfMissingIcon.erase(waiting);
    if (m_entryOfMissingIcon.isEmpty())
        m_entryOfMissingIcon.squeeze();
    QVariantMap row = m_rows.at(entry).toMap();
    row.insert(QStringLiteral("icon"), iconFile);
    m_rows[entry] = row;
    return row.value(QStringLiteral("path")).toString();
}

QVariantList AppIndex::search(const QString &query) const
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return m_rows;
    // No text holds a NUL, so no entry can match a needle with one; every other match lies
    // within a single text.
    if (needle.contains(QChar(0)))
        return {};

    std::vector<bool> hit(m_rows.size());
    qsizetype from = 0;
    while ((from = findText(m_searchText, needle, from)) >= 0) {
        const auto next = std::upper_bound(m_searchStarts.cbegin(), m_searchStarts.cend(), from);
        hit[next - m_searchStarts.cbegin() - 1] = true;
        if (next == m_searchStarts.cend())
            break;
        from = *next; // one hit per entry is enough: go on with the next one
    }
    std::vector<bool> descriptionHit(m_descriptions.size());
    for (qsizetype i = 0; i < m_descriptions.size(); ++i)
        descriptionHit[i] = m_descriptions.at(i).contains(needle);

    QVariantList rows;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (hit[i] || descriptionHit[m_descriptionOf.at(i)])
            rows.append(m_rows.at(i));
    }
    return rows;
}
