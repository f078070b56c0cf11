#include "servicewiring.h"

#include "globalhotkey.h"
#include "iplugin.h"
#include "launching.h"
#include "pluginmanager.h"
#include "safefile.h"
#include "settings.h"
#include "singleapplication.h"
#include "workerthread.h"

#include <QApplication>
#include <QDebug>
#include <QKeySequenceEdit>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

void quitApplication()
{
    // quit() first asks every visible window to close, and the launcher window only hides on a
    // close request, so quit() would be refused whenever the window is shown.
    QCoreApplication::exit(0);
}

int endProcess(SingleApplication &app, int exitCode)
{
    if (!WorkerThread::abandonedWorkRuns())
        return exitCode;
    app.releaseInstanceGuard();
    SafeFile::endSaves();
    std::fflush(nullptr);
    ::_exit(exitCode);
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

void suspendHotkeysWhileRecording(GlobalHotkey &hotkeys)
{
    QObject::connect(qApp, &QApplication::focusChanged, &hotkeys, [&hotkeys](QWidget *, QWidget *focused) {
        // The editor hands its focus to a line edit inside it.
        bool recording = false;
        for (QWidget *widget = focused; widget && !recording; widget = widget->parentWidget())
            recording = qobject_cast<QKeySequenceEdit *>(widget) != nullptr;
        hotkeys.setSuspended(recording);
    });
}

bool restartApplication(SingleApplication &app, GlobalHotkey &hotkeys, const std::function<void()> &bindHotkeys)
{
    // The copy starts while this process is still winding down: without the guard it would
    // hand over to us and exit, and with our key grabs it could not take the hotkeys. The
    // plugin hotkeys go first, or one kept off the main hotkey's keys would take them.
    app.releaseInstanceGuard();
    hotkeys.clearPluginHotkeys();
    hotkeys.setHotkey(QString());

    const QString program = QCoreApplication::applicationFilePath();
    if (Launching::startDetached(program, QStringList())) {
        quitApplication();
        return true;
    }

    qWarning() << "Restart failed: could not start" << program;
    app.reacquireInstanceGuard();
    bindHotkeys();
    return false;
}

namespace {

// Waits for the first expose of one window, then runs its work from the event loop.
class FirstExposeWatcher : public QObject
{
public:
    FirstExposeWatcher(QWindow *window, std::function<void()> work)
        : QObject(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { runOnce(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            QTimer::singleShot(0, this, [this] { runOnce(); });
        return false;
    }

private:
    void runOnce()
    {
        if (!m_work)
            return;
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void whenFirstShown(QWidget *window, std::function<void()> work)
{
    QWindow *handle = window->windowHandle();
    if (!handle) {
        QTimer::singleShot(0, window, std::move(work));
        return;
    }
    new FirstExposeWatcher(handle, std::move(work));
}
