/*
 * Tests PluginManager: registering plugins under their command and aliases, lookups, the enabled
 * and auto-enter flags read from Settings, sending action maps to a named plugin or to built-in
 * handling, and handing out a plugin's view. FakePlugin records every query, execute and
 * prepareView call, so a test can check what reached which plugin. Registry builds the common
 * three-plugin setup. URLs go through Shell handlers installed for the whole test case, and init
 * clears the stored settings and captured URLs before each test.
 */
#include "hangguard.h"
#include "iplugin.h"
#include "messagelog.h"
#include "pluginmanager.h"
#include "settings.h"
#include "shell.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

// Answers every query with one row titled "word:args", returns the fixed m_answer from execute,
// and builds its view on first request only when it has a page.
class FakePlugin : public IPlugin
{
public:
    FakePlugin(QString word, QStringList aliases, QString description, bool page, bool answer,
               QObject *parent)
        : IPlugin(parent), m_word(std::move(word)), m_aliases(std::move(aliases)),
          m_description(std::move(description)), m_page(page), m_answer(answer)
    {
    }
    // The view is created without a parent, so the plugin deletes it itself; the QPointer turns to
    // null if the widget is deleted elsewhere first.
    ~FakePlugin() override { delete m_view; }

    QString command() const override { return m_word; }
    QStringList aliases() const override { return m_aliases; }
    QString description() const override { return m_description; }
    QVariantList query(const QString &args) override
    {
        queries << args;
        return {QVariantMap{{"title", m_word + ":" + args}}};
    }
    bool execute(const QVariantMap &action) override
    {
        executed << action;
        return m_answer;
    }
    bool hasView() const override { return m_page; }
    void prepareView(const QString &cmd) override { prepared << cmd; }
    QWidget *view() override
    {
        if (m_page && !m_view)
            m_view = new QWidget;
        return m_view;
    }

    // Public call logs in arrival order, read directly by the tests.
    QStringList queries;
    QList<QVariantMap> executed;
    QStringList prepared;

private:
    QString m_word;
    QStringList m_aliases;
    QString m_description;
    bool m_page;
    bool m_answer;
    QPointer<QWidget> m_view;
};

// A registry with a page plugin ("todo", alias "tasks"), a plain one ("calc") and one whose
// actions fail ("cd").
struct Registry {
    // The plugins are children of the manager and are deleted with it; the three pointers stay
    // valid for the Registry's lifetime.
    Registry()
    {
        todo = new FakePlugin("todo", {"tasks"}, "Tasks", true, true, &manager);
        calc = new FakePlugin("calc", {}, "Calculator", false, true, &manager);
        cd = new FakePlugin("cd", {}, "Folders", false, false, &manager);
        manager.registerPlugin(todo);
        manager.registerPlugin(calc);
        manager.registerPlugin(cd);
    }
    PluginManager manager;
    FakePlugin *todo;
    FakePlugin *calc;
    FakePlugin *cd;
};

// The order of commands() is not part of what is compared, so the list is sorted first.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestPluginManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void registration();
    void lookups_data();
    void lookups();
    void disabledPlugin();
    void autoEnter_data();
    void autoEnter();
    void executeAction_data();
    void executeAction();
    void launchStartsPathAsOneProgram();
    void viewForCommand();

private:
    QList<QUrl> m_openedUrls;
};

// Both schemes go to a lambda that records the URL and reports success, so openUrl actions can be
// checked without leaving the process.
void TestPluginManager::initTestCase()
{
    for (const QString &scheme : {QStringLiteral("https"), QStringLiteral("http")})
        Shell::setUrlHandler(scheme, [this](const QUrl &url) {
            m_openedUrls << url;
            return true;
        });
}

// Empty handlers replace the lambdas, which capture this and would outlive the test object.
void TestPluginManager::cleanupTestCase()
{
    Shell::setUrlHandler(QStringLiteral("https"), {});
    Shell::setUrlHandler(QStringLiteral("http"), {});
}

// The store under "Kavrik"/"Kavrik" is shared by every Settings, so enabled flags set by one test
// would otherwise leak into the next.
void TestPluginManager::init()
{
    QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear();
    m_openedUrls.clear();
}

void TestPluginManager::registration()
{
    MessageLog log;
    PluginManager manager;
    auto *app = new FakePlugin("app", {}, "Applications", false, true, &manager);
    auto *calc = new FakePlugin(" Calc ", {}, "Calculator", false, true, &manager);
    auto *set = new FakePlugin("set", {"user", "plugin", "", "  "}, "Settings", true, true, &manager);
    auto *files = new FakePlugin("file", {"CALC", "todo"}, "Files", false, true, &manager);

    manager.registerPlugin(app);
    manager.registerPlugin(calc);
    manager.registerPlugin(set);
    manager.registerPlugin(files);
    manager.registerPlugin(set);
    manager.registerPlugin(nullptr);

    QCOMPARE(sorted(manager.commands()),
             QStringList({"app", "calc", "file", "plugin", "set", "todo", "user"}));
    QCOMPARE(manager.plugin("calc"), calc);
    QCOMPARE(manager.plugin("todo"), files);
    QCOMPARE(manager.plugin("plugin"), set);
    QCOMPARE(log.lines(), QStringList({
                              R"(D Plugin registered: "app" - "Applications")",
                              R"(D Plugin registered: "calc" - "Calculator")",
                              R"(D Plugin registered: "set" - "Settings")",
                              R"(D Plugin registered: "user" - "Settings")",
                              R"(D Plugin registered: "plugin" - "Settings")",
                              R"(D Plugin registered: "file" - "Files")",
                              R"(W Plugin command conflict: "calc")",
                              R"(D Plugin registered: "todo" - "Files")",
                              R"(W Plugin command conflict: "set")",
                              R"(W Plugin command conflict: "user")",
                              R"(W Plugin command conflict: "plugin")",
                          }));
}

void TestPluginManager::lookups_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("queried");     // queryCommand trims and lower-cases
    QTest::addColumn<bool>("lookedUp");    // the other lookups only lower-case

    QTest::newRow("exact") << "calc" << true << true;
    QTest::newRow("capitals") << "CaLC" << true << true;
    QTest::newRow("blanks around") << " calc\t" << true << false;
    QTest::newRow("alias") << "Tasks" << true << true;
    QTest::newRow("unknown") << " Nope " << false << false;
    QTest::newRow("empty") << "" << false << false;
}

// queryCommand hands the arguments on untouched, spaces included. An unknown word gives an empty
// list and a debug line quoting the word as passed. plugin() and commandDescription() lower-case
// but do not trim, which is why " calc\t" fails them.
void TestPluginManager::lookups()
{
    QFETCH(QString, word);
    QFETCH(bool, queried);
    QFETCH(bool, lookedUp);

    Registry r;
    MessageLog log;
    const QVariantList rows = r.manager.queryCommand(word, "  1 + 1 ");
    if (queried) {
        QCOMPARE(rows.size(), 1);
        QVERIFY(r.calc->queries == QStringList{"  1 + 1 "} || r.todo->queries == QStringList{"  1 + 1 "});
        QCOMPARE(log.lines(), QStringList());
    } else {
        QCOMPARE(rows, QVariantList());
        QCOMPARE(log.lines(), QStringList{QString("D Unknown command: \"%1\"").arg(word)});
    }

    QCOMPARE(r.manager.plugin(word) != nullptr, lookedUp);
    QCOMPARE(r.manager.commandDescription(word).isEmpty(), !lookedUp);
}

void TestPluginManager::disabledPlugin()
{
    Registry r;
    Settings settings;
    r.manager.setSettings(&settings);
    settings.setPluginEnabled("todo", false);

    const QVariantList rows = r.manager.queryCommand(" TODO ", "buy milk");
    QCOMPARE(rows.size(), 1);
    const QVariantMap row = rows.first().toMap();
    QCOMPARE(row.value("title").toString(), QStringLiteral("Plugin disabled"));
    QCOMPARE(row.value("subtitle").toString(),
             QStringLiteral("todo plugin has been disabled in settings"));
    QVERIFY(row.contains("icon") && row.value("icon").toString().isEmpty());
    const QVariantMap action = row.value("action").toMap();
    QCOMPARE(action, (QVariantMap{{"type", "none"}, {"plugin", "todo"}}));
    QCOMPARE(r.todo->queries, QStringList());

    // The flag is read under the word looked up: an alias has a key of its own.
    r.manager.queryCommand("tasks", "x");
    QCOMPARE(r.todo->queries, QStringList{"x"});
    settings.setPluginEnabled("tasks", false);
    const QVariantList aliasRows = r.manager.queryCommand("Tasks", "y");
    QCOMPARE(aliasRows.first().toMap().value("subtitle").toString(),
             QStringLiteral("tasks plugin has been disabled in settings"));
    QCOMPARE(r.todo->queries, QStringList{"x"});

    // Without a settings store every plugin counts as enabled.
    r.manager.setSettings(nullptr);
    r.manager.queryCommand("todo", "z");
    QCOMPARE(r.todo->queries, QStringList({"x", "z"}));
}

void TestPluginManager::autoEnter_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<bool>("todoEnabled");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("expected");

    QTest::newRow("page plugin, all on") << "todo" << true << true << true << true;
    QTest::newRow("capitals") << "TODO" << true << true << true << true;
    QTest::newRow("blanks around") << " todo" << true << true << true << false;
    QTest::newRow("option off") << "todo" << true << true << false << false;
    QTest::newRow("plugin off") << "todo" << true << false << true << false;
    QTest::newRow("alias keeps its own flag") << "tasks" << true << false << true << true;
    QTest::newRow("no settings store") << "todo" << false << true << true << false;
    QTest::newRow("plugin without page") << "calc" << true << true << true << false;
    QTest::newRow("unknown word") << "nope" << true << true << true << false;
}

// The flags are written before setSettings, and in the "no settings store" row they still reach
// the shared store, but the manager is never given the object.
void TestPluginManager::autoEnter()
{
    QFETCH(QString, word);
    QFETCH(bool, withSettings);
    QFETCH(bool, todoEnabled);
    QFETCH(bool, option);
    QFETCH(bool, expected);

    Registry r;
    Settings settings;
    settings.setPluginEnabled("todo", todoEnabled);
    settings.setPluginAutoEnter(option);
    if (withSettings)
        r.manager.setSettings(&settings);

    QCOMPARE(r.manager.autoEnterForCommand(word), expected);
}

// A missing or empty type fails at once, even with a plugin named. Otherwise a known plugin name,
// lower-cased but not trimmed, sends the action only to that plugin and returns its answer. An
// unknown name falls through to the type, matched case-sensitively: openUrl and copy need
// non-empty data, launch needs data, and any other type, "none" included, fails.
void TestPluginManager::executeAction_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("runBy"); // "calc", "cd", "url", "clipboard" or "" for nobody

    // The escaped space checks that the URL reaches the handler as given.
    const QString url = QStringLiteral("https://search.test/?q=a%20b");
    QTest::newRow("empty map") << QVariantMap{} << false << "";
    QTest::newRow("no type, plugin named")
        << QVariantMap{{"plugin", "calc"}, {"data", "1"}} << false << "";
    QTest::newRow("empty type") << QVariantMap{{"type", ""}, {"plugin", "calc"}} << false << "";
    QTest::newRow("none to named plugin")
        << QVariantMap{{"type", "none"}, {"plugin", "calc"}} << true << "calc";
    QTest::newRow("named plugin's failure")
        << QVariantMap{{"type", "openFolder"}, {"plugin", "cd"}, {"data", "/tmp"}} << false << "cd";
    QTest::newRow("plugin in capitals")
        << QVariantMap{{"type", "copy"}, {"plugin", "CALC"}, {"data", "2"}} << true << "calc";
    QTest::newRow("plugin by alias")
        << QVariantMap{{"type", "x"}, {"plugin", "tasks"}} << true << "todo";
    QTest::newRow("plugin with leading blank")
        << QVariantMap{{"type", "copy"}, {"plugin", " calc"}, {"data", "2"}} << true << "clipboard";
    QTest::newRow("unknown plugin, openUrl")
        << QVariantMap{{"type", "openUrl"}, {"plugin", "nope"}, {"data", url}} << true << "url";
    QTest::newRow("openUrl") << QVariantMap{{"type", "openUrl"}, {"data", url}} << true << "url";
    QTest::newRow("openUrl without data") << QVariantMap{{"type", "openUrl"}} << false << "";
    QTest::newRow("copy") << QVariantMap{{"type", "copy"}, {"data", "42"}} << true << "clipboard";
    QTest::newRow("copy with empty data")
        << QVariantMap{{"type", "copy"}, {"data", ""}} << false << "";
    QTest::newRow("launch without data") << QVariantMap{{"type", "launch"}} << false << "";
    QTest::newRow("type case counts")
        << QVariantMap{{"type", "Copy"}, {"data", "42"}} << false << "";
    QTest::newRow("plugin's own type, no plugin")
        << QVariantMap{{"type", "openFile"}, {"data", "/tmp/a"}} << false << "";
    QTest::newRow("none without plugin")
        << QVariantMap{{"type", "none"}, {"data", "42"}} << false << "";
}

// The clipboard is set to "before" so that an untouched clipboard can be told from a copy. Each
// plugin's executed list must hold the action only when that plugin is the expected handler.
void TestPluginManager::executeAction()
{
    QFETCH(QVariantMap, action);
    QFETCH(bool, expected);
    QFETCH(QString, runBy);

    Registry r;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");

    QCOMPARE(r.manager.executeAction(action), expected);

    const QList<QVariantMap> handedOn{action};
    QCOMPARE(r.calc->executed, runBy == "calc" ? handedOn : QList<QVariantMap>());
    QCOMPARE(r.cd->executed, runBy == "cd" ? handedOn : QList<QVariantMap>());
    QCOMPARE(r.todo->executed, runBy == "todo" ? handedOn : QList<QVariantMap>());
    QCOMPARE(m_openedUrls, runBy == "url" ? QList<QUrl>{QUrl(action.value("data").toString())}
                                          : QList<QUrl>());
    QCOMPARE(clipboard->text(), runBy == "clipboard" ? action.value("data").toString()
                                                     : QStringLiteral("before"));
}

// The script's name holds a space, so it runs only if the whole data is taken as one program path,
// and it writes its argument count, expected to be 0. It writes a temporary file and then renames
// it, so the marker appears only when complete. The run is asynchronous, which is why QTRY polls
// for up to kHangGuardMs.
void TestPluginManager::launchStartsPathAsOneProgram()
{
    QTemporaryDir dir;
    const QString program = dir.filePath("fake app.sh");
    const QString marker = dir.filePath("ran");
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran.tmp\"\n"
                     "mv \"$(dirname \"$0\")/ran.tmp\" \"$(dirname \"$0\")/ran\"\n");
        // The owner execute bit lets the script start through its shebang line.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }

    PluginManager manager;
    // A path that does not exist makes launch return false.
    QVERIFY(!manager.executeAction({{"type", "launch"}, {"data", dir.filePath("missing")}}));
    QVERIFY(manager.executeAction({{"type", "launch"}, {"data", program}}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), kHangGuardMs);
    QFile ran(marker);
    QVERIFY(ran.open(QIODevice::ReadOnly));
    QCOMPARE(ran.readAll().trimmed(), QByteArray("0"));
}

void TestPluginManager::viewForCommand()
{
    Registry r;
    Settings settings;
    settings.setPluginEnabled("todo", false);
    r.manager.setSettings(&settings);

    // The page comes whatever the enabled flag, and it is the same widget every time.
    QWidget *page = r.manager.viewForCommand("TODO");
    QVERIFY(page);
    QCOMPARE(r.manager.viewForCommand("Tasks"), page);
    // prepareView receives the lower-cased word each time, so the alias shows up as "tasks".
    QCOMPARE(r.todo->prepared, QStringList({"todo", "tasks"}));

    QCOMPARE(r.manager.viewForCommand("calc"), nullptr);
    // prepareView is called even for a plugin without a page, which still returns no view.
    QCOMPARE(r.calc->prepared, QStringList{"calc"});

    QCOMPARE(r.manager.viewForCommand(" todo"), nullptr);
    QCOMPARE(r.manager.viewForCommand("nope"), nullptr);
    QCOMPARE(r.todo->prepared.size(), 2);
}

QTEST_MAIN(TestPluginManager)
#include "test_pluginmanager.moc"
