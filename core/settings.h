#pragma once

#include "settingstext.h"

#include <QObject>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

// The one object through which the program reads and writes its options.
//
// A value set in this run is in effect at once and for the whole run, saved or not; every other
// value is read from the store on each call, so one written elsewhere is seen at once. No
// default is ever written. A setter writes and signals only when the new value differs from
// what its getter reads (defaults included), so storing a default on an empty store leaves the
// store empty; it signals once the value is in effect. Hotkeys are key-sequence text in Qt's
// portable format; an empty text means no hotkey.
//
// The program writes the settings file itself, never through QSettings (whose writes wait for
// its lock without end): a change is written at once unless another process holds the lock,
// and then again about every second until it is free, with no wait on the GUI thread. Only
// the lines of the values set change, unless the file holds text a person wrote that cannot
// be kept line by line: then it is written whole, a copy of it kept beside it. A settings file
// far larger than any real one (over 128 KiB) is never read: it is moved aside, and the store
// starts from the defaults; no save writes one, so a save that would is not written. A value
// that cannot be written stays in effect, the log names it and the cause, and the next change
// and the end of the run try again.
class Settings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString globalHotkey READ globalHotkey WRITE setGlobalHotkey NOTIFY globalHotkeyChanged)
    Q_PROPERTY(QString searchEngine READ searchEngine WRITE setSearchEngine NOTIFY searchEngineChanged)
    Q_PROPERTY(bool pluginAutoEnter READ pluginAutoEnter WRITE setPluginAutoEnter NOTIFY pluginAutoEnterChanged)
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY autoStartChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool showFloatIcon READ showFloatIcon WRITE setShowFloatIcon NOTIFY showFloatIconChanged)
    Q_PROPERTY(bool autoHideOnFocusLoss READ autoHideOnFocusLoss WRITE setAutoHideOnFocusLoss
                   NOTIFY autoHideOnFocusLossChanged)
    Q_PROPERTY(bool appLaunchRequiresDoubleClick READ appLaunchRequiresDoubleClick
                   WRITE setAppLaunchRequiresDoubleClick NOTIFY appLaunchRequiresDoubleClickChanged)
    Q_PROPERTY(bool showAllAppsWhenSearchEmpty READ showAllAppsWhenSearchEmpty
                   WRITE setShowAllAppsWhenSearchEmpty NOTIFY showAllAppsWhenSearchEmptyChanged)

public:
    // Opens the per-user store (moving aside whatever stands in its files' places that is no
    // readable regular file, as before every save) and brings the start-at-logon entry in line
    // with the stored "autoStart" option (so a moved executable is followed at every start).
    explicit Settings(QObject *parent = nullptr);
    // Tries a last time, without waiting, to save what is not saved yet; the log names every
    // setting that stays unsaved and why.
    ~Settings() override;

    // The main hotkey; while "globalHotkey" is absent, the text built from the legacy keys
    // "hotkeyModifiers" and "hotkeyKey" (Ctrl+Alt+Space by default).
    QString globalHotkey() const;
    void setGlobalHotkey(const QString &sequence);

    QString searchEngine() const;
    void setSearchEngine(const QString &engine);

    // Returns the option as read at construction or last set, not the store.
    bool autoStart() const;
    void setAutoStart(bool enabled);

    QString theme() const;
    void setTheme(const QString &theme);

    bool showFloatIcon() const;
    void setShowFloatIcon(bool show);

    bool autoHideOnFocusLoss() const;
    void setAutoHideOnFocusLoss(bool enabled);

    bool appLaunchRequiresDoubleClick() const;
    void setAppLaunchRequiresDoubleClick(bool required);

    bool showAllAppsWhenSearchEmpty() const;
    void setShowAllAppsWhenSearchEmpty(bool show);

    // Per-plugin keys use the word exactly as passed: neither trimmed nor case-folded.
    Q_INVOKABLE bool isPluginEnabled(const QString &name) const;
    Q_INVOKABLE void setPluginEnabled(const QString &name, bool enabled);
    Q_INVOKABLE bool pluginAutoEnter() const;
    Q_INVOKABLE void setPluginAutoEnter(bool enabled);
    // The floating icon's top-left corner; (-1, -1) until it has been placed. The setter
    // writes both coordinates at once on every call and emits nothing.
    Q_INVOKABLE QPoint floatIconPos() const;
    Q_INVOKABLE void setFloatIconPos(const QPoint &pos);

    QString pluginHotkey(const QString &name) const;
    void setPluginHotkey(const QString &name, const QString &sequence);

    // Why values set in this run are not all in the settings file yet; empty once they are.
    QString unsavedCause() const;

Q_SIGNALS:
    void globalHotkeyChanged();
    void searchEngineChanged();
    void pluginAutoEnterChanged();
    void pluginEnabledChanged(const QString &name);
    void pluginHotkeyChanged(const QString &name);
    void autoStartChanged();
    void themeChanged();
    void showFloatIconChanged();
    void autoHideOnFocusLossChanged();
    void appLaunchRequiresDoubleClickChanged();
    void showAllAppsWhenSearchEmptyChanged();
    void unsavedCauseChanged();

private:
    enum class Saving { Done, LockHeld, Failed };

    // Writes or removes the start-at-logon entry; leaves the "autoStart" key alone.
    void applyAutoStart(bool enabled);
    // The value set in this run, else the stored one, else the default.
    QVariant stored(const QString &key, const QVariant &defaultValue = QVariant()) const;
    bool contains(const QString &key) const;
    // Puts the values in effect and saves every value not saved yet.
    void store(const QVariantMap &values);
    // Writes what is unsaved, or says why it cannot; the last chance retries nothing later.
    void save(bool lastChance = false);
    Saving writeUnsaved(QString &cause);
    void setUnsavedCause(const QString &cause);
    // Each stores the value where it differs from the current one; true when it did.
    bool setBool(const QString &key, bool defaultValue, bool value);
    bool setText(const QString &key, const QString &current, const QString &value);
    bool storeChange(bool changed, const QString &key, const QVariant &value);

    // None in a run whose settings files cannot be used: values are their defaults until set.
    std::optional<QSettings> m_store; // read only: QSettings' own writes would wait for its lock
    SettingsText m_text; // the file's text as this run last saved it
    QVariantMap m_values; // every value set in this run
    QStringList m_unsaved; // the keys among them the file does not hold yet
    QString m_unsavedCause;
    QTimer m_retry; // while another process holds the lock
    bool m_waitingForLock = false; // the log has named the lock since the last save
    bool m_autoStart = false;
};
