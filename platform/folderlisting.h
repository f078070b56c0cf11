#pragma once

#include <QFlags>
#include <QList>
#include <QString>

// The entries of one folder as the system lists them, with only the facts a caller asks for.
// QDir and QFileInfo take several system calls per entry, which counts when a folder holds
// thousands of application shortcuts read at every start.
class FolderListing
{
public:
    enum Detail {
        Kind = 0x0,        // always: the entry's own kind, a link not followed
        Status = 0x1,      // size and time of change of the entry itself
        FollowLinks = 0x2, // whether the entry, a link followed, ends at a file
    };
    Q_DECLARE_FLAGS(Details, Detail)

    struct Entry
    {
        enum class Kind { Other, File, Folder, Link };

        QString name;
        Kind kind = Kind::Other;
        qint64 size = 0;          // Status
        qint64 modifiedNs = 0;    // Status: nanoseconds since the epoch
        bool leadsToFile = false; // FollowLinks: a regular file, or a link that ends at one
    };

    // In the order the system lists them, without "." and "..". Empty when the folder cannot
    // be read.
    static QList<Entry> read(const QString &folder, Details details = Kind);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FolderListing::Details)
