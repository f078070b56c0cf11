#include "directoryplugin.h"

#include "iconcache.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>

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

    IconCache::makeFolder();
    const QString iconFolder = IconCache::folder() + QLatin1Char('/');
    const QString folder = tr("Folder");
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    rows.reserve(entries.size() + 1);
    for (const QFileInfo &entry : entries) {
        const bool isFolder = entry.isDir();
        // Stored as the icon gives it, without fitting it to 32x32; a second listing reads
        // nothing of it.
        const QString path = entry.absoluteFilePath();
        const QString icon =
            IconCache::iconFile(path, iconFolder + IconCache::directoryFileName(path), IconCache::Size::AsGiven);
        rows.append(row(entry.fileName(), isFolder ? folder : entry.suffix().toUpper(), icon,
                        {{QStringLiteral("type"), isFolder ? QStringLiteral("navigate") : QStringLiteral("openFile")},
                         {QStringLiteral("data"), path},
                         {QStringLiteral("plugin"), command()}}));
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
