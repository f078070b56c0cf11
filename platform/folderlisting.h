#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>

class QCryptographicHash;

// The entries of one folder as the system lists them, with only the facts a caller asks for.
// QDir and QFileInfo take several system calls per entry, which counts when a folder holds
// thousands of application shortcuts read at every start.
class FolderListing
{
public:
    enum Detail {
        Kind = 0x0,        // always: the entry's own kind, a link not followed
        FollowLinks = 0x2, // whether the entry, a link followed, ends at a file or a folder
    };
    Q_DECLARE_FLAGS(Details, Detail)

    struct Entry
    {
        enum class Kind { Other, File, Folder, Link };

        QString name;
        Kind kind = Kind::Other;
        bool leadsToFile = false;   // FollowLinks: a regular file, or a link that ends at one
        bool leadsToFolder = false; // FollowLinks: a folder, or a link that ends at one
    };

    // In the order the system lists them, without "." and "..". Empty when the folder cannot
    // be read.
    static QList<Entry> read(const QString &folder, Details details = Kind);

    // The same listing at its lowest: each name as the system has it (bytes), with the kind
    // the listing tells (a dirent type, DT_UNKNOWN where the file system tells none) and the
    // folder's descriptor, for a look at the entry relative to it. False when the folder
    // cannot be read.
    using NameVisitor = std::function<void(int folder, const char *name, unsigned char type)>;
    static bool forEachName(const QByteArray &folder, const NameVisitor &visit);

    // Adds what the folder holds to the hash, its sub-folders included (not those behind a
    // link, so a loop of links cannot hold it up), folder by folder in name order: each entry's
    // name and kind. An entry of the top folder named leftOut is left out. Two folders that
    // hash alike hold the same names of the same kinds.
    static void addToHash(QCryptographicHash &hash, const QString &folder, const QString &leftOut = QString());
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FolderListing::Details)
