// The settings page inside the launcher window: each way of opening it lands on its section,
// and Save leaves the page open while the window follows the new options.
#include "hangguard.h"
#include "managementicon.h"
#include "settingsplugin.h"
#include "settingspage.h"
#include "settingsview.h"
#include "windowfixture.h"

#include <QTest>

#include <memory>

namespace {

// The objects of a run as start-up builds them, with the settings plugin registered between
// the others; the store is emptied first.
struct SettingsWindow
{
    SettingsWindow()
        : launcher((windowfixture::clearPins(), QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear(), nullptr))
    {
        plugins.registerPlugin(new FakePlugin(QStringLiteral("calc"), QStringLiteral("Calculator"), false, &plugins));
        settingsPlugin = new SettingsPlugin(&settings, &plugins, &plugins);
        plugins.registerPlugin(settingsPlugin);
        plugins.setSettings(&settings);
        window = std::make_unique<MainWindow>(&launcher, &plugins, &settings, &updater);
        commandLine = window->findChild<CommandLineEdit *>();
        stack = window->findChild<QStackedWidget *>();
        list = window->findChild<QListWidget *>();
    }

    // What the window shows in its page stack: the settings page's section, or -1.
    int shownSection() const
    {
        auto *page = qobject_cast<SettingsView *>(stack->currentWidget());
        return page && stack->isVisible() ? SettingsPage(page).navigation->currentRow() : -1;
    }

    void search(const QString &line)
    {
        commandLine->setCommandLine(line);
        QMetaObject::invokeMethod(window.get(), "performSearch");
    }

    AppLauncher launcher;
    Settings settings;
    Updater updater;
    PluginManager plugins;
    SettingsPlugin *settingsPlugin = nullptr;
    std::unique_ptr<MainWindow> window;
    CommandLineEdit *commandLine = nullptr;
    QStackedWidget *stack = nullptr;
    QListWidget *list = nullptr;
};

} // namespace

class TestSettingsPageWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openers_data();
    void openers();
    void saveKeepsThePageOpen();
    void arrowKeysBelongToThePage();
};

void TestSettingsPageWindow::initTestCase()
{
    windowfixture::prepareEnvironment(0);
}

void TestSettingsPageWindow::openers_data()
{
    QTest::addColumn<QString>("typed");  // entered in the command line; empty: another opener
    QTest::addColumn<bool>("icon");      // the management icon
    QTest::addColumn<int>("section");

    QTest::newRow("set") << "set" << false << 1;
    QTest::newRow("user") << "user" << false << 0;
    QTest::newRow("plugin") << "plugin" << false << 2;
    QTest::newRow("plugin with blanks") << "plugin   " << false << 2;
    QTest::newRow("management icon") << "" << true << 0;
    QTest::newRow("the plugin's own word, as the tray asks") << "" << false << 1;
}

void TestSettingsPageWindow::openers()
{
    QFETCH(QString, typed);
    QFETCH(bool, icon);
    QFETCH(int, section);

    SettingsWindow w;
    w.window->showAndActivate();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get(), kHangGuardMs));
    // Another section chosen by hand before gives way to the opener's.
    w.window->openPluginView(QStringLiteral("set"));
    SettingsPage(w.stack->currentWidget()).navigation->setCurrentRow(section == 2 ? 0 : 2);
    w.search(QString());
    QCOMPARE(w.shownSection(), -1);

    if (!typed.isEmpty()) {
        w.search(typed);
        QTest::keyClick(w.commandLine->lineEdit(), Qt::Key_Return);
    } else if (icon) {
        auto *managementIcon = w.commandLine->findChild<ManagementIcon *>();
        QTest::mouseClick(managementIcon, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    } else {
        w.window->openPluginView(w.settingsPlugin->command());
    }
    QCOMPARE(w.shownSection(), section);
    QVERIFY(w.window->isVisible());

    // Cancel leaves the page for the result list.
    SettingsPage(w.stack->currentWidget()).cancel->click();
    QCOMPARE(w.stack->currentWidget(), w.list);
}

void TestSettingsPageWindow::saveKeepsThePageOpen()
{
    SettingsWindow w;
    w.window->showAndActivate();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get(), kHangGuardMs));
    w.search(QString());
    QVERIFY(w.list->count() > 0); // every application on an empty line

    // Opened as the tray does, on whatever the line holds.
    QVERIFY(w.window->openPluginView(w.settingsPlugin->command()));
    SettingsPage page(w.stack->currentWidget());
    page.navigation->setCurrentRow(0);
    page.box("Show all apps when search is empty")->setChecked(false);
    page.box("Auto hide on focus loss")->setChecked(true);
    page.save->click();
    QCOMPARE(w.shownSection(), 0);
    QCOMPARE(w.settings.showAllAppsWhenSearchEmpty(), false);

    // The rows behind the page already follow the option.
    page.cancel->click();
    QCOMPARE(w.stack->currentWidget(), w.list);
    QCOMPARE(w.list->count(), 0);
}

void TestSettingsPageWindow::arrowKeysBelongToThePage()
{
    SettingsWindow w;
    w.window->showAndActivate();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get(), kHangGuardMs));
    w.search(QString());
    QVERIFY(w.list->count() > 1);

    w.search(QStringLiteral("set"));
    QTest::keyClick(w.commandLine->lineEdit(), Qt::Key_Return);
    SettingsPage page(w.stack->currentWidget());
    page.theme->setFocus();
    QTest::keyClick(page.theme, Qt::Key_Down);
    QCOMPARE(page.theme->currentIndex(), 1);
    page.navigation->setFocus();
    QTest::keyClick(page.navigation, Qt::Key_Up);
    QCOMPARE(w.shownSection(), 0);

    // Back on the result list, the arrows move its selection from the command line again.
    page.cancel->click();
    w.search(QString());
    w.commandLine->lineEdit()->setFocus();
    QTest::keyClick(w.commandLine->lineEdit(), Qt::Key_Down);
    QCOMPARE(w.list->currentRow(), 1);
}

QTEST_MAIN(TestSettingsPageWindow)
#include "test_settingspage_window.moc"
