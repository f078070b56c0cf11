#include "applicationfolders.h"

#include "folderlisting.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

using FolderKey = std::pair<dev_t, ino_t>;

const QByteArray DesktopSuffix = QByteArrayLiteral(".desktop");

// What GIO's walk costs, in about microseconds as measured on a quiet machine: each folder it
// opens, and each name it looks at there.
constexpr qint64 kFolderCost = 5;
constexpr qint64 kNameCost = 1;
// What GIO may spend on folders it reads again because more than one way leads to them, before
// it is no longer asked: a few tens of milliseconds. A link or two to a folder of entries that
// is read anyway costs far less; only fans of links come near.
constexpr qint64 kRepeatedWalkBudget = 20000;
// Sums of costs stop growing here, far beyond any budget: a fan of links gives numbers of ways
// that no integer holds.
constexpr qint64 kCostCeiling = qint64(1) << 50;

qint64 addCosts(qint64 a, qint64 b)
{
    return std::min(a + b, kCostCeiling);
}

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

// A name in a folder as a user finds it: in the folder itself, not down the way of links that led
// to it.
QByteArray whereItLies(const QByteArray &folder, const QByteArray &name)
{
    char *real = ::realpath(folder.constData(), nullptr);
    const QByteArray path = (real ? QByteArray(real) : folder) + '/' + name;
    std::free(real);
    return path;
}

// The file an entry's name leads to, as far as its listing and status tell: a file edited or
// replaced behind a link changes it too.
void addEntryToHash(QCryptographicHash &hash, const QByteArray &path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 && ::lstat(path.constData(), &status) != 0)
        return;
    const qint64 facts[] = {qint64(status.st_mode), qint64(status.st_dev), qint64(status.st_ino),
                            qint64(status.st_size), qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
}

// The folders below one applications folder, each read once however many ways lead to it.
// GIO's walk takes every way anew; what that costs is told from the ways between the folders
// read here, without taking them.
class FolderTree
{
public:
    struct Folder
    {
        QByteArray path;   // by the first way down to it
        QByteArray prefix; // the desktop ids' prefix on that way ("kde-")
        std::vector<QByteArray> entries; // names that end in ".desktop"
        std::vector<std::pair<QByteArray, std::size_t>> subFolders; // each name with the folder it leads to
        qint64 names = 0;                // what its listing holds
    };

    // Reads the folders; with a hash, adds each folder's listing to it as it goes (see
    // ApplicationFolders::addToHash).
    FolderTree(const QByteArray &top, const FolderKey &key, const std::atomic_bool &stop, QCryptographicHash *hash)
        : m_stop(stop), m_hash(hash)
    {
        read(top, QByteArray(), key);
    }

    // The top folder first, then the others in the order of their first ways down.
    const std::vector<Folder> &folders() const { return m_folders; }
    // The first link found that leads back into a folder on its own way down; empty for none.
    const QByteArray &loop() const { return m_loop; }
    // The first link found that leads to a folder already reached by another way; empty for none.
    const QByteArray &repeat() const { return m_repeat; }

    // What GIO's walk costs beyond reading each folder once.
    qint64 repeatedWalkCost() const
    {
        std::vector<qint64> walkCost(m_folders.size(), -1);
        qint64 once = 0;
        for (const Folder &folder : m_folders)
            once = addCosts(once, ownCost(folder));
        return walkCostFrom(0, walkCost) - once;
    }

    // Every desktop id that a way down gives, the first ways first; the ways are given up once
    // taking them would cost GIO beyond its budget, as such folders are never asked of GIO.
    void forEachId(const std::function<void(const QByteArray &id)> &visit) const
    {
        qint64 spent = 0;
        forEachId(0, QByteArray(), visit, spent);
    }

private:
    std::size_t read(const QByteArray &path, const QByteArray &prefix, const FolderKey &key)
    {
        const std::size_t index = m_folders.size();
        m_folders.push_back({path, prefix, {}, {}, 0});
        m_read.emplace(key, index);
        m_onTheWay.insert(key);
        const auto names = namesIn(path);
        m_folders[index].names = qint64(names.size());
        if (m_hash)
            m_hash->addData(path + '\0');
        for (const auto &[name, type] : names) {
            if (m_stop)
                break;
            const QByteArray entryPath = path + '/' + name;
            if (m_hash) {
                m_hash->addData(name + '\0');
                m_hash->addData(QByteArrayView(reinterpret_cast<const char *>(&type), 1));
            }
            // As GIO has it, a name ending in ".desktop" is an entry, whatever it is.
            if (name.endsWith(DesktopSuffix)) {
                m_folders[index].entries.push_back(name);
                if (m_hash)
                    addEntryToHash(*m_hash, entryPath);
                continue;
            }
            FolderKey subFolder;
            if ((type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) || !folderKey(entryPath, subFolder))
                continue;
            if (m_onTheWay.count(subFolder)) {
                if (m_loop.isEmpty())
                    m_loop = whereItLies(path, name);
                continue;
            }
            const auto known = m_read.find(subFolder);
            if (known != m_read.end() && m_repeat.isEmpty())
                m_repeat = whereItLies(path, name);
            const std::size_t subIndex =
                known != m_read.end() ? known->second : read(entryPath, prefix + name + '-', subFolder);
            m_folders[index].subFolders.emplace_back(name, subIndex);
        }
        m_onTheWay.erase(key);
        return index;
    }

    static qint64 ownCost(const Folder &folder) { return kFolderCost + folder.names * kNameCost; }

    // What GIO's walk from the folder down costs, every way taken; known costs are kept, as
    // the same folder lies on many ways.
    qint64 walkCostFrom(std::size_t index, std::vector<qint64> &known) const
    {
        if (known[index] >= 0)
            return known[index];
        const Folder &folder = m_folders[index];
        qint64 cost = ownCost(folder);
        for (const auto &subFolder : folder.subFolders)
            cost = addCosts(cost, walkCostFrom(subFolder.second, known));
        known[index] = cost;
        return cost;
    }

    void forEachId(std::size_t index, const QByteArray &prefix, const std::function<void(const QByteArray &)> &visit,
                   qint64 &spent) const
    {
        const Folder &folder = m_folders[index];
        // Each folder is paid for once on its first way; the budget is for the ways after it.
        if (prefix != folder.prefix) {
            spent = addCosts(spent, ownCost(folder));
            if (spent > kRepeatedWalkBudget)
                return;
        }
        for (const QByteArray &name : folder.entries)
            visit(prefix + name);
        for (const auto &[name, subIndex] : folder.subFolders)
            forEachId(subIndex, prefix + name + '-', visit, spent);
    }

    const std::atomic_bool &m_stop;
    QCryptographicHash *m_hash;
    std::vector<Folder> m_folders;
    std::map<FolderKey, std::size_t> m_read;
    std::set<FolderKey> m_onTheWay;
    QByteArray m_loop;
    QByteArray m_repeat;
};

// Reads every applications folder once, in order; a folder named twice is read the first
// time. Each gets a tree of its own, so that every applications folder gives the ids of its own
// entries, as it does for GIO, even where another one links to it.
void forEachTree(const std::atomic_bool &stop, QCryptographicHash *hash, const std::function<void(const FolderTree &)> &visit)
{
    std::set<FolderKey> tops;
    for (const QByteArray &top : ApplicationFolders::list()) {
        FolderKey key;
        if (stop || !folderKey(top, key) || !tops.insert(key).second)
            continue;
        visit(FolderTree(top, key, stop, hash));
    }
}

// A folder as GLib has it for a folder of data: relative ones against the working folder.
QByteArray applicationsBelow(QByteArray dataFolder)
{
    while (dataFolder.size() > 1 && dataFolder.endsWith('/'))
        dataFolder.chop(1);
    QByteArray folder = dataFolder.isEmpty() ? QByteArrayLiteral("applications") : dataFolder + "/applications";
    if (!folder.startsWith('/'))
        folder = QFile::encodeName(QDir::currentPath()) + '/' + folder;
    return folder.startsWith("//") ? folder.mid(1) : folder;
}

} // namespace

std::vector<QByteArray> ApplicationFolders::list()
{
    QByteArray userData = qgetenv("XDG_DATA_HOME");
    if (userData.isEmpty())
        userData = QFile::encodeName(QDir::homePath()) + "/.local/share";
    QByteArray systemData = qgetenv("XDG_DATA_DIRS");
    if (systemData.isEmpty())
        systemData = QByteArrayLiteral("/usr/local/share/:/usr/share/");
    std::vector<QByteArray> folders{applicationsBelow(userData)};
    // Empty elements count, as they do for GLib: "" is the working folder.
    for (const QByteArray &folder : systemData.split(':'))
        folders.push_back(applicationsBelow(folder));
    return folders;
}

std::vector<ApplicationFolders::Entry> ApplicationFolders::entries(const std::atomic_bool &stop)
{
    std::vector<Entry> entries;
    QSet<QByteArray> higher; // every id the folders read so far give
    forEachTree(stop, nullptr, [&](const FolderTree &tree) {
        QSet<QByteArray> here;
        for (const FolderTree::Folder &folder : tree.folders()) {
            for (const QByteArray &name : folder.entries) {
                const QByteArray id = folder.prefix + name;
                if (!higher.contains(id) && !here.contains(id)) {
                    here.insert(id);
                    entries.push_back({id, folder.path + '/' + name});
                }
            }
        }
        tree.forEachId([&](const QByteArray &id) { here.insert(id); });
        higher.unite(here);
    });
    return entries;
}

void ApplicationFolders::addToHash(QCryptographicHash &hash, const std::atomic_bool &stop)
{
    for (const QByteArray &folder : list())
        hash.addData(folder + '\0');
    forEachTree(stop, &hash, [](const FolderTree &) {});
}

bool ApplicationFolders::gioMayReadThem()
{
    const std::atomic_bool never = false;
    QByteArray loop;
    QByteArray repeat;
    forEachTree(never, nullptr, [&](const FolderTree &tree) {
        if (loop.isEmpty())
            loop = tree.loop();
        if (repeat.isEmpty() && tree.repeatedWalkCost() > kRepeatedWalkBudget)
            repeat = tree.repeat();
    });
    if (!loop.isEmpty()) {
        qWarning().noquote() << "The link" << QFile::decodeName(loop)
                             << "leads back into a folder of desktop entries that holds it: no application is looked up"
                                " through GIO while it is there";
        return false;
    }
    if (!repeat.isEmpty()) {
        qWarning().noquote() << "The link" << QFile::decodeName(repeat)
                             << "leads to a folder of desktop entries that other links lead to as well, by so many ways"
                                " that reading them would take GIO long: no application is looked up through GIO while"
                                " it is there";
        return false;
    }
    return true;
}
