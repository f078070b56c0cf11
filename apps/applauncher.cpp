#include "applauncher.h"

#include "folderlisting.h"
#include "iconcache.h"
#include "safefile.h"
#include "shell.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString PinsFileName = QStringLiteral("pins.json");
const QString ShortcutSuffix = QStringLiteral(".lnk");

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

QVariantMap rowOf(const AppEntry &app)
{
    return {
        {QStringLiteral("name"), app.name},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("desc"), app.description},
        {QStringLiteral("icon"), app.iconPath},
    };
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

bool isAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

} // namespace

AppLauncher::AppLauncher(QObject *parent)
    : QObject(parent),
      m_pinsFile(pinsFilePath())
{
    m_iconCacheDir = IconCache::folder();
    QDir().mkpath(m_iconCacheDir);
    buildIndex();

    // Default pins only on a first run. A file that is there but does not load is kept
    // aside instead, so the user's pins are never overwritten unseen.
    moveLegacyPinsFile();
    const QString &pinsFile = m_pinsFile.path();
    const bool hadPinsFile = QFileInfo::exists(pinsFile) || QFileInfo(pinsFile).isSymLink();
    if (!loadPins()) {
        if (hadPinsFile) {
            m_pinsFile.keepAside();
        } else {
            pinApp(QStringLiteral("calc"), tr("Calculator"), QString());
            pinApp(QStringLiteral("taskmgr"), tr("Task Manager"), QString());
        }
    }
}

AppLauncher::~AppLauncher()
{
    if (m_mirrorUpdate)
        m_mirrorUpdate->wait();
}

// ---------------------------------------------------------------------------------------------
// The index

void AppLauncher::buildIndex()
{
    for (const FolderListing::Entry &entry : FolderListing::read(m_iconCacheDir))
        m_cachedIconNames.insert(entry.name);
    addBuiltinApps();
    scanStartMenu();
    // Only the build asks which icons are cached; thousands of names need not stay.
    m_cachedIconNames = {};
}

void AppLauncher::updateInstalledApplications()
{
    if (m_mirrorUpdate)
        return;
    // Reading thousands of desktop entries takes a while: it runs beside the window, which
    // goes on answering, and only the new index is built here.
    auto changed = std::make_shared<bool>(false);
    m_mirrorUpdate.reset(QThread::create([changed] { *changed = Shell::updateApplicationsMirror(); }));
    connect(m_mirrorUpdate.get(), &QThread::finished, this, [this, changed] {
        m_mirrorUpdate->wait();
        m_mirrorUpdate.reset();
        if (*changed)
            rebuildIndex();
    });
    m_mirrorUpdate->start(QThread::LowPriority);
}

void AppLauncher::rebuildIndex()
{
    // Between two slices of icon extraction the list of missing icons is never empty; once it
    // is, nothing is scheduled, and icons missing from the new index need a new start.
    const bool extractionScheduled = !m_missingIcons.isEmpty();
    m_apps.clear();
    m_entryByPath.clear();
    m_missingIcons.clear();
    m_searchText.clear();
    m_searchStarts.clear();
    m_rows.clear();
    buildIndex();
    if (m_extractingIcons && !extractionScheduled && !m_missingIcons.isEmpty())
        QTimer::singleShot(0, this, &AppLauncher::extractMissingIcons);
    emit applicationsChanged();
}

void AppLauncher::addBuiltinApps()
{
    const QString systemRoot = qEnvironmentVariable("SystemRoot");
    for (const BuiltinApp &app : BuiltinApps) {
        const QString path = QString::fromLatin1(app.path);
        const QString iconSource = app.iconSuffix ? systemRoot + QLatin1String(app.iconSuffix) : path;
        appendApp(AppEntry(tr(app.name), path, tr(app.description), cachedIconPath(iconSource)), iconSource);
    }
}

void AppLauncher::scanStartMenu()
{
    QStringList folders;
    const QString user = Shell::programsFolder(Shell::ProgramsFolder::User);
    if (!user.isEmpty())
        folders.append(user);
    const QString allUsers = Shell::programsFolder(Shell::ProgramsFolder::AllUsers);
    if (!allUsers.isEmpty() && !folders.contains(allUsers, Qt::CaseSensitive))
        folders.append(allUsers);

    // The first shortcut of a name wins: per-user before all-users, a folder's own shortcuts
    // before its sub-folders', sub-folders in name order.
    QSet<QString> seen;
    const QString startMenu = tr("Start Menu");
    for (const QString &folder : folders) {
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // The mirror's links lead to the desktop entries as they stood at its last update (one
        // removed since then drops out at the next); anyone else's may lead nowhere, and are
        // followed to see.
        const bool mirror = folder == allUsers;
        scanShortcuts(folder, startMenu, seen, mirror);
        const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &subFolder : subFolders)
            scanShortcuts(subFolder.absoluteFilePath(), startMenu + QStringLiteral(" / ") + subFolder.fileName(), seen,
                          mirror);
    }
}

void AppLauncher::scanShortcuts(const QString &folder, const QString &description, QSet<QString> &seen,
                                bool linksLeadToFiles)
{
    // Shortcuts are files (or links to files) named "*.lnk" in any case; hidden ones are not
    // listed.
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
        const bool file = entry.leadsToFile || (linksLeadToFiles && entry.kind == FolderListing::Entry::Kind::Link);
        if (!file || entry.name.startsWith(QLatin1Char('.'))
            || !entry.name.endsWith(ShortcutSuffix, Qt::CaseInsensitive))
            continue;
        const QString name = entry.name.first(entry.name.lastIndexOf(QLatin1Char('.')));
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const QString path = absoluteFolder + QLatin1Char('/') + entry.name;
        appendApp(AppEntry(name, path, description, cachedIconPath(path)), path);
    }
}

void AppLauncher::appendApp(const AppEntry &app, const QString &iconSource)
{
    if (app.iconPath.isEmpty())
        m_missingIcons.append({m_apps.size(), iconSource});
    m_entryByPath.insert(app.path, m_apps.size());
    m_apps.append(app);
    m_searchStarts.append(m_searchText.size());
    for (const QString &text : {app.name.toLower(), app.description.toLower(), app.pinyinFull, app.pinyinInitials}) {
        m_searchText += text;
        m_searchText += QChar(0);
    }
    m_rows.append(rowOf(app));
}

QVariantList AppLauncher::search(const QString &query) const
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return m_rows;
    // No text holds a NUL, so no entry can match a needle with one; every other match lies
    // within a single text.
    if (needle.contains(QChar(0)))
        return {};

    QVariantList rows;
    qsizetype from = 0;
    while ((from = findText(m_searchText, needle, from)) >= 0) {
        const auto next = std::upper_bound(m_searchStarts.cbegin(), m_searchStarts.cend(), from);
        rows.append(m_rows.at(next - m_searchStarts.cbegin() - 1));
        if (next == m_searchStarts.cend())
            break;
        from = *next; // one row per entry: go on with the next one
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Icons

QString AppLauncher::cachedIconPath(const QString &path) const
{
    // A file under the name counts as the icon without being read. The names are those the
    // cache folder held when the index was built, listed once rather than tested one by one.
    const QString name = IconCache::fileName(path);
    return m_cachedIconNames.contains(name) ? m_iconCacheDir + QLatin1Char('/') + name : QString();
}

QString AppLauncher::iconForPath(const QString &path) const
{
    return IconCache::iconFile(path, m_iconCacheDir + QLatin1Char('/') + IconCache::fileName(path),
                               IconCache::Size::Fitted);
}

void AppLauncher::extractMissingIcons()
{
    // Long enough to make several icons, short enough that typing meanwhile is not held up.
    constexpr int SliceMs = 25;
    m_extractingIcons = true;
    QElapsedTimer slice;
    slice.start();
    bool made = false;
    while (!m_missingIcons.isEmpty() && slice.elapsed() < SliceMs) {
        const MissingIcon missing = m_missingIcons.takeFirst();
        const QString icon = iconForPath(missing.source);
        if (icon.isEmpty())
            continue;
        m_apps[missing.entry].iconPath = icon;
        QVariantMap row = m_rows.at(missing.entry).toMap();
        row.insert(QStringLiteral("icon"), icon);
        m_rows[missing.entry] = row;
        made = true;
    }
    if (!m_missingIcons.isEmpty())
        QTimer::singleShot(0, this, &AppLauncher::extractMissingIcons);
    if (made)
        emit iconsChanged();
}

QString AppLauncher::iconPathOf(const QString &path) const
{
    const auto entry = m_entryByPath.constFind(path);
    return entry == m_entryByPath.cend() ? QString() : m_apps.at(*entry).iconPath;
}

// ---------------------------------------------------------------------------------------------
// Launching

bool AppLauncher::launch(const QString &path)
{
    if (path.isEmpty())
        return false;
    qDebug() << "Launching:" << path;
    // The Windows programs of the built-in entries start their counterparts on this desktop.
    if (Shell::isWindowsProgram(path))
        return Shell::open(path);
    if (isAddress(path))
        return Shell::openUrl(QUrl(path));
    if (QFileInfo(path).suffix().toLower() == QLatin1String("lnk"))
        return Shell::open(path);
    // The whole path is the program: it is never split into arguments.
    return QProcess::startDetached(path, {}, QString());
}

// ---------------------------------------------------------------------------------------------
// Pins

bool AppLauncher::pinApp(const QString &path, const QString &name, const QString &iconPath)
{
    if (path.isEmpty() || isPinned(path))
        return false;
    m_pins.append({name, path, iconPath.isEmpty() ? iconForPath(path) : iconPath});
    savePins();
    emit pinsChanged();
    return true;
}

bool AppLauncher::unpinApp(const QString &path)
{
    for (qsizetype i = 0; i < m_pins.size(); ++i) {
        if (m_pins.at(i).path == path) {
            m_pins.removeAt(i);
            savePins();
            emit pinsChanged();
            return true;
        }
    }
    return false;
}

bool AppLauncher::isPinned(const QString &path) const
{
    for (const PinnedApp &pin : m_pins) {
        if (pin.path == path)
            return true;
    }
    return false;
}

QVariantList AppLauncher::pinnedApps() const
{
    QVariantList pins;
    pins.reserve(m_pins.size());
    for (const PinnedApp &pin : m_pins) {
        pins.append(QVariantMap{
            {QStringLiteral("name"), pin.name},
            {QStringLiteral("path"), pin.path},
            {QStringLiteral("icon"), pin.iconPath},
        });
    }
    return pins;
}

int AppLauncher::pinCount() const
{
    return int(m_pins.size());
}

QString AppLauncher::pinsFilePath()
{
    return Shell::dataFolder() + QLatin1Char('/') + PinsFileName;
}

void AppLauncher::moveLegacyPinsFile()
{
    // Earlier versions kept the pins in a folder named after the executable (lower case), apart
    // from the logs and shortcuts. Brought over once; a file already in place is never replaced.
    const QString legacy = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QLatin1Char('/') + PinsFileName;
    const QString current = pinsFilePath();
    if (legacy == current || !QFileInfo(legacy).isFile() || QFileInfo::exists(current)
        || QFileInfo(current).isSymLink())
        return;
    if (QDir().mkpath(QFileInfo(current).absolutePath()) && QFile::rename(legacy, current))
        qInfo().noquote() << "Pinned applications moved from" << legacy << "to" << current;
    else
        qWarning().noquote() << "Cannot move the pinned applications from" << legacy << "to" << current;
}

bool AppLauncher::loadPins()
{
    QByteArray bytes;
    if (!SafeFile::readRegular(m_pinsFile.path(), bytes))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return false;

    // Lenient by design: a wrong member reads as empty text rather than failing. An element
    // that is no pin at all (not an object, or without a path) is left out, and the file is
    // kept aside before the first save that would drop it.
    const QJsonArray pins = document.array();
    for (const QJsonValue &value : pins) {
        const QJsonObject pin = value.toObject();
        const QString path = pin.value(QLatin1String("path")).toString();
        if (path.isEmpty()) {
            m_pinsFile.keepAsideBeforeSaving();
            continue;
        }
        m_pins.append({pin.value(QLatin1String("name")).toString(), path,
                       pin.value(QLatin1String("iconPath")).toString()});
    }
    return true;
}

void AppLauncher::savePins()
{
    if (!m_pinsFile.maySave())
        return;
    QJsonArray pins;
    for (const PinnedApp &pin : m_pins) {
        pins.append(QJsonObject{
            {QStringLiteral("name"), pin.name},
            {QStringLiteral("path"), pin.path},
            {QStringLiteral("iconPath"), pin.iconPath},
        });
    }
    SafeFile::write(m_pinsFile.path(), QJsonDocument(pins).toJson(QJsonDocument::Compact));
}
