#pragma once

#include "iplugin.h"

class PluginManager;
class Settings;
class SettingsView;

// The "set" command, with the aliases "user" and "plugin": one row that names the settings
// page, and the page itself, opened at the section of the word it was opened with.
//
// The page is built at the first opening and reloaded from the store at every opening, so
// it always opens on the stored values. Once shown it belongs to the window's page stack;
// the plugin never deletes it and forgets it when it is destroyed.
class SettingsPlugin : public IPlugin
{
    Q_OBJECT

public:
    SettingsPlugin(Settings *settings, PluginManager *pluginManager, QObject *parent = nullptr);
    ~SettingsPlugin() override;

    QString command() const override;
    QStringList aliases() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    bool execute(const QVariantMap &action) override;
    bool hasView() const override;
    void prepareView(const QString &cmd) override;
    QWidget *view() override;

private:
    void onViewDestroyed();

    Settings *m_settings;
    PluginManager *m_pluginManager;
    SettingsView *m_view = nullptr;
    QString m_activeCommand;
};
