#pragma once

#include <QObject>
#include <QPoint>
#include <QSettings>
#include <QString>

#include <optional>

// The one object through which the program reads and writes its options.
//
// Every getter but autoStart() reads the store on each call, so a value written elsewhere is
// seen at once; no default is ever written. A setter writes and signals only when the new
// value differs from what its getter reads (defaults included), so storing a default on an
// empty store leaves the store empty. Hotkeys are key-sequence text in Qt's portable format;
// an empty text means no hotkey.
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
    // readable regular file, see store()) and brings the start-at-logon entry in line with the stored
    // "autoStart" option (so a moved executable is followed at every start).
    explicit Settings(QObject *parent = nullptr);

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
    // writes on every call and emits nothing.
    Q_INVOKABLE QPoint floatIconPos() const;
    Q_INVOKABLE void setFloatIconPos(const QPoint &pos);

    QString pluginHotkey(const QString &name) const;
    void setPluginHotkey(const QString &name, const QString &sequence);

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

private:
    // Writes or removes the start-at-logon entry; leaves the "autoStart" key alone.
    void applyAutoStart(bool enabled);
    // The stored value, or the default where there is none or the store is not used.
    QVariant stored(const QString &key, const QVariant &defaultValue = QVariant()) const;
    // Writes the value unless something stands in the store's files' places that it must not
    // touch: then a warning says so and nothing is written. True when written.
    bool store(const QString &key, const QVariant &value);
    bool setBool(const QString &key, bool defaultValue, bool value);
    bool setText(const QString &key, const QString &current, const QString &value);

    // None in a run whose settings files cannot be used: every value is its default then.
    std::optional<QSettings> m_store;
    bool m_autoStart = false;
};
