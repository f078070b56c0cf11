#include "directoryplugin.h"

#include "folderlisting.h"
#include "iconcache.h"
#include "shell.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

QVariantMap row(const QString &title, const QString &subtitle, const QString &icon, const QVariantMap &action)
{
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("action"), action},
    };
}

} // namespace

DirectoryPlugin::DirectoryPlugin(QObject *parent) : IPlugin(parent) {}

QString DirectoryPlugin::command() const
{
    return QStringLiteral("cd");
}

QString DirectoryPlugin::description() const
{
    return tr("Directory browser and navigation");
}

QString DirectoryPlugin::resolvePath(const QString &args) const
{
    QString path = args.trimmed();
    if (path.isEmpty())
        return QDir::homePath();
    // Only a leading "~", and nothing inserted after it: "~x" is the home path with x appended.
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);

    const QDir dir(path);
    if (dir.exists())
        return dir.absolutePath();
    const QDir home(QDir::homePath());
    if (home.exists(path))
        return home.absoluteFilePath(path);
    return {};
}

QVariantList DirectoryPlugin::query(const QString &args)
{
    QString path = resolvePath(args);
    if (path.isEmpty())
        path = QDir::homePath();

    const QDir dir(path);
    if (!dir.exists()) {
        const QVariantMap none{{QStringLiteral("type"), QStringLiteral("none")}, {QStringLiteral("plugin"), command()}};
        return {row(tr("Directory does not exist"), args, QString(), none)};
    }

    const QString folderPath = dir.absolutePath();
    QVariantList rows;
    rows.append(row(tr("Open ") + dir.dirName(), folderPath, QString(),
                    {{QStringLiteral("type"), QStringLiteral("openFolder")},
                     {QStringLiteral("data"), folderPath},
                     {QStringLiteral("plugin"), command()}}));

    // One read of the folder, which tells the kind of each entry, and a stat of a link alone:
    // a folder of tens of thousands of entries lists at once. Hidden entries are left out, and
    // whatever is neither a file nor a folder (a FIFO, a device, a broken link).
    struct Entry
    {
        QString name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    for (FolderListing::Entry &listed : FolderListing::read(folderPath, FolderListing::FollowLinks)) {
        if ((listed.leadsToFile || listed.leadsToFolder) && !listed.name.startsWith(QLatin1Char('.')))
            entries.push_back({std::move(listed.name), listed.leadsToFolder});
    }
    // Sub-folders first, each kind by name in code-unit order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.isFolder != b.isFolder ? a.isFolder : a.name < b.name;
    });

    const QString iconFolder = IconCache::folder() + QLatin1Char('/');
    const QString pathStart = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    const QString folder = tr("Folder");
    rows.reserve(qsizetype(entries.size()) + 1);
    for (const Entry &entry : entries) {
        const QString path = pathStart + entry.name;
        const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot < 0 ? QString() : entry.name.mid(dot + 1).toUpper();
        QVariantMap entryRow =
            row(entry.name, entry.isFolder ? folder : suffix, iconFolder + IconCache::directoryFileName(path),
                {{QStringLiteral("type"), entry.isFolder ? QStringLiteral("navigate") : QStringLiteral("openFile")},
                 {QStringLiteral("data"), path},
                 {QStringLiteral("plugin"), command()}});
        // Made once the row is shown, not here: only the icons of the rows seen are made.
        entryRow.insert(QStringLiteral("iconSource"), path);
        rows.append(entryRow);
    }
    return rows;
}

bool DirectoryPlugin::execute(const QVariantMap &action)
{
    const QString type = action.value(QStringLiteral("type")).toString();
    const QString data = action.value(QStringLiteral("data")).toString();
    if (data.isEmpty())
        return false;
    // A sub-folder opens in the file manager like the listed folder; it is not listed here.
    // Only as a folder: the entry may have been swapped for a program since it was listed.
    if (type == QLatin1String("openFolder") || type == QLatin1String("navigate"))
        return Shell::openFolder(data);
    if (type == QLatin1String("openFile"))
        return Shell::openFile(data);
    return false;
}
