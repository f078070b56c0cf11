/*
 * Routes command words to plugins. registerPlugin files each plugin under its primary word and
 * aliases, lower-cased and trimmed. queryCommand and viewForCommand look a word up and ask its
 * plugin for rows or its page. executeAction hands an action to the plugin it names, or runs a few
 * built-in types itself. The settings store given by setSettings decides whether a word is
 * switched on, and without one every word counts as enabled.
 */
#include "pluginmanager.h"

#include "iplugin.h"
#include "launching.h"
#include "settings.h"
#include "shell.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QUrl>

PluginManager::PluginManager(QObject *parent) : QObject(parent) {}

void PluginManager::registerPlugin(IPlugin *plugin)
{
    if (!plugin)
        return;

    QStringList words = plugin->aliases();
    // The primary word goes first so it is claimed before the plugin's own aliases.
    words.prepend(plugin->command());
    for (const QString &word : std::as_const(words)) {
        const QString key = word.toLower().trimmed();
        if (key.isEmpty())
            continue;
        // A later claimant only loses this word; its other words are still registered.
        if (m_plugins.contains(key)) {
            qWarning() << "Plugin command conflict:" << key;
            continue;
        }
        m_plugins.insert(key, plugin);
        qDebug() << "Plugin registered:" << key << "-" << plugin->description();
    }
}

QVariantList PluginManager::queryCommand(const QString &cmd, const QString &args)
{
    const QString key = cmd.toLower().trimmed();
    IPlugin *target = m_plugins.value(key);
    if (!target) {
        qDebug() << "Unknown command:" << cmd;
        return {};
    }

    // Checked under the trimmed key, so an alias is switched on or off apart from its primary
    // word.
    if (isCommandEnabled(key))
        return target->query(args);

    // Picking this row sends the action back through executeAction, which hands it to the plugin's
    // own execute because it names the plugin.
    const QVariantMap action{
        {QStringLiteral("type"), QStringLiteral("none")},
        {QStringLiteral("plugin"), key},
    };
    const QVariantMap row{
        {QStringLiteral("title"), tr("Plugin disabled")},
        {QStringLiteral("subtitle"), key + tr(" plugin has been disabled in settings")},
        {QStringLiteral("icon"), QString()},
        {QStringLiteral("action"), action},
    };
    return {row};
}

bool PluginManager::executeAction(const QVariantMap &action)
{
    if (action.isEmpty())
        return false;
    const QString type = action.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        return false;

    // Lower-cased but not trimmed, so a name with blanks around it matches no key and the action
    // goes to runAction.
    const QString word = action.value(QStringLiteral("plugin")).toString().toLower();
    if (IPlugin *target = word.isEmpty() ? nullptr : m_plugins.value(word))
        return target->execute(action);

    return runAction(type, action.value(QStringLiteral("data")).toString());
}

bool PluginManager::runAction(const QString &type, const QString &data)
{
    // Empty data fails for every type, known or not.
    if (data.isEmpty())
        return false;

    if (type == QLatin1String("launch")) {
        // The data names one program; it is never split into a command line.
        return Launching::startProgram(data);
    }
    if (type == QLatin1String("openUrl"))
        return Shell::openUrl(QUrl(data, QUrl::TolerantMode));
    if (type == QLatin1String("copy")) {
        QGuiApplication::clipboard()->setText(data, QClipboard::Clipboard);
        return true;
    }
    return false;
}

QStringList PluginManager::commands() const
{
    return m_plugins.keys();
}

QString PluginManager::commandDescription(const QString &cmd) const
{
    IPlugin *target = plugin(cmd);
    return target ? target->description() : QString();
}

bool PluginManager::autoEnterForCommand(const QString &cmd) const
{
    const QString key = cmd.toLower();
    IPlugin *target = m_plugins.value(key);
    // Unlike isCommandEnabled, this is false when no settings store is set.
    return target && target->hasView() && m_settings && isCommandEnabled(key) && m_settings->pluginAutoEnter();
}

bool PluginManager::isCommandEnabled(const QString &cmd) const
{
    return !m_settings || m_settings->isPluginEnabled(cmd.toLower().trimmed());
}

IPlugin *PluginManager::plugin(const QString &cmd) const
{
    return m_plugins.value(cmd.toLower());
}

QWidget *PluginManager::viewForCommand(const QString &cmd)
{
    const QString key = cmd.toLower();
    IPlugin *target = m_plugins.value(key);
    if (!target)
        return nullptr;
    // Called before every view(), not only when the page is first created.
    target->prepareView(key);
    return target->view();
}

void PluginManager::setSettings(Settings *settings)
{
    m_settings = settings;
}
