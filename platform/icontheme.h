#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileInfo;

// Icons from the desktop's icon theme. Without a desktop environment Qt knows no icon theme
// and looks nowhere, so theme icons would all come out empty: then the system's default theme
// is used, with "hicolor" as the fallback. Icon folders that hold a file Qt could block on (a
// FIFO, a device) are left out of every lookup.
//
// Qt's own lookups (of(), ofFile()) belong to the GUI thread. A Lookup
// finds the same picture files on any thread, so icons can be made off the GUI thread.
class IconTheme
{
public:
    // The icon theme and the folders a lookup reads.
    struct Setup
    {
        QString theme;          // the theme in use
        QString fallbackTheme;  // the theme that every theme falls back on
        QStringList themePaths; // folders that hold themes
        QStringList plainPaths; // folders of plain picture files
        bool operator==(const Setup &) const = default;
    };

    // The largest picture file an icon is read from. Real icons take a few KiB, a detailed
    // vector icon or a 512-pixel picture a few hundred; a larger file is no icon and is read no
    // further, since a picture file is read whole before it is decoded (and Qt's own readers
    // would go through all of it).
    static constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;
    // Whether the file may be read as an icon's picture: a regular file (reading a FIFO or a
    // device would block for good) of at most MaxPictureBytes. Any thread.
    static bool isPictureFile(const QString &file);
    // Reads an icon's picture file whole: false when it is no picture file (isPictureFile), it
    // has grown past the bound meanwhile, or it cannot be read. Any thread.
    static bool readPictureFile(const QString &file, QByteArray &bytes);

    // Qt's icon theme as it stands now. GUI thread.
    static Setup current();
    // The setup lookups work with, made from Qt's: the standard folders added, the system's
    // default theme where Qt knows none, and the folders that hold a file a lookup could block
    // on left out, with a warning naming it. Walks the themes' folders; any thread.
    static Setup prepared(const Setup &qt);
    // Makes Qt's lookups use a prepared setup, so they need not prepare it again. GUI thread.
    static void use(const Setup &prepared);

    // How an icon is had: from a picture file, from the theme by the first of the names that
    // it has, else as the icon of a file or folder by its type (Qt's GUI classes only); empty
    // members where there is no such way.
    struct Source
    {
        QString file;
        QStringList names;
        QString fileType;
    };
    // The icon a desktop entry names, as GIO has it; empty when it names none. Any thread.
    static Source sourceOfDesktopEntry(const QString &entryPath);

    // Picture files of the theme's icons, found as Qt's lookup finds them (the theme, the themes
    // it inherits and "hicolor", names cut short at their last dash, then the plain folders),
    // for any thread: the themes' descriptions are read, and each icon folder listed once.
    // Only picture files (isPictureFile) are offered.
    class Lookup
    {
    public:
        explicit Lookup(Setup setup);
        // The file for the first of the names that has one, best for a square of `size`
        // logical pixels at `scale` device pixels per logical pixel; empty when none has one.
        QString file(const QStringList &names, int size, int scale);

    private:
        struct Folder
        {
            enum class Type { Fixed, Scalable, Threshold };
            QString path;
            int size = 0;
            int scale = 1;
            int minSize = 0;
            int maxSize = 0;
            int threshold = 2;
            Type type = Type::Threshold;
        };
        struct Theme
        {
            QStringList roots; // the theme's folder in each theme path that has it
            QList<Folder> folders;
            QStringList parents;
        };
        struct Candidate
        {
            QString file;
            Folder folder;
        };

        const Theme &theme(const QString &name);
        bool holds(const QString &folder, const QString &fileName);
        QList<Candidate> candidates(const QString &themeName, const QString &iconName, QStringList &visited);
        QString inTheme(const QString &themeName, const QString &iconName, int size, int scale);
        QString plain(const QString &iconName);

        Setup m_setup;
        QHash<QString, Theme> m_themes;
        QHash<QString, QSet<QString>> m_listings; // folder -> names of its regular files
    };

    // The icon as the source has it: its picture file (only a picture file), else the first of
    // its theme icons that a theme has, else the icon of its file by type; null when none can
    // be had.
    static QIcon of(const Source &source);
    // The icon of a file or folder, by its type, as file managers show it.
    static QIcon ofFile(const QFileInfo &file);
};
