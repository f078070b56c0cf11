#pragma once

#include "counterparts.h"
#include "iconmaker.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The application index as one value: a row for each built-in entry and Start Menu shortcut,
// in index order, and what a search compares. Building it lists folders and turns every name
// into pinyin, which takes a while with thousands of shortcuts; so it is built on a worker
// thread and moved to the GUI thread in one step. It holds no icon and nothing of Qt's GUI.
//
// A row is a QVariantMap with the string values "name", "path", "desc" and "icon".
class AppIndex
{
public:
    // The texts of the index in the language installed when they were taken: the built-in
    // entries' names and descriptions, in table order, and the Start Menu entries' description.
    struct Texts
    {
        QStringList names;
        QStringList descriptions;
        QString startMenu;
    };
    // Translated now. GUI thread, as translations are installed there.
    static Texts translatedTexts();

    // What an index is built from.
    struct Sources
    {
        Texts texts;
        QString userFolder;     // the per-user Start Menu folder, or empty
        QString allUsersFolder; // the all-users one (the mirror of the installed applications), or empty
        QString iconFolder;     // the icon cache
        bool doubleScale = false; // icons are made with their double-scale pictures (IconCache::isMade)
        // What stands in for the Windows programs of the built-in entries: one without a
        // counterpart is left out, and all of them while none are known.
        std::optional<Counterparts::Choices> counterparts;
    };

    // Reads the folders; any thread.
    static AppIndex build(const Sources &sources);

    // Every row whose lower-cased name or description, full pinyin or pinyin initials holds
    // the trimmed, lower-cased query; every row for a blank query. Index order, no limit.
    QVariantList search(const QString &query) const;

    // The icons of the entries that were not in the cache when the index was built: the path
    // each is made from, and its file.
    const QList<IconMaker::Request> &missingIcons() const { return m_missingIcons; }
    // Gives the entry whose icon is made from the path the icon file, once; returns the
    // entry's own path, or nothing when no entry waits for that icon.
    QString takeIcon(const QString &iconSource, const QString &iconFile);

private:
    void addBuiltinApps(const Sources &sources, const QSet<QString> &cachedIcons);
    void scanStartMenu(const Sources &sources, const QSet<QString> &cachedIcons);
    void scanShortcuts(const QString &folder, const QString &description, QSet<QString> &seen, bool linksLeadToFiles,
                       const Sources &sources, const QSet<QString> &cachedIcons);
    void append(const QString &name, const QString &path, const QString &description, const QString &iconSource,
                const Sources &sources, const QSet<QString> &cachedIcons);

    // The finished rows, shared: listing every entry copies nothing.
    QVariantList m_rows;
    // Each entry's lower-cased name, then its full pinyin where that differs from it, then its
    // initials, one after another in one string, each closed by a NUL that no text holds: a
    // search is one scan instead of several short searches per entry. m_searchStarts says
    // where each entry's texts begin.
    QString m_searchText;
    QList<qsizetype> m_searchStarts;
    // The descriptions, lower-cased, each once (most entries share the few folder names), and
    // each entry's among them.
    QStringList m_descriptions;
    QList<qsizetype> m_descriptionOf;
    QList<IconMaker::Request> m_missingIcons;
    QHash<QString, qsizetype> m_entryOfMissingIcon; // by the path the icon is made from
};
