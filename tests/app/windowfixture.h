#pragma once

// The launcher window with the long-lived objects around it, as start-up builds them, and the
// fakes the window tests drive it with: plugins that record what they are asked, a recording
// shell for launches and a few Start Menu shortcuts of our own. Nothing real is ever started.

#include "applauncher.h"
#include "commandlineedit.h"
#include "hangguard.h"
#include "iplugin.h"
#include "mainwindow.h"
#include "noinstalledapplications.h"
#include "pluginmanager.h"
#include "programwindows.h"
#include "settings.h"
#include "shell.h"
#include "updater.h"
#include "userinput.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

// A command plugin that records its queries, page requests and actions. Its rows depend on the
// arguments: "nothing" gives none, "none" one hint row that runs nothing, "two" two rows, and
// anything else one row whose action the plugin runs itself.
class FakePlugin : public IPlugin
{
    Q_OBJECT

public:
    FakePlugin(const QString &word, const QString &description, bool withPage, QObject *parent)
        : IPlugin(parent), m_word(word), m_description(description), m_withPage(withPage)
    {
    }

    QString command() const override { return m_word; }
    QString description() const override { return m_description; }
    bool hasView() const override { return m_withPage; }
    void prepareView(const QString &cmd) override { prepared.append(cmd); }

    // The page belongs to the window's stack once shown: kept through a QPointer, never deleted here.
    QWidget *view() override
    {
        if (m_withPage && !m_page)
            m_page = new QLabel(QStringLiteral("Page of ") + m_word);
        return m_page;
    }

    QVariantList query(const QString &args) override
    {
        queries.append(args);
        lastQueryTime = QDeadlineTimer::current().deadline();
        const QString trimmed = args.trimmed();
        if (trimmed == QLatin1String("nothing"))
            return {};
        if (trimmed == QLatin1String("none"))
            return {row(QStringLiteral("hint"), QStringLiteral("none"))};
        if (trimmed == QLatin1String("two"))
            return {row(QStringLiteral("first"), QStringLiteral("run")), row(QStringLiteral("second"), QStringLiteral("run"))};
        return {row(m_word + QLatin1Char(':') + args, QStringLiteral("run"))};
    }

    bool execute(const QVariantMap &action) override
    {
        executed.append(action.value(QStringLiteral("data")).toString());
        return true;
    }

    // How many connections the page's close request has.
    int closeConnections() const { return receivers(SIGNAL(viewCloseRequested())); }
    QWidget *page() const { return m_page; }

    QStringList queries;
    qint64 lastQueryTime = 0; // in QDeadlineTimer::current()'s milliseconds
    QStringList prepared;
    QStringList executed;

private:
    QVariantMap row(const QString &title, const QString &type) const
    {
        return {{QStringLiteral("title"), title},
                {QStringLiteral("subtitle"), QString()},
                {QStringLiteral("action"), QVariantMap{{QStringLiteral("type"), type},
                                                       {QStringLiteral("data"), title},
                                                       {QStringLiteral("plugin"), m_word}}}};
    }

    QString m_word;
    QString m_description;
    bool m_withPage;
    QPointer<QWidget> m_page;
};

namespace windowfixture {

// Shortcuts in the user's Start Menu folder; "zeta" matches exactly three of them.
const QStringList kShortcuts{QStringLiteral("Zeta One"), QStringLiteral("Zeta Two"), QStringLiteral("Zeta Three")};

inline QString shortcutPath(const QString &name)
{
    return Shell::programsFolder(Shell::ProgramsFolder::User) + QLatin1Char('/') + name + QStringLiteral(".lnk");
}

// Call once, before the first index is built: no installed applications, the fixture shortcuts
// plus `fillers` more, so that an empty line lists more rows than fit.
inline void prepareEnvironment(int fillers)
{
    hideInstalledApplications();
    QStringList names = kShortcuts;
    for (int i = 0; i < fillers; ++i)
        names.append(QStringLiteral("Filler %1").arg(i, 2, 10, QLatin1Char('0')));
    for (const QString &name : names) {
        const QString path = shortcutPath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
}

// An empty pin list, so a test starts without the first run's default pins.
inline void clearPins()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Kavrik");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/pins.json"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("[]");
}

} // namespace windowfixture

// The objects of a run, made and destroyed in start-up's order, around one window. "todo" has
// a page, "calc" has none. The settings store is emptied first, so every option is at its default.
struct WindowFixture
{
    WindowFixture()
        : WindowFixture([](WindowFixture &f) {
              f.todo = new FakePlugin(QStringLiteral("todo"), QStringLiteral("Tasks"), true, &f.plugins);
              f.calc = new FakePlugin(QStringLiteral("calc"), QStringLiteral("Calculator"), false, &f.plugins);
              f.plugins.registerPlugin(f.todo);
              f.plugins.registerPlugin(f.calc);
          })
    {
    }

    // With the plugins that registerPlugins registers in place of the two fakes (todo and calc
    // stay null).
    explicit WindowFixture(const std::function<void(WindowFixture &)> &registerPlugins)
        : launcher((windowfixture::clearPins(), QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear(), nullptr))
    {
        registerPlugins(*this);
        plugins.setSettings(&settings);
        Shell::setOpenHandler([this](const QString &path) {
            opened.append(path);
            return openSucceeds;
        });
        window = std::make_unique<MainWindow>(&launcher, &plugins, &settings, &updater);
        commandLine = window->findChild<CommandLineEdit *>();
        edit = commandLine->lineEdit();
        list = window->findChild<QListWidget *>();
        stack = window->findChild<QStackedWidget *>();
        QWidget *content = commandLine->parentWidget();
        hint = content->findChild<QLabel *>(QStringLiteral("muted"), Qt::FindDirectChildrenOnly);
        pinnedBar = content->layout()->itemAt(2)->widget();
    }

    ~WindowFixture()
    {
        window.reset();
        Shell::setOpenHandler({});
    }

    // Puts the line in as the program does and searches at once, without the debounce.
    void search(const QString &line)
    {
        commandLine->setCommandLine(line);
        QMetaObject::invokeMethod(window.get(), "performSearch");
    }

    // Whether a search waits for the pause after typing (120 ms).
    bool searchPending() const
    {
        const QList<QTimer *> timers = window->findChildren<QTimer *>();
        return std::any_of(timers.cbegin(), timers.cend(),
                           [](const QTimer *timer) { return timer->isActive() && timer->interval() == 120; });
    }

    // Waits until the line reads so, as typed through the X server, and its search has run.
    bool waitForSearch(const QString &line) const
    {
        return QTest::qWaitFor(
            [&] { return commandLine->text().simplified() == line.simplified() && !searchPending(); }, kHangGuardMs);
    }

    bool showActive()
    {
        window->showAndActivate();
        return QTest::qWaitForWindowActive(window.get(), kHangGuardMs);
    }

    // Taps the title bar (press and release at once, as a touchpad gives) and moves the pointer
    // on with no button held, five times; true when the window stayed where it was throughout.
    // Where it is is asked of the X server: a window manager that moves a window tells the
    // program only once the move has ended.
    bool titleBarTapsMoveNothing()
    {
        auto *titleBar = window->findChild<QWidget *>(QStringLiteral("windowTitleBar"));
        const QString id = QString::number(window->winId());
        const QRect before = windowGeometry(id);
        const QPoint onTitle = titleBar->mapToGlobal(QPoint(200, titleBar->height() / 2));
        for (int round = 0; round < 5; ++round) {
            if (!tap(onTitle))
                return false;
            QTest::qWait(50);
            if (!pointerTo(onTitle + QPoint(150, 200)) || !pointerTo(onTitle + QPoint(-60, 300)))
                return false;
            QTest::qWait(50);
            const QRect after = windowGeometry(id);
            if (after != before) {
                qWarning() << "moved from" << before << "to" << after << "in round" << round;
                return false;
            }
        }
        return true;
    }

    QStringList rowTitles() const
    {
        QStringList titles;
        for (int i = 0; i < list->count(); ++i)
            titles.append(list->item(i)->text().section(QLatin1Char('\n'), 0, 0));
        return titles;
    }

    AppLauncher launcher;
    Settings settings;
    Updater updater;
    PluginManager plugins;
    FakePlugin *todo = nullptr;
    FakePlugin *calc = nullptr;
    std::unique_ptr<MainWindow> window;

    CommandLineEdit *commandLine = nullptr;
    QLineEdit *edit = nullptr;
    QListWidget *list = nullptr;
    QStackedWidget *stack = nullptr;
    QLabel *hint = nullptr;
    QWidget *pinnedBar = nullptr;

    QStringList opened; // paths handed to the shell
    bool openSucceeds = true;
};
