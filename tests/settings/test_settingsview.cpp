// The settings page on the real settings store (an isolated one): what it shows, what Save
// writes and signals, what Cancel drops, the plugin cards and the wheel guard.
#include "autostart.h"
#include "fakeplugin.h"
#include "filepermissions.h"
#include "hangguard.h"
#include "pluginmanager.h"
#include "settings.h"
#include "settingslog.h"
#include "settingslock.h"
#include "settingspage.h"
#include "settingsview.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// Plugins as "word,alias,alias" entries, registered in list order.
using Registrations = QStringList;

// Six registrations, but the settings plugin with its aliases gets no card, so the built-in set
// gives five cards.
const Registrations kBuiltIn{"app", "calc", "cd", "set,user,plugin", "file", "todo"};

QString keys(const QKeySequenceEdit *edit)
{
    // PortableText gives the English form, such as Ctrl+Alt+Space, whatever the locale, so it
    // compares directly with stored strings.
    return edit->keySequence().toString(QKeySequence::PortableText);
}

bool sendWheel(QWidget *target, QPoint pixelDelta, QPoint angleDelta)
{
    // The event lands at the widget's centre in its own coordinates; the global position is mapped
    // from that point.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent returns what the receiver's event handling returned.
    return QCoreApplication::sendEvent(target, &wheel);
}

} // namespace

// Each test builds its own Settings, PluginManager, SettingsView and SettingsPage through build(),
// after init has emptied the store and removed any autostart entry.
class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout();
    void emptyStoreShowsDefaults();
    void loading_data();
    void loading();
    void unknownEngineKeepsTheShownEntry();
    void showPage_data();
    void showPage();
    void cards_data();
    void cards();

    void untouchedSaveWritesNothing_data();
    void untouchedSaveWritesNothing();
    void saveOrder();
    void enableAllThenSave();
    void disableAllLeavesOtherControls();
    void clearedHotkeysSaveEmpty();
    void startOnBootFollowsTheBox();
    void cancel();
    void unsavedSettingsAreShown_data();
    void unsavedSettingsAreShown();

    void wheelGuard_data();
    void wheelGuard();
    void wheelOutsideAScrollArea();
    void keysStillReachTheCombo();

private:
    void build(const Registrations &registrations = kBuiltIn);

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PluginManager> m_plugins;
    std::unique_ptr<SettingsView> m_view;
    // A SettingsPage looks into m_view, so it is declared after it and reset before it.
    std::unique_ptr<SettingsPage> m_page;
};

void TestSettingsView::init()
{
    // An empty store, so defaults show unless a test stores values before build().
    fillStore({});
    // Removing the autostart entry keeps a file left by an earlier Start on boot test from being
    // seen by later checks.
    QFile::remove(Autostart::entryPath());
}

void TestSettingsView::cleanup()
{
    // Torn down in the reverse order of build: the page helper first, since it points into the
    // view, and Settings last, since the view and manager were given it.
    m_page.reset();
    m_view.reset();
    m_plugins.reset();
    m_settings.reset();
}

void TestSettingsView::build(const Registrations &registrations)
{
    m_settings = std::make_unique<Settings>();
    m_plugins = std::make_unique<PluginManager>();
    for (const QString &entry : registrations) {
        // The first word of an entry is the plugin's command and the rest its aliases:
        // "set,user,plugin" becomes set with aliases user and plugin.
        QStringList words = entry.split(QLatin1Char(','));
        const QString word = words.takeFirst();
        m_plugins->registerPlugin(new FakePlugin(word, words, m_plugins.get()));
    }
    // Settings reach the manager before the view is built.
    m_plugins->setSettings(m_settings.get());
    m_view = std::make_unique<SettingsView>(m_settings.get(), m_plugins.get());
    m_page = std::make_unique<SettingsPage>(m_view.get());
}

void TestSettingsView::layout()
{
    build();
    QStringList rows;
    for (int i = 0; i < m_page->navigation->count(); ++i)
        rows.append(m_page->navigation->item(i)->text());
    QCOMPARE(rows, (QStringList{"User", "Settings", "Plugins"}));
    // The page opens on Settings, row 1, and the stacked pages follow the list's row.
    QCOMPARE(m_page->navigation->currentRow(), 1);
    QCOMPARE(m_page->pages->count(), 3);
    QCOMPARE(m_page->pages->currentIndex(), 1);

    // Each page scrolls and starts with its title; the headings follow in their order.
    const QStringList titles{"User", "Settings", "Plugins"};
    // The Plugins page has no labels named section; its content is the cards.
    const QList<QStringList> headings{{"Application Behavior"}, {"Global Hotkey", "Theme", "Search Engine"}, {}};
    for (int i = 0; i < 3; ++i) {
        auto *scrollArea = qobject_cast<QScrollArea *>(m_page->pages->widget(i));
        QVERIFY(scrollArea);
        QVERIFY(scrollArea->widgetResizable());
        QLayout *body = scrollArea->widget()->layout();
        auto *title = qobject_cast<QLabel *>(body->itemAt(0)->widget());
        QVERIFY(title);
        QCOMPARE(title->objectName(), QStringLiteral("pageTitle"));
        QCOMPARE(title->text(), titles.at(i));
        QStringList found;
        for (QLabel *label : scrollArea->widget()->findChildren<QLabel *>(QStringLiteral("section")))
            found.append(label->text());
        QCOMPARE(found, headings.at(i));
    }

    // The names are given in alphabetical order, the order keys() returns them in.
    QCOMPARE(m_page->boxes.keys(), (QStringList{"Auto enter on empty args", "Auto hide on focus loss",
                                                "Require double-click to launch apps", "Show all apps when search is empty",
                                                "Show float icon", "Start on boot"}));
    QStringList engines;
    for (int i = 0; i < m_page->engine->count(); ++i)
        engines.append(m_page->engine->itemText(i));
    QCOMPARE(engines, (QStringList{"Bing", "Google", "Baidu", "DuckDuckGo"}));
    QStringList themes;
    for (int i = 0; i < m_page->theme->count(); ++i)
        themes.append(m_page->theme->itemText(i) + QLatin1Char('=') + m_page->theme->itemData(i).toString());
    // Each theme entry shows a label and carries a lower-case value; the value is what Save
    // stores, as saveOrder's dark shows.
    QCOMPARE(themes, (QStringList{"System=system", "Light=light", "Dark=dark"}));
    QVERIFY(!m_page->theme->isEditable());
    QVERIFY(!m_page->engine->isEditable());
    // The clear button lets the main hotkey be emptied, which Save stores as an empty string.
    QVERIFY(m_page->mainHotkey->isClearButtonEnabled());

    // A row chosen in the list shows its page.
    m_page->navigation->setCurrentRow(2);
    QCOMPARE(m_page->pages->currentIndex(), 2);
    m_page->navigation->setCurrentRow(0);
    QCOMPARE(m_page->pages->currentIndex(), 0);
}

void TestSettingsView::emptyStoreShowsDefaults()
{
    build();
    QCOMPARE(keys(m_page->mainHotkey), QStringLiteral("Ctrl+Alt+Space"));
    QCOMPARE(m_page->engine->currentText(), QStringLiteral("Bing"));
    QCOMPARE(m_page->theme->currentData().toString(), QStringLiteral("system"));
    QCOMPARE(m_page->box("Start on boot")->isChecked(), false);
    QCOMPARE(m_page->box("Show float icon")->isChecked(), true);
    QCOMPARE(m_page->box("Auto hide on focus loss")->isChecked(), false);
    QCOMPARE(m_page->box("Require double-click to launch apps")->isChecked(), true);
    QCOMPARE(m_page->box("Show all apps when search is empty")->isChecked(), true);
    QCOMPARE(m_page->box("Auto enter on empty args")->isChecked(), false);
    // Five boxes for six registrations, since the settings plugin has no card.
    QCOMPARE(m_page->pluginBoxes.size(), 5);
    for (QCheckBox *box : m_page->pluginBoxes)
        QVERIFY(box->isChecked());
    for (QKeySequenceEdit *edit : m_page->pluginHotkeys)
        QVERIFY(edit->keySequence().isEmpty());
    // Building the page with its defaults writes nothing to the store.
    QVERIFY(storeContents().isEmpty());
}

void TestSettingsView::loading_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("disabled");  // words whose box is unticked
    QTest::addColumn<QString>("calcHotkey");

    QTest::newRow("dark") << QVariantMap{{"theme", "dark"}} << "Ctrl+Alt+Space" << "dark" << "Bing" << QStringList() << "";
    // Theme values match only in lower case: both Dark and blue fall back to system.
    QTest::newRow("theme in another case")
        << QVariantMap{{"theme", "Dark"}} << "Ctrl+Alt+Space" << "system" << "Bing" << QStringList() << "";
    QTest::newRow("unknown theme")
        << QVariantMap{{"theme", "blue"}} << "Ctrl+Alt+Space" << "system" << "Bing" << QStringList() << "";
    QTest::newRow("engine") << QVariantMap{{"searchEngine", "DuckDuckGo"}} << "Ctrl+Alt+Space" << "system"
                            << "DuckDuckGo" << QStringList() << "";
    // Engine names match case-sensitively as well: google shows the default Bing.
    QTest::newRow("engine in another case")
        << QVariantMap{{"searchEngine", "google"}} << "Ctrl+Alt+Space" << "system" << "Bing" << QStringList() << "";
    // The two legacy numeric entries are shown as Ctrl+F1 when no globalHotkey is stored.
    QTest::newRow("legacy hotkey keys")
        << QVariantMap{{"hotkeyModifiers", 0x04000000}, {"hotkeyKey", 112}} << "Ctrl+F1" << "system" << "Bing"
        << QStringList() << "";
    // A stored globalHotkey takes precedence over the legacy pair.
    QTest::newRow("legacy keys under a stored hotkey")
        << QVariantMap{{"globalHotkey", "Meta+K"}, {"hotkeyModifiers", 0x04000000}, {"hotkeyKey", 112}} << "Meta+K"
        << "system" << "Bing" << QStringList() << "";
    // An empty stored hotkey stays empty instead of falling back to Ctrl+Alt+Space.
    QTest::newRow("empty hotkey") << QVariantMap{{"globalHotkey", ""}} << "" << "system" << "Bing" << QStringList() << "";
    // plugins/set is false as well, but set has no card, so only calc shows unticked; calc's
    // hotkey is shown although calc is off.
    QTest::newRow("plugin switched off and bound")
        << QVariantMap{{"plugins/calc", false}, {"pluginHotkeys/calc", "Ctrl+Alt+C"}, {"plugins/set", false}}
        << "Ctrl+Alt+Space" << "system" << "Bing" << QStringList{"calc"} << "Ctrl+Alt+C";
}

void TestSettingsView::loading()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, hotkey);
    QFETCH(QString, theme);
    QFETCH(QString, engine);
    QFETCH(QStringList, disabled);
    QFETCH(QString, calcHotkey);

    fillStore(stored);
    build();
    // SettingsLog records the Settings change signals by name; it is made after build, so only the
    // explicit load below is watched.
    SettingsLog log(m_settings.get());
    m_view->loadFromSettings();
    QCOMPARE(keys(m_page->mainHotkey), hotkey);
    QCOMPARE(m_page->theme->currentData().toString(), theme);
    QCOMPARE(m_page->engine->currentText(), engine);
    QStringList unticked;
    for (QCheckBox *box : m_page->pluginBoxes)
        if (!box->isChecked())
            unticked.append(box->property("cmd").toString());
    QCOMPARE(unticked, disabled);
    QCOMPARE(keys(m_page->pluginHotkey("calc")), calcHotkey);
    QCOMPARE(keys(m_page->pluginHotkey("app")), QString());
    // Loading reads only.
    QCOMPARE(log.emitted, QStringList());
    // asText(stored) is the store as fillStore wrote it; equality shows no key was added, removed
    // or rewritten.
    QCOMPARE(storeContents(), asText(stored));
}

void TestSettingsView::unknownEngineKeepsTheShownEntry()
{
    // A lower-case google matches no entry, so the box shows Bing until Google is picked by hand.
    fillStore({{"searchEngine", "google"}});
    build();
    m_page->engine->setCurrentText(QStringLiteral("Google"));
    // Cancel reloads from the store, yet the hand-picked entry stays, because the stored name
    // matches no entry to switch to.
    m_page->cancel->click();
    QCOMPARE(m_page->engine->currentText(), QStringLiteral("Google"));
    m_page->save->click();
    // Save then writes the shown entry over the unknown stored name.
    QCOMPARE(m_settings->searchEngine(), QStringLiteral("Google"));
}

void TestSettingsView::showPage_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("section");
    QTest::newRow("user") << "user" << 0;
    QTest::newRow("plugin") << "plugin" << 2;
    QTest::newRow("set") << "set" << 1;
    // Only the exact lower-case words user and plugin pick their own sections; an empty word,
    // another case or any other word opens Settings.
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("other case") << "User" << 1;
    QTest::newRow("any word") << "todo" << 1;
}

void TestSettingsView::showPage()
{
    QFETCH(QString, word);
    QFETCH(int, section);
    build();
    // The start row is set away from the expected one, so a showPage that did nothing would fail.
    m_page->navigation->setCurrentRow(section == 0 ? 2 : 0);
    m_view->showPage(word);
    QCOMPARE(m_page->navigation->currentRow(), section);
    QCOMPARE(m_page->pages->currentIndex(), section);
}

void TestSettingsView::cards_data()
{
    QTest::addColumn<Registrations>("registrations");
    QTest::addColumn<QStringList>("cards");

    QTest::newRow("built-in plugins") << kBuiltIn << QStringList{"app", "calc", "cd", "file", "todo"};
    // A plugin stands at its alphabetically first word, with its primary word on the card.
    QTest::newRow("alias sorts first") << Registrations{"zed,abc", "mid", "set,user,plugin"} << QStringList{"zed", "mid"};
    // Sorting ignores case, so app comes before Calc, while the label keeps the case the plugin
    // gives.
    QTest::newRow("primary word as the plugin gives it") << Registrations{"Calc", "app"} << QStringList{"app", "Calc"};
    // Cx sorts by its alias A, ahead of b.
    QTest::newRow("words compared without case") << Registrations{"b", "Cx,A"} << QStringList{"Cx", "b"};
    // With no settings plugin registered, every plugin gets a card.
    QTest::newRow("no settings plugin") << Registrations{"calc", "app"} << QStringList{"app", "calc"};
    QTest::newRow("settings plugin alone") << Registrations{"set,user,plugin"} << QStringList();
    QTest::newRow("no plugins") << Registrations() << QStringList();
}

void TestSettingsView::cards()
{
    QFETCH(Registrations, registrations);
    QFETCH(QStringList, cards);
    build(registrations);

    QStringList labels;
    // The card labels, in the order findChildren returns them, must equal the expected list.
    for (QFrame *card : m_view->findChildren<QFrame *>(QStringLiteral("pluginCard"))) {
        const auto *command = card->findChild<QLabel *>(QStringLiteral("pluginCommand"));
        labels.append(command->text());
        const QString word = command->text();
        // Each card's label named muted holds the manager's description of the card's word.
        const auto *description = card->findChild<QLabel *>(QStringLiteral("muted"));
        QCOMPARE(description->text(), m_plugins->commandDescription(word));
    }
    QCOMPARE(labels, cards);

    // Entry i of both lists lies on card i and names the card's plugin.
    QCOMPARE(m_page->pluginBoxes.size(), cards.size());
    QCOMPARE(m_page->pluginHotkeys.size(), cards.size());
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(m_page->pluginBoxes.at(i)->property("cmd").toString(), cards.at(i));
        QCOMPARE(m_page->pluginHotkeys.at(i)->property("cmd").toString(), cards.at(i));
        // A shared parent widget shows that the box and the editor sit on the same card.
        QCOMPARE(m_page->pluginBoxes.at(i)->parentWidget(), m_page->pluginHotkeys.at(i)->parentWidget());
        QCOMPARE(m_page->pluginBoxes.at(i)->text(), QStringLiteral("Enabled"));
        QCOMPARE(m_page->pluginHotkeys.at(i)->toolTip(), QStringLiteral("Global plugin hotkey"));
        QCOMPARE(m_page->pluginHotkeys.at(i)->minimumWidth(), 150);
        QCOMPARE(m_page->pluginHotkeys.at(i)->maximumWidth(), 150);
        QVERIFY(m_page->pluginHotkeys.at(i)->isClearButtonEnabled());
    }

    // The bulk switches have nothing to do without cards, and never touch the store.
    m_page->disableAll->click();
    m_page->enableAll->click();
    QVERIFY(storeContents().isEmpty());
}

void TestSettingsView::untouchedSaveWritesNothing_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::newRow("empty store") << QVariantMap();
    // Every option stored with a non-default value, including an empty app hotkey; a Save with
    // nothing changed must leave them all as they are.
    QTest::newRow("every option set") << QVariantMap{
        {"globalHotkey", "Meta+Space"}, {"searchEngine", "Baidu"}, {"theme", "light"},
        {"showFloatIcon", false}, {"autoHideOnFocusLoss", true}, {"appLaunchRequiresDoubleClick", false},
        {"showAllAppsWhenSearchEmpty", false}, {"pluginAutoEnter", true}, {"plugins/todo", false},
        {"pluginHotkeys/todo", "Ctrl+Alt+T"}, {"pluginHotkeys/app", ""}};
}

void TestSettingsView::untouchedSaveWritesNothing()
{
    QFETCH(QVariantMap, stored);
    fillStore(stored);
    build();
    SettingsLog log(m_settings.get());
    m_page->save->click();
    // A second Save with nothing new must write nothing either.
    m_page->save->click();
    QCOMPARE(log.emitted, QStringList());
    QCOMPARE(storeContents(), asText(stored));
    // Start on boot is unticked in both rows, so no autostart entry is created.
    QVERIFY(!QFile::exists(Autostart::entryPath()));
}

void TestSettingsView::saveOrder()
{
    // app starts disabled, so ticking its box is a change that Save must write.
    fillStore({{"plugins/app", false}});
    build();
    SettingsLog log(m_settings.get());
    QSignalSpy closed(m_view.get(), &SettingsView::closeRequested);

    // Edited in an order of its own; Save hands the values on in its fixed order, every flag
    // before any plugin hotkey, each pass in card order.
    m_page->pluginHotkey("todo")->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    m_page->pluginHotkey("app")->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+A")));
    m_page->pluginBox("todo")->setChecked(false);
    m_page->pluginBox("app")->setChecked(true);
    m_page->box("Auto enter on empty args")->setChecked(true);
    m_page->box("Show all apps when search is empty")->setChecked(false);
    m_page->box("Require double-click to launch apps")->setChecked(false);
    m_page->box("Auto hide on focus loss")->setChecked(true);
    m_page->box("Show float icon")->setChecked(false);
    m_page->box("Start on boot")->setChecked(true);
    // Index 2 is Dark, after System and Light.
    m_page->theme->setCurrentIndex(2);
    m_page->engine->setCurrentText(QStringLiteral("Google"));
    m_page->mainHotkey->setKeySequence(QKeySequence(QStringLiteral("Meta+Space")));

    // A receiver of the first signal sees the later options still unwritten.
    QString themeWhenHotkeyChanged;
    connect(m_settings.get(), &Settings::globalHotkeyChanged, this,
            [&] { themeWhenHotkeyChanged = m_settings->theme(); });

    m_page->save->click();
    // Only changed options are signalled: calc and cd were left alone and do not appear.
    QCOMPARE(log.emitted, (QStringList{"globalHotkeyChanged", "searchEngineChanged", "themeChanged", "autoStartChanged",
                                       "showFloatIconChanged", "autoHideOnFocusLossChanged",
                                       "appLaunchRequiresDoubleClickChanged", "showAllAppsWhenSearchEmptyChanged",
                                       "pluginAutoEnterChanged", "pluginEnabledChanged:app", "pluginEnabledChanged:todo",
                                       "pluginHotkeyChanged:app", "pluginHotkeyChanged:todo"}));
    // The hotkey is written and signalled before the theme, so the handler still reads the stored
    // system.
    QCOMPARE(themeWhenHotkeyChanged, QStringLiteral("system"));
    // Save does not ask the page to close.
    QCOMPARE(closed.count(), 0);

    const QVariantMap expected{
        {"globalHotkey", "Meta+Space"}, {"searchEngine", "Google"}, {"theme", "dark"}, {"autoStart", true},
        {"showFloatIcon", false}, {"autoHideOnFocusLoss", true}, {"appLaunchRequiresDoubleClick", false},
        {"showAllAppsWhenSearchEmpty", false}, {"pluginAutoEnter", true}, {"plugins/app", true},
        {"plugins/todo", false}, {"pluginHotkeys/app", "Ctrl+Alt+A"}, {"pluginHotkeys/todo", "Ctrl+Alt+T"}};
    // The store holds exactly these keys; autoStart is now true.
    QCOMPARE(storeContents(), asText(expected));
    // The page keeps what was saved.
    QCOMPARE(keys(m_page->mainHotkey), QStringLiteral("Meta+Space"));
    QCOMPARE(m_page->theme->currentIndex(), 2);
}

void TestSettingsView::enableAllThenSave()
{
    fillStore({{"plugins/calc", false}, {"plugins/todo", false}, {"plugins/set", false}});
    build();
    SettingsLog log(m_settings.get());
    m_page->enableAll->click();
    for (QCheckBox *box : m_page->pluginBoxes)
        QVERIFY(box->isChecked());
    QCOMPARE(m_settings->isPluginEnabled(QStringLiteral("calc")), false); // nothing stored before Save
    m_page->save->click();
    QCOMPARE(log.emitted, (QStringList{"pluginEnabledChanged:calc", "pluginEnabledChanged:todo"}));
    // The settings plugin has no card: its flag is never written.
    QCOMPARE(m_settings->isPluginEnabled(QStringLiteral("set")), false);
}

void TestSettingsView::disableAllLeavesOtherControls()
{
    fillStore({{"pluginHotkeys/cd", "Ctrl+Alt+D"}, {"pluginAutoEnter", true}});
    build();
    m_page->disableAll->click();
    for (QCheckBox *box : m_page->pluginBoxes)
        QVERIFY(!box->isChecked());
    // Disable All touches only the Enabled boxes; the auto-enter box and cd's hotkey keep their
    // values.
    QVERIFY(m_page->box("Auto enter on empty args")->isChecked());
    QCOMPARE(keys(m_page->pluginHotkey("cd")), QStringLiteral("Ctrl+Alt+D"));
    // The store still has cd enabled, since nothing is written before Save.
    QCOMPARE(m_settings->isPluginEnabled(QStringLiteral("cd")), true);
    // A load ticks the boxes of the plugins stored as enabled again.
    m_view->loadFromSettings();
    for (QCheckBox *box : m_page->pluginBoxes)
        QVERIFY(box->isChecked());
}

void TestSettingsView::clearedHotkeysSaveEmpty()
{
    fillStore({{"pluginHotkeys/calc", "Ctrl+Alt+C"}});
    build();
    SettingsLog log(m_settings.get());
    m_page->mainHotkey->clear();
    m_page->pluginHotkey("calc")->clear();
    m_page->save->click();
    // Both cleared editors count as changes and are stored as empty strings, not removed.
    QCOMPARE(log.emitted, (QStringList{"globalHotkeyChanged", "pluginHotkeyChanged:calc"}));
    QCOMPARE(storeContents(), asText({{"globalHotkey", ""}, {"pluginHotkeys/calc", ""}}));
    QCOMPARE(m_settings->globalHotkey(), QString());
}

void TestSettingsView::startOnBootFollowsTheBox()
{
    build();
    m_page->box("Start on boot")->setChecked(true);
    m_page->save->click();
    QFile entry(Autostart::entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The entry's Exec line is the one Autostart builds from this binary's path, ended by a
    // newline.
    QVERIFY(entry.readAll().contains(
        "Exec=" + Autostart::execLine(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));
    entry.close();

    m_page->box("Start on boot")->setChecked(false);
    m_page->save->click();
    // Unticking and saving removes the entry file, and autoStart is stored as false over the
    // earlier true.
    QVERIFY(!QFile::exists(Autostart::entryPath()));
    QCOMPARE(storeContents(), asText({{"autoStart", false}}));
}

void TestSettingsView::cancel()
{
    fillStore({{"theme", "light"}, {"pluginHotkeys/file", "Ctrl+Alt+F"}});
    build();
    SettingsLog log(m_settings.get());
    QSignalSpy closed(m_view.get(), &SettingsView::closeRequested);
    // The store as it stood before any edit, compared again after Cancel.
    const StoreText before = storeContents();

    m_page->theme->setCurrentIndex(2);
    m_page->box("Show float icon")->setChecked(false);
    m_page->pluginHotkey("file")->clear();
    // Disable All and a cleared hotkey are undone by Cancel like the other edits.
    m_page->disableAll->click();
    m_page->navigation->setCurrentRow(2);
    // The controls are restored before the page asks to close.
    bool restoredFirst = false;
    // Checked inside the handler: when closeRequested fires, Cancel has already put back Light
    // (index 1) and the ticked box.
    connect(m_view.get(), &SettingsView::closeRequested, this, [&] {
        restoredFirst = m_page->theme->currentIndex() == 1 && m_page->box("Show float icon")->isChecked();
    });
    m_page->cancel->click();

    QCOMPARE(closed.count(), 1);
    QVERIFY(restoredFirst);
    QCOMPARE(keys(m_page->pluginHotkey("file")), QStringLiteral("Ctrl+Alt+F"));
    for (QCheckBox *box : m_page->pluginBoxes)
        QVERIFY(box->isChecked());
    QCOMPARE(m_page->navigation->currentRow(), 2); // the section stays as it was
    QCOMPARE(log.emitted, QStringList());
    QCOMPARE(storeContents(), before);

    // Save, then Cancel: the page closes on the saved values and Cancel writes nothing.
    m_page->theme->setCurrentIndex(2);
    m_page->save->click();
    log.emitted.clear();
    m_page->cancel->click();
    // Cancel asks to close each time, saved or not, so the count rises to 2.
    QCOMPARE(closed.count(), 2);
    // Cancel reloads a store that now holds dark, so the saved index stays.
    QCOMPARE(m_page->theme->currentIndex(), 2);
    QCOMPARE(log.emitted, QStringList());
}

void TestSettingsView::unsavedSettingsAreShown_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("cause"); // a part of what the page shows
    QTest::newRow("none") << "none" << "";
    QTest::newRow("read-only file") << "read-only file" << "is not writable";
    QTest::newRow("lock held by another machine") << "lock" << "Kavrik.conf.lock is held by another process";
}

// Save that leaves settings unsaved says so on the page, and why; the line goes once they are
// saved after all (a lock that came free) or the page is loaded again. A Save that works shows
// nothing.
void TestSettingsView::unsavedSettingsAreShown()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, cause);
    QVERIFY(letFilePermissionsCount());
    const QString file = settingsFilePath();
    const QString lock = file + QStringLiteral(".lock");
    fillStore({{"theme", "light"}});
    // The guard gives the owner read and write again and removes the lock however the test ends,
    // so later tests find a writable store.
    const auto cleanup = qScopeGuard([&] {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(lock);
    });
    if (obstacle == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    else if (obstacle == QLatin1String("lock"))
        putLockOfAnotherMachine(lock);
    build();
    // Shown so that isVisible() can tell a notice on screen from a hidden label.
    m_view->show();
    // Gathers the visible labels that begin with Settings not saved; hidden ones are left out.
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel *label : m_view->findChildren<QLabel *>())
            if (label->isVisible() && label->text().startsWith(QLatin1String("Settings not saved")))
                texts.append(label->text());
        return texts;
    };

    m_page->theme->setCurrentIndex(2);
    m_page->save->click();
    // Settings holds dark in memory even when the file could not be written.
    QCOMPARE(m_settings->theme(), QStringLiteral("dark"));
    if (obstacle == QLatin1String("none")) {
        QCOMPARE(shown(), QStringList());
        QCOMPARE(storeContents().value("theme"), QStringLiteral("dark"));
        return;
    }
    QCOMPARE(shown().size(), 1);
    const QString notice = shown().constFirst();
    QVERIFY2(notice.startsWith(QLatin1String("Settings not saved: ")) && notice.contains(cause), qPrintable(notice));
    // The file still says light, so the notice matches a write that really failed.
    QCOMPARE(storeContents().value("theme"), QStringLiteral("light"));

    if (obstacle == QLatin1String("lock")) {
        // Once the lock is gone the pending write goes through with no further Save: the notice
        // goes and the file gets dark.
        QVERIFY(QFile::remove(lock));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList(), kHangGuardMs);
        QCOMPARE(storeContents().value("theme"), QStringLiteral("dark"));
    } else {
        // For the read-only file, a load clears the notice.
        m_view->loadFromSettings();
        QCOMPARE(shown(), QStringList());
        QCOMPARE(m_page->theme->currentIndex(), 2); // what was not saved is in effect
    }
}

void TestSettingsView::wheelGuard_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QPoint>("pixelDelta");
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<int>("expected");

    // The bar moves by minus the vertical delta: 300 minus 120 gives 180.
    QTest::newRow("one notch away from the user") << 300 << QPoint() << QPoint(0, 120) << 180;
    // When both are given the pixel delta is used: 100 minus (−40) gives 140, not 100 minus 360.
    QTest::newRow("pixel delta wins over angle") << 100 << QPoint(0, -40) << QPoint(0, 360) << 140;
    // A purely horizontal delta leaves the bar where it is.
    QTest::newRow("horizontal wheel") << 300 << QPoint() << QPoint(120, 0) << 300;
    // The horizontal pixel delta is used over the vertical angle, and it has no vertical part, so
    // the bar stays at 300.
    QTest::newRow("horizontal pixels, vertical angle") << 300 << QPoint(15, 0) << QPoint(0, 120) << 300;
    // The bar's range clamps the move: at 0 a notch up stays 0, at 1000 a notch down stays 1000.
    QTest::newRow("at the top") << 0 << QPoint() << QPoint(0, 120) << 0;
    QTest::newRow("at the bottom") << 1000 << QPoint() << QPoint(0, -120) << 1000;
}

void TestSettingsView::wheelGuard()
{
    QFETCH(int, start);
    QFETCH(QPoint, pixelDelta);
    QFETCH(QPoint, angleDelta);
    QFETCH(int, expected);

    fillStore({{"theme", "light"}});
    build();
    m_view->resize(600, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), kHangGuardMs));
    // Both combo boxes lie in the scroll area of the Settings page, stack index 1.
    for (QComboBox *combo : {m_page->theme, m_page->engine}) {
        auto *scrollArea = qobject_cast<QScrollArea *>(m_page->pages->widget(1));
        QScrollBar *bar = scrollArea->verticalScrollBar();
        bar->setRange(0, 1000); // content taller than the view, whatever the fonts
        // Set again for each combo, since the first pass may have moved the bar.
        bar->setValue(start);
        const int index = combo->currentIndex();
        QVERIFY(sendWheel(combo, pixelDelta, angleDelta));
        QCOMPARE(bar->value(), expected);
        // The wheel scrolls the page instead of changing the combo's entry.
        QCOMPARE(combo->currentIndex(), index);
    }
}

void TestSettingsView::wheelOutsideAScrollArea()
{
    build();
    QComboBox loose;
    loose.addItems({"one", "two", "three"});
    loose.setCurrentIndex(1);
    // The view's event filter on a combo outside any scroll area still keeps the wheel from
    // changing its entry.
    loose.installEventFilter(m_view.get());
    QVERIFY(sendWheel(&loose, QPoint(), QPoint(0, -120)));
    QCOMPARE(loose.currentIndex(), 1);
}

void TestSettingsView::keysStillReachTheCombo()
{
    build();
    m_view->show();
    // The window must be active for the key clicks to reach the focused combo.
    QVERIFY(QTest::qWaitForWindowActive(m_view.get(), kHangGuardMs));
    m_page->theme->setFocus();
    QTest::keyClick(m_page->theme, Qt::Key_Down);
    // Down moves from the default System, index 0, to Light.
    QCOMPARE(m_page->theme->currentIndex(), 1);
    // Down on the engine box goes from Bing to Google; the wheel guard leaves keys alone.
    QTest::keyClick(m_page->engine, Qt::Key_Down);
    QCOMPARE(m_page->engine->currentText(), QStringLiteral("Google"));
}

QTEST_MAIN(TestSettingsView)
#include "test_settingsview.moc"
