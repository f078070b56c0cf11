/*
 * Test helpers for the settings store. SettingsLog connects to each change signal of a Settings
 * object and records its name in emission order. asText, storeContents and fillStore read and seed
 * the persistent store, and compare it as text keyed by name.
 */
#pragma once

#include "savedsettings.h"
#include "settings.h"

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

// Every change signal of a settings store, in the order they come; the per-plugin ones carry
// their word ("pluginEnabledChanged:calc").
struct SettingsLog
{
    explicit SettingsLog(Settings *settings)
    {
        // Each call builds a slot that appends a fixed name; the name is a string literal, kept as
        // a pointer.
        const auto note = [this](const char *name) { return [this, name] { emitted.append(QString::fromLatin1(name)); }; };
        const auto noteWord = [this](const char *name) {
            // For per-plugin signals, the plugin word the signal carries is appended after a
            // colon.
            return [this, name](const QString &word) { emitted.append(QString::fromLatin1(name) + QLatin1Char(':') + word); };
        };
        // The connections have no context object and capture this, so the log must outlive any
        // emission from settings.
        QObject::connect(settings, &Settings::globalHotkeyChanged, note("globalHotkeyChanged"));
        QObject::connect(settings, &Settings::searchEngineChanged, note("searchEngineChanged"));
        QObject::connect(settings, &Settings::themeChanged, note("themeChanged"));
        QObject::connect(settings, &Settings::autoStartChanged, note("autoStartChanged"));
        QObject::connect(settings, &Settings::showFloatIconChanged, note("showFloatIconChanged"));
        QObject::connect(settings, &Settings::autoHideOnFocusLossChanged, note("autoHideOnFocusLossChanged"));
        QObject::connect(settings, &Settings::appLaunchRequiresDoubleClickChanged, note("appLaunchRequiresDoubleClickChanged"));
        QObject::connect(settings, &Settings::showAllAppsWhenSearchEmptyChanged, note("showAllAppsWhenSearchEmptyChanged"));
        QObject::connect(settings, &Settings::pluginAutoEnterChanged, note("pluginAutoEnterChanged"));
        QObject::connect(settings, &Settings::pluginEnabledChanged, noteWord("pluginEnabledChanged"));
        QObject::connect(settings, &Settings::pluginHotkeyChanged, noteWord("pluginHotkeyChanged"));
    }

    QStringList emitted;
};

using StoreText = QMap<QString, QString>;

// Values as text: the store gives back text for what was written as a number or flag.
inline StoreText asText(const QVariantMap &values)
{
    // QMap keeps keys sorted, so two results compare equal whatever order the values were written
    // in. toString turns true into "true" and 3 into "3".
    StoreText text;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.insert(it.key(), it.value().toString());
    return text;
}

// Everything the settings file holds, key by key.
inline StoreText storeContents()
{
    QSettings store = savedSettings();
    QVariantMap contents;
    for (const QString &key : store.allKeys())
        contents.insert(key, store.value(key));
    return asText(contents);
}

inline void fillStore(const QVariantMap &values)
{
    // The store is cleared first, so only the given keys exist. sync writes it out before the code
    // under test reads it.
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    store.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
}
