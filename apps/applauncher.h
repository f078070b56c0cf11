#pragma once

#include "appentry.h"
#include "guardedfile.h"
#include "pinnedapp.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVariantList>

#include <memory>

// The application index: built-in entries and the Start Menu shortcuts, built at construction
// with their icons and pinyin, plus the pinned applications kept in "pins.json". The installed
// applications come in as they stood at the last update of their mirror; the update itself is
// left to updateInstalledApplications(), so a start does not wait for it.
//
// A search row is a QVariantMap with the string values "name", "path", "desc" and "icon";
// a pin is handed out as a map with "name", "path" and "icon".
class AppLauncher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList pinnedApps READ pinnedApps NOTIFY pinsChanged)

public:
    explicit AppLauncher(QObject *parent = nullptr);
    ~AppLauncher() override;

    // Every entry whose lower-cased name or description, full pinyin or pinyin initials holds
    // the trimmed, lower-cased query; every entry for a blank query. Index order, no limit.
    Q_INVOKABLE QVariantList search(const QString &query) const;
    // Starts a Windows program of the built-in entries (and the settings address) as its
    // counterpart through the shell, a web address with the URL handler, a shortcut through the
    // shell and anything else as a program without arguments. True when the start was accepted.
    Q_INVOKABLE bool launch(const QString &path);
    // Appends a pin unless the path is empty or already pinned; an empty icon path takes the
    // cached icon of the path. Saves at once.
    Q_INVOKABLE bool pinApp(const QString &path, const QString &name, const QString &iconPath);
    // Removes the first pin with exactly this path and saves.
    Q_INVOKABLE bool unpinApp(const QString &path);
    Q_INVOKABLE bool isPinned(const QString &path) const;

    QVariantList pinnedApps() const;
    // The number of pins, without building the maps of pinnedApps().
    int pinCount() const;

    // Makes the icons of the entries whose icon was not in the cache at construction. It works
    // from the event loop in slices of a few milliseconds, so the window shows and answers
    // meanwhile, and signals iconsChanged() after each slice that made one.
    void extractMissingIcons();
    // The icon file of the entry with this path: empty while it has none.
    QString iconPathOf(const QString &path) const;
    // Brings the mirror of the installed applications up to date on a thread of its own and,
    // when it changed, builds the index anew and signals applicationsChanged(). Nothing while
    // an update is under way.
    void updateInstalledApplications();

Q_SIGNALS:
    void pinsChanged();
    void iconsChanged();
    void applicationsChanged();

private:
    void appendApp(const AppEntry &app, const QString &iconSource);
    void buildIndex();
    void rebuildIndex();
    void addBuiltinApps();
    void scanStartMenu();
    void scanShortcuts(const QString &folder, const QString &description, QSet<QString> &seen,
                       bool linksLeadToFiles);
    QString iconForPath(const QString &path) const;
    QString cachedIconPath(const QString &path) const;

    bool loadPins();
    void savePins();
    static QString pinsFilePath();
    static void moveLegacyPinsFile();

    QList<AppEntry> m_apps;
    QHash<QString, qsizetype> m_entryByPath;
    // Entries whose icon is still to be made, with the path their icon is taken from.
    struct MissingIcon
    {
        qsizetype entry;
        QString source;
    };
    QList<MissingIcon> m_missingIcons;
    bool m_extractingIcons = false; // extractMissingIcons() was called
    std::unique_ptr<QThread> m_mirrorUpdate;
    QString m_iconCacheDir;
    QSet<QString> m_cachedIconNames; // the cache folder's file names, while the index is built
    QList<PinnedApp> m_pins;
    // Kept aside before a save would drop what could not be read from it.
    GuardedFile m_pinsFile;

    // Prepared with the index. The texts a search compares (lower-cased name and description,
    // full pinyin, initials) stand one after another in one string, each closed by a NUL that
    // no text holds, so a search is one scan instead of four short searches per entry;
    // m_searchStarts says where each entry's texts begin. The rows are finished maps, shared,
    // so listing every entry copies nothing.
    QString m_searchText;
    QList<qsizetype> m_searchStarts;
    QVariantList m_rows;
};
