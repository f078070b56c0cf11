/*
 * Sends the typed text to a file index and turns its answer into result rows, each carrying an
 * action that execute() later carries out. Each query() sets the search text, the limit and the
 * request flags before calling query() on the index, then reads the results by position. It calls
 * reset() on every way out once the settings are made, so one index object can be reused across
 * queries. Icons come from a folder of cached files whose location is read once, at construction.
 */
#include "fileplugin.h"

#include "iconcache.h"
#include "locateindex.h"
#include "shell.h"

#include <QFileInfo>

namespace {

constexpr quint32 MaxResults = 50;

} // namespace

// The default constructor delegates to the other one with a LocateIndex; that other constructor
// accepts any FileIndex.
FilePlugin::FilePlugin(QObject *parent) : FilePlugin(std::make_unique<LocateIndex>(), parent) {}

FilePlugin::FilePlugin(std::unique_ptr<FileIndex> index, QObject *parent)
    : IPlugin(parent), m_iconDir(IconCache::folder()), m_index(std::move(index))
{
}

FilePlugin::~FilePlugin() = default;

QString FilePlugin::command() const
{
    return QStringLiteral("file");
}

QString FilePlugin::description() const
{
    return tr("File search (plocate)");
}

QVariantList FilePlugin::query(const QString &args)
{
    // Message rows carry an action of type "none", which execute() turns down because only
    // "openFile" is accepted.
    const auto messageRow = [this](const QString &title, const QString &subtitle) {
        return QVariantMap{
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), QString()},
            {QStringLiteral("action"),
             QVariantMap{{QStringLiteral("type"), QStringLiteral("none")}, {QStringLiteral("plugin"), command()}}},
        };
    };

    if (args.trimmed().isEmpty())
        return {messageRow(tr("Enter a filename to search"), tr("Powered by plocate for fast search"))};

    m_index->setSearch(args);
    m_index->setMax(MaxResults);
    m_index->setRequestFlags(FileIndex::RequestFullPathAndFileName);
    if (!m_index->query()) {
        const quint32 code = m_index->lastError();
        // Only NotAvailable gets advice on what to install; any other code is shown as a plain
        // number.
        const QVariantMap failed = code == FileIndex::NotAvailable
            ? messageRow(tr("File index is not available"),
                         tr("Please install plocate and build its database with updatedb before using file search"))
            : messageRow(tr("Search failed"), tr("Error code: ") + QString::number(code));
        m_index->reset();
        return {failed};
    }

    const quint32 count = m_index->numResults();
    if (count == 0) {
        m_index->reset();
        return {messageRow(tr("No files found"), args)};
    }

    QVariantList rows;
    QString path;
    for (quint32 i = 0; i < count; ++i) {
        // A result whose path cannot be read is skipped, so fewer rows than count may come back.
        if (!m_index->resultFullPathName(i, &path))
            continue;
        const QFileInfo info(path);
        rows.append(QVariantMap{
            {QStringLiteral("title"), info.fileName()},
            {QStringLiteral("subtitle"), info.absolutePath()},
            {QStringLiteral("icon"), iconPathForFile(path)},
            {QStringLiteral("action"),
             QVariantMap{{QStringLiteral("type"), QStringLiteral("openFile")},
                         {QStringLiteral("data"), path},
                         {QStringLiteral("plugin"), command()}}},
        });
    }
    m_index->reset();
    return rows;
}

bool FilePlugin::execute(const QVariantMap &action)
{
    const QString data = action.value(QStringLiteral("data")).toString();
    // Empty data and any type other than "openFile" both return false before the shell is called.
    if (data.isEmpty() || action.value(QStringLiteral("type")).toString() != QLatin1String("openFile"))
        return false;
    return Shell::openFile(data);
}

QString FilePlugin::iconPathForFile(const QString &path)
{
    // The cached icon file sits under the folder read at construction, named by
    // IconCache::fileName(path).
    return IconCache::iconFile(path, m_iconDir + QLatin1Char('/') + IconCache::fileName(path));
}
