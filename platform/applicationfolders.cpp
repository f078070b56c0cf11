#include "applicationfolders.h"

#include "folderlisting.h"

#include <QDebug>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

using FolderKey = std::pair<dev_t, ino_t>;

const QByteArray DesktopSuffix = QByteArrayLiteral(".desktop");

// The folder a path leads to, links followed; false when it leads to none.
bool folderKey(const QByteArray &path, FolderKey &key)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    key = {status.st_dev, status.st_ino};
    return true;
}

// The names in a folder, in byte order, without "." and "..", each with the kind its listing
// tells (DT_UNKNOWN where the file system tells none).
std::vector<std::pair<QByteArray, unsigned char>> namesIn(const QByteArray &folder)
{
    std::vector<std::pair<QByteArray, unsigned char>> names;
    FolderListing::forEachName(folder, [&](int, const char *name, unsigned char type) { names.emplace_back(name, type); });
    std::sort(names.begin(), names.end());
    return names;
}

// One walk below one applications folder. Each folder is read once: a folder reached again
// through another link is left alone, and one that lies on the way down to it (a loop) is
// noted as well.
class Walk
{
public:
    // Called for every name that ends in ".desktop", with its desktop id and its path.
    using OnEntry = std::function<void(const QByteArray &id, const QByteArray &path)>;

    Walk(const std::atomic_bool &stop, OnEntry onEntry) : m_stop(stop), m_onEntry(std::move(onEntry)) {}

    void walk(const QByteArray &top, const FolderKey &key) { folder(top, QByteArray(), key); }

    // The first link found that leads back into a folder on its own way down; empty for none.
    const QByteArray &loop() const { return m_loop; }

private:
    void folder(const QByteArray &path, const QByteArray &prefix, const FolderKey &key)
    {
        m_read.insert(key);
        m_onTheWay.insert(key);
        for (const auto &[name, type] : namesIn(path)) {
            if (m_stop)
                break;
            const QByteArray entryPath = path + '/' + name;
            // As desktops have it, a name ending in ".desktop" is an entry, whatever it is.
            if (name.endsWith(DesktopSuffix)) {
                if (m_onEntry)
                    m_onEntry(prefix + name, entryPath);
                continue;
            }
            FolderKey subFolder;
            if ((type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) || !folderKey(entryPath, subFolder))
                continue;
            if (m_onTheWay.count(subFolder)) {
                if (m_loop.isEmpty())
                    m_loop = entryPath;
                continue;
            }
            if (!m_read.count(subFolder))
                folder(entryPath, prefix + name + '-', subFolder);
        }
        m_onTheWay.erase(key);
    }

    const std::atomic_bool &m_stop;
    OnEntry m_onEntry;
    std::set<FolderKey> m_read;
    std::set<FolderKey> m_onTheWay;
    QByteArray m_loop;
};

// Walks every applications folder once, in order; a folder named twice is walked the first
// time. Each walk gets a fresh record of the folders read, so that every applications folder
// gives the ids of its own entries, as it does for desktops, even where another one links to it.
// Returns the first loop found.
QByteArray walkAll(const std::atomic_bool &stop, const Walk::OnEntry &onEntry)
{
    QByteArray loop;
    std::set<FolderKey> tops;
    for (const QString &folder : ApplicationFolders::list()) {
        const QByteArray top = QFile::encodeName(folder);
        FolderKey key;
        if (stop || !folderKey(top, key) || !tops.insert(key).second)
            continue;
        Walk walk(stop, onEntry);
        walk.walk(top, key);
        if (loop.isEmpty())
            loop = walk.loop();
    }
    return loop;
}

} // namespace

QStringList ApplicationFolders::list()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::vector<ApplicationFolders::Entry> ApplicationFolders::entries(const std::atomic_bool &stop)
{
    std::vector<Entry> entries;
    QSet<QByteArray> ids;
    walkAll(stop, [&](const QByteArray &id, const QByteArray &path) {
        if (!ids.contains(id)) {
            ids.insert(id);
            entries.push_back({id, QFile::decodeName(path)});
        }
    });
    return entries;
}

bool ApplicationFolders::gioMayReadThem()
{
    const std::atomic_bool never = false;
    const QString loop = QFile::decodeName(walkAll(never, nullptr));
    if (loop.isEmpty())
        return true;
    qWarning().noquote() << "The link" << loop
                         << "leads back into a folder of desktop entries that holds it: no application is looked up"
                            " through GIO while it is there";
    return false;
}
