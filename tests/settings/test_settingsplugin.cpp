// The "set" command: its row, its words and how it hands out, reloads and forgets its page.
#include "chinesetranslation.h"
#include "fakeplugin.h"
#include "pluginmanager.h"
#include "settings.h"
#include "settingsplugin.h"
#include "settingspage.h"
#include "settingsview.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The settings pages that exist: without a window to hold them, they are top-level widgets.
QList<QWidget *> pages()
{
    QList<QWidget *> found;
    // Only widgets that are a SettingsView count, so cleanup's qDeleteAll(pages()) deletes
    // settings pages and no other top-level widget.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<SettingsView *>(widget))
            found.append(widget);
    return found;
}

} // namespace

// Each test starts from an emptied store, with a fake "calc" plugin registered before the
// SettingsPlugin, so the registry holds more than the plugin under test.
class TestSettingsPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void words();
    void query_data();
    void query();
    void executeDoesNothing();
    void prepareBeforeThePageExists();
    void everyOpeningReloads();
    void openingsThroughTheRegistry_data();
    void openingsThroughTheRegistry();
    void cancelClosesOnceHoweverOftenOpened();
    void destroyedPageIsBuiltAgain();
    void pageOutlivesThePlugin();
    void chineseRow();

private:
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PluginManager> m_plugins;
    // Kept as a raw pointer; pageOutlivesThePlugin deletes the plugin itself and sets this to
    // null.
    SettingsPlugin *m_plugin = nullptr;
};

void TestSettingsPlugin::init()
{
    // Clearing the store first makes every test start from default values, so no section, flag or
    // hotkey carries over from an earlier test.
    QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear();
    m_settings = std::make_unique<Settings>();
    m_plugins = std::make_unique<PluginManager>();
    m_plugins->registerPlugin(new FakePlugin(QStringLiteral("calc"), {}, m_plugins.get()));
    m_plugin = new SettingsPlugin(m_settings.get(), m_plugins.get(), m_plugins.get());
    m_plugins->registerPlugin(m_plugin);
    m_plugins->setSettings(m_settings.get());
}

void TestSettingsPlugin::cleanup()
{
    // The page belongs to whoever shows it; here nobody does.
    qDeleteAll(pages());
    // The manager goes before Settings, and Settings is reset last, since both the manager and the
    // plugin were handed a pointer to it.
    m_plugins.reset();
    m_settings.reset();
}

void TestSettingsPlugin::words()
{
    QCOMPARE(m_plugin->command(), QStringLiteral("set"));
    // The aliases are exactly user and plugin, in that order.
    QCOMPARE(m_plugin->aliases(), (QStringList{"user", "plugin"}));
    QCOMPARE(m_plugin->description(), QStringLiteral("Open Settings"));
    QVERIFY(m_plugin->hasView());
    // Each of the three words resolves through the registry to the very same plugin object.
    for (const char *word : {"set", "user", "plugin"})
        QCOMPARE(m_plugins->plugin(QString::fromLatin1(word)), m_plugin);
}

void TestSettingsPlugin::query_data()
{
    QTest::addColumn<QString>("args");
    // Whatever the arguments, including none or only blanks, the plugin gives the same single row.
    QTest::newRow("empty") << "";
    QTest::newRow("text") << "abc";
    QTest::newRow("blanks") << "   ";
}

void TestSettingsPlugin::query()
{
    QFETCH(QString, args);
    // Queried through the alias user rather than set, so the registry's alias lookup is part of
    // what is checked.
    const QVariantList rows = m_plugins->queryCommand(QStringLiteral("user"), args);
    QCOMPARE(rows.size(), 1);
    // QCOMPARE on maps checks every key, so the row has exactly these three keys, the icon an
    // empty string.
    const QVariantMap expected{{"title", "Settings"},
                               {"subtitle", "Modify global hotkey, window style and other settings"},
                               {"icon", ""}};
    QCOMPARE(rows.first().toMap(), expected);
}

void TestSettingsPlugin::executeDoesNothing()
{
    // execute returns true for an empty action and for a launch action alike, and neither one
    // builds a page.
    QVERIFY(m_plugin->execute({}));
    QVERIFY(m_plugin->execute({{"type", "launch"}, {"data", "x"}, {"plugin", "set"}}));
    QVERIFY(pages().isEmpty());
}

void TestSettingsPlugin::prepareBeforeThePageExists()
{
    // prepareView before any page exists only records the word; no widget is built yet.
    m_plugin->prepareView(QStringLiteral("plugin"));
    QVERIFY(pages().isEmpty());
    // The first view() builds the page, on the section of the word given.
    auto *page = qobject_cast<SettingsView *>(m_plugin->view());
    QVERIFY(page);
    // Row 2 is Plugins, in the order User, Settings, Plugins.
    QCOMPARE(SettingsPage(page).navigation->currentRow(), 2);
    // A second view() returns the same page instead of building another.
    QCOMPARE(m_plugin->view(), page);
}

void TestSettingsPlugin::everyOpeningReloads()
{
    // Without a prepareView, view() opens on the Settings section, row 1.
    QWidget *page = m_plugin->view();
    SettingsPage controls(page);
    QCOMPARE(controls.navigation->currentRow(), 1);

    // An edit left unsaved and a section chosen by hand give way at the next opening.
    controls.box("Show float icon")->setChecked(false);
    controls.navigation->setCurrentRow(0);
    // The theme is changed in Settings directly, not on the page, so only a reload at the next
    // view() can show it.
    m_settings->setTheme(QStringLiteral("dark"));
    // The reopened page is the same widget, now reloaded: box ticked again, theme dark, section
    // back on Settings.
    QCOMPARE(m_plugin->view(), page);
    QVERIFY(controls.box("Show float icon")->isChecked());
    QCOMPARE(controls.theme->currentData().toString(), QStringLiteral("dark"));
    QCOMPARE(controls.navigation->currentRow(), 1);
}

void TestSettingsPlugin::openingsThroughTheRegistry_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("sections");
    // The words of a row are opened in turn; the section follows the latest word, and set goes
    // back to row 1 after user.
    QTest::newRow("user, then set") << QStringList{"user", "set"} << QList<int>{0, 1};
    QTest::newRow("plugin after user") << QStringList{"user", "plugin"} << QList<int>{0, 2};
    // Through the registry, PLUGIN and User open sections 2 and 0 just as their lower-case words
    // do.
    QTest::newRow("any case") << QStringList{"PLUGIN", "User"} << QList<int>{2, 0};
}

void TestSettingsPlugin::openingsThroughTheRegistry()
{
    QFETCH(QStringList, words);
    QFETCH(QList<int>, sections);
    QWidget *first = nullptr;
    for (int i = 0; i < words.size(); ++i) {
        QWidget *page = m_plugins->viewForCommand(words.at(i));
        // The first page is kept so each later opening can be checked to give the same widget.
        if (!first)
            first = page;
        QCOMPARE(page, first);
        QCOMPARE(SettingsPage(page).navigation->currentRow(), sections.at(i));
    }
}

void TestSettingsPlugin::cancelClosesOnceHoweverOftenOpened()
{
    QSignalSpy closeRequested(m_plugin, &IPlugin::viewCloseRequested);
    QWidget *page = nullptr;
    // Three openings of the same page; a single Cancel must still give one close request, not one
    // per opening.
    for (int i = 0; i < 3; ++i)
        page = m_plugins->viewForCommand(QStringLiteral("set"));
    SettingsPage(page).cancel->click();
    QCOMPARE(closeRequested.count(), 1);
    // Save does not ask to close, so the count stays at 1.
    SettingsPage(page).save->click();
    QCOMPARE(closeRequested.count(), 1);
}

void TestSettingsPlugin::destroyedPageIsBuiltAgain()
{
    m_plugins->viewForCommand(QStringLiteral("user"));
    // The page is deleted behind the plugin's back; the next view() must notice and build a new
    // one.
    delete m_plugin->view();
    QWidget *page = m_plugin->view();
    QVERIFY(page);
    // The new page still opens on User, the section last asked for before the old page went.
    QCOMPARE(SettingsPage(page).navigation->currentRow(), 0);
    // The spy starts after the rebuild, so one request shows that the new page's Cancel is wired
    // to the plugin.
    QSignalSpy closeRequested(m_plugin, &IPlugin::viewCloseRequested);
    SettingsPage(page).cancel->click();
    QCOMPARE(closeRequested.count(), 1);
}

void TestSettingsPlugin::pageOutlivesThePlugin()
{
    // A QPointer turns null if the page is deleted along with the plugin; the check below shows
    // that it is not.
    QPointer<QWidget> page = m_plugin->view();
    delete m_plugin;
    m_plugin = nullptr;
    QVERIFY(page);
    SettingsPage(page).cancel->click(); // nobody listens any more; nothing breaks
    delete page;
}

void TestSettingsPlugin::chineseRow()
{
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    // Row and description are read while the translation is loaded; remove() runs before the
    // comparisons, so a failing QCOMPARE does not leave the translation installed.
    const QVariantMap row = m_plugin->query(QString()).first().toMap();
    const QString description = m_plugins->commandDescription(QStringLiteral("set"));
    chinese.remove();
    QCOMPARE(row.value("title").toString(), QStringLiteral("设置"));
    QCOMPARE(row.value("subtitle").toString(), QStringLiteral("修改全局热键、窗口样式等配置"));
    // The manager's description stays in English although the row is translated.
    QCOMPARE(description, QStringLiteral("Open Settings"));
}

QTEST_MAIN(TestSettingsPlugin)
#include "test_settingsplugin.moc"
