#pragma once

#include "appindex.h"
#include "counterparts.h"
#include "guardedfile.h"
#include "iconmaker.h"
#include "pinnedapp.h"
#include "workerthread.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

// The application index: built-in entries and the Start Menu shortcuts, with their icons and
// pinyin, plus the pinned applications kept in "pins.json". The installed applications come in
// as they stood at the last update of their mirror; the update itself is left to
// updateInstalledApplications(), so a start does not wait for it.
//
// What reads or makes files in bulk runs on worker threads and hands its result over in one
// step: the index, built from the constructor on and waited for only where it is first needed;
// its update with the installed applications; and the icons (IconMaker).
//
// A built-in entry that starts a Windows program is offered only where the desktop has a
// counterpart for it: it is left out while no counterparts are known (on a first start, until
// the installed applications were read once) and where there is none.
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
    // shell (one that leads to a folder opens it in the file manager) and anything else as a
    // program without arguments. True when the start was accepted.
    Q_INVOKABLE bool launch(const QString &path);
    // Appends a pin unless the path is empty or already pinned, and saves at once. An empty
    // icon path takes the cached icon of the path; one not cached yet is made meanwhile, and
    // the pin takes it once it is there.
    Q_INVOKABLE bool pinApp(const QString &path, const QString &name, const QString &iconPath);
    // Removes the first pin with exactly this path and saves.
    Q_INVOKABLE bool unpinApp(const QString &path);
    Q_INVOKABLE bool isPinned(const QString &path) const;

    QVariantList pinnedApps() const;
    // The number of pins, without building the maps of pinnedApps().
    int pinCount() const;

    // Makes the icons of the entries whose icon was not in the cache, off the GUI thread, and
    // signals iconsChanged() as they come; from now on also for the entries of an index built
    // anew. The pins' icons that are not made or do not decode are made too (pinsChanged()).
    void extractMissingIcons();
    // Brings the mirror of the installed applications and the counterparts of the built-in
    // entries up to date on a thread of its own and, when either changed, builds the index
    // anew there and signals applicationsChanged() once it is taken over. Nothing while an
    // update is under way.
    void updateInstalledApplications();

Q_SIGNALS:
    void pinsChanged();
    // Entries that got their icon: the entry's path and its icon file.
    void iconsChanged(const QHash<QString, QString> &iconOfPath);
    void applicationsChanged();

private:
    AppIndex::Sources indexSources() const;
    // The index, once the build that the constructor started is done.
    const AppIndex &index() const;
    void requestMissingIcons();
    void takeIcons(const QList<IconMaker::Made> &icons);
    void takeInstalledUpdate(const Counterparts::Choices &counterparts, std::optional<AppIndex> updatedIndex);
    void makeDefaultPins();
    QString cachedIconOf(const QString &path) const;

    bool loadPins();
    void savePins();
    static QString pinsFilePath();
    static void moveLegacyPinsFile();

    QString m_iconCacheDir;
    AppIndex::Texts m_texts; // translated at construction, as every index is
    // What stands in for the Windows programs as the index was built; none before the
    // installed applications were read once.
    std::optional<Counterparts::Choices> m_counterparts;

    // The index built from the constructor on: taken over when first needed.
    mutable WorkerThread m_indexBuild;
    mutable std::shared_ptr<AppIndex> m_builtIndex;
    mutable AppIndex m_index;

    // The update with the installed applications. A quit while it is under way abandons it
    // and leaves it to the next start.
    WorkerThread m_update;

    IconMaker m_iconMaker;
    bool m_extractingIcons = false; // extractMissingIcons() was called

    QList<PinnedApp> m_pins;
    // Kept aside before a save would drop what could not be read from it.
    GuardedFile m_pinsFile;
    // A first run (there was no "pins.json") whose default pins wait for the counterparts.
    bool m_defaultPinsOwed = false;
};
