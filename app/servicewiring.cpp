#include "servicewiring.h"

#include "globalhotkey.h"
#include "iplugin.h"
#include "pluginmanager.h"
#include "settings.h"
#include "singleapplication.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QSet>

void quitApplication()
{
    // quit() first asks every visible window to close, and the launcher window only hides on a
    // close request, so quit() would be refused whenever the window is shown.
    QCoreApplication::exit(0);
}

void registerPluginHotkeys(GlobalHotkey &hotkeys, PluginManager &plugins, Settings &settings)
{
    hotkeys.clearPluginHotkeys();
    const IPlugin *settingsPlugin = plugins.plugin(QStringLiteral("set"));
    QSet<const IPlugin *> handled;
    for (const QString &word : plugins.commands()) {
        const IPlugin *plugin = plugins.plugin(word);
        if (!plugin || plugin == settingsPlugin || handled.contains(plugin))
            continue;
        handled.insert(plugin);
        const QString primary = plugin->command();
        if (settings.isPluginEnabled(primary))
            hotkeys.registerPluginHotkey(primary, settings.pluginHotkey(primary));
    }
}

bool restartApplication(SingleApplication &app, GlobalHotkey &hotkeys, const std::function<void()> &bindHotkeys)
{
    // The copy starts while this process is still winding down: without the guard it would
    // hand over to us and exit, and with our key grabs it could not take the hotkeys.
    app.releaseInstanceGuard();
    hotkeys.setHotkey(QString());
    hotkeys.clearPluginHotkeys();

    const QString program = QCoreApplication::applicationFilePath();
    if (QProcess::startDetached(program, QStringList(), QString())) {
        quitApplication();
        return true;
    }

    qWarning() << "Restart failed: could not start" << program;
    app.reacquireInstanceGuard();
    bindHotkeys();
    return false;
}
