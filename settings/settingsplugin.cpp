/*
 * Answers the settings words with one result row and lends the window a SettingsView that is built
 * lazily in view() and tracked through its destroyed signal. prepareView records the word that the
 * page should open at, and turns an existing page to that section at once. view() reloads the
 * stored values and selects the recorded section, so a word given before the first opening still
 * takes effect.
 */
#include "settingsplugin.h"

#include "settingsview.h"

SettingsPlugin::SettingsPlugin(Settings *settings, PluginManager *pluginManager, QObject *parent)
    : IPlugin(parent), m_settings(settings), m_pluginManager(pluginManager), m_activeCommand(QStringLiteral("set"))
{
}

SettingsPlugin::~SettingsPlugin() = default;

QString SettingsPlugin::command() const
{
    return QStringLiteral("set");
}

QStringList SettingsPlugin::aliases() const
{
    return {QStringLiteral("user"), QStringLiteral("plugin")};
}

QString SettingsPlugin::description() const
{
    return tr("Open Settings");
}

QVariantList SettingsPlugin::query(const QString &args)
{
    Q_UNUSED(args);
    // No action: Enter on the command opens the page because the plugin has one.
    return {QVariantMap{
        {QStringLiteral("title"), tr("Settings")},
        {QStringLiteral("subtitle"), tr("Modify global hotkey, window style and other settings")},
        {QStringLiteral("icon"), QString()},
    }};
}

bool SettingsPlugin::execute(const QVariantMap &action)
{
    Q_UNUSED(action);
    return true;
}

bool SettingsPlugin::hasView() const
{
    return true;
}

void SettingsPlugin::prepareView(const QString &cmd)
{
    // Kept for view(): before the page exists, the word has nowhere else to go.
    m_activeCommand = cmd;
    if (m_view)
        m_view->showPage(cmd);
}

QWidget *SettingsPlugin::view()
{
    if (!m_view) {
        m_view = new SettingsView(m_settings, m_pluginManager);
        connect(m_view, &SettingsView::closeRequested, this, &IPlugin::viewCloseRequested);
        // Clears the pointer when the page's owner deletes it, so the next view() builds a fresh
        // page instead of using a deleted one.
        connect(m_view, &QObject::destroyed, this, &SettingsPlugin::onViewDestroyed);
    }
    m_view->loadFromSettings();
    m_view->showPage(m_activeCommand);
    return m_view;
}

void SettingsPlugin::onViewDestroyed()
{
    m_view = nullptr;
}
