#include "appicon.h"
#include "appplugin.h"
#include "applauncher.h"
#include "calcplugin.h"
#include "directoryplugin.h"
#include "fileplugin.h"
#include "floaticon.h"
#include "globalhotkey.h"
#include "logger.h"
#include "mainwindow.h"
#include "ownenvironment.h"
#include "pluginmanager.h"
#include "processsignals.h"
#include "servicewiring.h"
#include "settings.h"
#include "settingsplugin.h"
#include "singleapplication.h"
#include "systemcolorscheme.h"
#include "thememanager.h"
#include "todoplugin.h"
#include "translation.h"
#include "updater.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTranslator>

namespace {
int runLauncher(SingleApplication &app);
} // namespace

int main(int argc, char *argv[])
{
    // A write to a console whose reader has gone (a restarted copy inherits it) or past the
    // file-size limit must fail instead of ending the launcher; a session's SIGTERM quits in order.
    catchProcessSignals();
    Logger::instance().init(QString());
    Logger::instance().installMessageHandler();

    // Hotkeys, the tray and window placement are X11's: in a Wayland session the launcher runs
    // through XWayland, unless the user chose a platform. The choice is the launcher's alone: the
    // programs it starts get the platform as the user left it.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        OwnEnvironment::setUnlessGiven("QT_QPA_PLATFORM", "xcb");
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000, QStringLiteral("Kavrik"));
    quitOnSignals(&quitApplication);
    const int exitCode = runLauncher(app);
    return endProcess(app, exitCode);
}

namespace {

// The launcher's objects, from the start of the event loop to its end.
int runLauncher(SingleApplication &app)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QIcon windowIcon = applicationWindowIcon();
    QGuiApplication::setWindowIcon(windowIcon);

    QTranslator translator;
    QTranslator qtTranslator;
    installTranslations(translator, qtTranslator, QLocale::system().uiLanguages(),
                        QCoreApplication::applicationDirPath(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    // Services
    AppLauncher launcher;
    Settings settings;
    ThemeManager themeManager;
    GlobalHotkey hotkeys;
    Updater updater;
    updater.setQuitHandler(&quitApplication);

    // Theme and style sheet
    themeManager.setTheme(settings.theme());
    const auto applyStyleSheet = [&] { app.setStyleSheet(themeManager.styleSheet()); };
    QObject::connect(&themeManager, &ThemeManager::paletteChanged, &app, applyStyleSheet);
    QObject::connect(&themeManager, &ThemeManager::themeChanged, &app, applyStyleSheet);
    applyStyleSheet();
    QObject::connect(&settings, &Settings::themeChanged, &themeManager,
                     [&] { themeManager.setTheme(settings.theme()); });
    QObject::connect(SystemColorScheme::instance(), &SystemColorScheme::colorSchemeChanged, &themeManager,
                     [&] { themeManager.refreshDarkMode(); });

    // Plugins, all registered before the window takes its command words
    PluginManager plugins;
    const auto add = [&plugins](IPlugin *plugin) { plugins.registerPlugin(plugin); };
    add(new AppPlugin(&launcher, &plugins));
    add(new CalcPlugin(&plugins));
    add(new DirectoryPlugin(&plugins));
    auto *settingsPlugin = new SettingsPlugin(&settings, &plugins, &plugins);
    add(settingsPlugin);
    plugins.setSettings(&settings);
    add(new FilePlugin(&plugins));
    add(new TodoPlugin(&plugins));

    // Windows
    MainWindow window(&launcher, &plugins, &settings, &updater);
    window.setWindowIcon(windowIcon);
    FloatIcon floatIcon(&settings, &themeManager, &window);
    floatIcon.move(FloatIcon::startPosition(settings.floatIconPos()));
    QObject::connect(&settings, &Settings::showFloatIconChanged, &floatIcon,
                     [&] { floatIcon.setVisible(settings.showFloatIcon()); });

    QObject::connect(&app, &SingleApplication::instanceStarted, &window, &MainWindow::showAndActivate);
    window.showAndActivate();

    // Hotkeys
    const auto applyGlobalHotkey = [&] { hotkeys.setHotkey(settings.globalHotkey()); };
    const auto applyPluginHotkeys = [&] { registerPluginHotkeys(hotkeys, plugins, settings); };
    QObject::connect(&hotkeys, &GlobalHotkey::activated, &window, &MainWindow::toggleVisibility);
    QObject::connect(&settings, &Settings::globalHotkeyChanged, &hotkeys, applyGlobalHotkey);
    QObject::connect(&settings, &Settings::pluginHotkeyChanged, &hotkeys, applyPluginHotkeys);
    QObject::connect(&settings, &Settings::pluginEnabledChanged, &hotkeys, applyPluginHotkeys);
    QObject::connect(&hotkeys, &GlobalHotkey::commandActivated, &window, &MainWindow::activateCommand);
    suspendHotkeysWhileRecording(hotkeys);

    // Tray
    QSystemTrayIcon tray;
    QMenu trayMenu;
    tray.setIcon(applicationIcon());
    tray.setToolTip(QStringLiteral("Kavrik"));
    QAction *showAction = trayMenu.addAction(QCoreApplication::translate("Main", "Show"));
    QAction *settingsAction = trayMenu.addAction(QCoreApplication::translate("Main", "Settings"));
    QAction *restartAction = trayMenu.addAction(QCoreApplication::translate("Main", "Restart"));
    QAction *quitAction = trayMenu.addAction(QCoreApplication::translate("Main", "Quit"));
    tray.setContextMenu(&trayMenu);
    QObject::connect(showAction, &QAction::triggered, &window, &MainWindow::showAndActivate);
    QObject::connect(settingsAction, &QAction::triggered, &window, [&] {
        window.showAndActivate();
        window.openPluginView(settingsPlugin->command());
    });
    QObject::connect(restartAction, &QAction::triggered, &app, [&] {
        restartApplication(app, hotkeys, [&] {
            applyGlobalHotkey();
            applyPluginHotkeys();
        });
    });
    QObject::connect(quitAction, &QAction::triggered, &app, &quitApplication);
    QObject::connect(&tray, &QSystemTrayIcon::activated, &window, [&](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            window.toggleVisibility();
    });

    // What the window's first frame does not need follows once it is on screen, in start-up's
    // order: the floating icon, the hotkeys, the tray, then the installed applications that
    // changed since the last start and the icons not yet in the cache.
    whenFirstShown(&window, [&] {
        floatIcon.setVisible(settings.showFloatIcon());
        applyGlobalHotkey();
        applyPluginHotkeys();
        tray.setVisible(true);
        launcher.updateInstalledApplications();
        launcher.extractMissingIcons();
    });

    return app.exec();
}

} // namespace
