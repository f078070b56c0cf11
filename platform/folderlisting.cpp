/*
 * Lists a folder's entries with their kinds, taking each kind from the directory listing where the
 * file system gives it and from a stat of the name otherwise. forEachName opens the folder and
 * passes each name, together with the folder's descriptor, to a visitor, so read() can stat names
 * relative to that descriptor. addToHash feeds the folder tree into a hash in sorted name order,
 * then descends into each subfolder.
 */
#include "folderlisting.h"

#include <QCryptographicHash>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

using Kind = FolderListing::Entry::Kind;

Kind kindOfMode(mode_t mode)
{
    return S_ISREG(mode) ? Kind::File : S_ISDIR(mode) ? Kind::Folder : S_ISLNK(mode) ? Kind::Link : Kind::Other;
}

// The kind the listing itself tells, where the file system tells it.
bool kindOfListed(unsigned char type, Kind &kind)
{
    switch (type) {
    case DT_REG:
        kind = Kind::File;
        return true;
    case DT_DIR:
        kind = Kind::Folder;
        return true;
    case DT_LNK:
        kind = Kind::Link;
        return true;
    // Some file systems leave d_type unset; returning false makes read() fall back to fstatat.
    case DT_UNKNOWN:
        return false;
    default:
        kind = Kind::Other;
        return true;
    }
}

} // namespace

bool FolderListing::forEachName(const QByteArray &folder, const NameVisitor &visit)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // closedir also closes fd, so fd is closed by hand only when fdopendir fails.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent *found = ::readdir(dir.get())) {
        const char *name = found->d_name;
        // Skipping "." and ".." keeps the recursion in addToHash from looping on the folder itself
        // or its parent.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        visit(fd, name, found->d_type);
    }
    return true;
}

QList<FolderListing::Entry> FolderListing::read(const QString &folder, Details details)
{
    QList<Entry> entries;
    forEachName(QFile::encodeName(folder), [&](int fd, const char *name, unsigned char type) {
        Entry entry;
        if (!kindOfListed(type, entry.kind)) {
            struct stat status {};
            // AT_SYMLINK_NOFOLLOW makes a link report as a link rather than as its target.
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return; // gone meanwhile
            entry.kind = kindOfMode(status.st_mode);
        }
        entry.name = QFile::decodeName(name);
        if (entry.kind == Kind::Link) {
            struct stat target {};
            // When links are not followed, or the target is missing, both leadsTo flags are left
            // untouched.
            if ((details & FollowLinks) && ::fstatat(fd, name, &target, 0) == 0) {
                entry.leadsToFile = S_ISREG(target.st_mode);
                entry.leadsToFolder = S_ISDIR(target.st_mode);
            }
        } else {
            entry.leadsToFile = entry.kind == Kind::File;
            entry.leadsToFolder = entry.kind == Kind::Folder;
        }
        entries.append(entry);
    });
    return entries;
}

void FolderListing::addToHash(QCryptographicHash &hash, const QString &folder, const QString &leftOut)
{
    QList<Entry> entries = read(folder);
    // Sorting makes the hash independent of readdir's order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(folder.utf16()), folder.size() * 2));
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.name == leftOut)
            continue;
        // Writing each name's length ahead of its bytes keeps "ab" then "c" from hashing the same
        // as "a" then "bc".
        const qint64 facts[] = {qint64(entry.kind), entry.name.size()};
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(entry.name.utf16()), entry.name.size() * 2));
    }
    for (const Entry &entry : std::as_const(entries)) {
        // Only real folders are descended into, never links to folders, so a link cycle cannot
        // recurse forever.
        if (entry.kind == Entry::Kind::Folder)
            addToHash(hash, folder + QLatin1Char('/') + entry.name);
    }
}
