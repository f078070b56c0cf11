#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class IPlugin;
class QWidget;
class Settings;

// The registry that maps command words to plugins and stands between the window and them.
//
// Words are stored lower-cased and trimmed; the first plugin to claim a word keeps it. The
// registry does not own the plugins: they are created with it as their QObject parent.
class PluginManager : public QObject
{
    Q_OBJECT

public:
    explicit PluginManager(QObject *parent = nullptr);

    // The plugin's rows for the arguments (handed on untrimmed); no rows for an unknown word,
    // one "Plugin disabled" row when the plugin is switched off under that word.
    Q_INVOKABLE QVariantList queryCommand(const QString &cmd, const QString &args);
    // Hands an action that names a registered plugin to that plugin; runs "launch",
    // "openUrl" and "copy" itself otherwise. False for anything it cannot run.
    Q_INVOKABLE bool executeAction(const QVariantMap &action);
    // Every registered word, aliases included, in no particular order.
    Q_INVOKABLE QStringList commands() const;
    Q_INVOKABLE QString commandDescription(const QString &cmd) const;
    // Whether the plugin is switched on under the word (lower-cased and trimmed, so an alias
    // has a flag of its own); true without a settings store and for a word no plugin owns.
    bool isCommandEnabled(const QString &cmd) const;
    // Whether entering the word should open the plugin's page at once.
    Q_INVOKABLE bool autoEnterForCommand(const QString &cmd) const;

    void registerPlugin(IPlugin *plugin);
    IPlugin *plugin(const QString &cmd) const;
    // Calls prepareView with the lower-cased word, then returns the plugin's page (may be null).
    QWidget *viewForCommand(const QString &cmd);
    void setSettings(Settings *settings);

private:
    bool runAction(const QString &type, const QString &data);

    QHash<QString, IPlugin *> m_plugins;
    Settings *m_settings = nullptr;
};
