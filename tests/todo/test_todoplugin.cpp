// The "todo" command: its row, its texts in Chinese, and its one page, alone and inside the
// launcher window.
#include "applauncher.h"
#include "chinesetranslation.h"
#include "hangguard.h"
#include "mainwindow.h"
#include "noinstalledapplications.h"
#include "pluginmanager.h"
#include "settings.h"
#include "shell.h"
#include "taskservice.h"
#include "todoplugin.h"
#include "todoview.h"
#include "updater.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

class TestTodoPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test function, not before each one. The data folder is therefore
    // cleared a single time, and chineseTexts, which runs before any task is made here, sees an
    // empty counter.
    void initTestCase();

    void words();
    void query_data();
    void query();
    void chineseTexts();
    void onePageRefreshedOnEveryOpening();
    void destroyedPageIsMadeAgain();
    void pageInTheWindow();
};

void TestTodoPlugin::initTestCase()
{
    hideInstalledApplications();
    QDir(Shell::dataFolder()).removeRecursively();
}

void TestTodoPlugin::words()
{
    TodoPlugin plugin;
    QCOMPARE(plugin.command(), QStringLiteral("todo"));
    QVERIFY(plugin.aliases().isEmpty());
    QCOMPARE(plugin.description(), QStringLiteral("Task Management"));
    QVERIFY(plugin.hasView());
    // Both an empty request and a launch request with arbitrary data are accepted.
    QVERIFY(plugin.execute(QVariantMap()));
    QVERIFY(plugin.execute({{QStringLiteral("type"), QStringLiteral("launch")}, {QStringLiteral("data"), QStringLiteral("x")}}));
}

void TestTodoPlugin::query_data()
{
    // The argument varies from nothing, to blanks, to padded text. The expected row is the same
    // for every case, so what is typed after the command never changes the row.
    QTest::addColumn<QString>("args");
    QTest::newRow("nothing") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("text") << " buy milk ";
}

void TestTodoPlugin::query()
{
    QFETCH(QString, args);
    TodoPlugin plugin;
    const QVariantList rows = plugin.query(args);
    // Exactly one row comes back for every argument, including the empty one.
    QCOMPARE(rows.size(), 1);
    // No action: choosing the row opens the page.
    QCOMPARE(rows.first().toMap(), (QVariantMap{{QStringLiteral("title"), QStringLiteral("Task Management")},
                                                {QStringLiteral("subtitle"), QStringLiteral("Manage TODO list and subtasks")},
                                                {QStringLiteral("icon"), QString()}}));
}

void TestTodoPlugin::chineseTexts()
{
    // The translation is installed while the description, the row and the page are made, so every
    // text gathered below is the Chinese one.
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    TodoPlugin plugin;
    const QString description = plugin.description();
    const QVariantMap row = plugin.query(QString()).first().toMap();
    auto *page = qobject_cast<TodoView *>(plugin.view());
    const QStringList pageTexts{
        page->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(),
        page->findChild<QPushButton *>(QStringLiteral("todoBackButton"))->text(),
        page->findChild<QLineEdit *>(QStringLiteral("todoInput"))->placeholderText(),
        page->findChild<QPushButton *>(QStringLiteral("primary"))->text(),
        page->findChild<QComboBox *>()->itemText(0),
        page->findChild<QComboBox *>()->itemText(1),
        page->findChild<QComboBox *>()->itemText(2),
        page->findChild<QLabel *>(QStringLiteral("muted"))->text(),
    };
    // The translation is removed before the page is deleted. view() gave the page no parent, so
    // the test owns it and must delete it.
    chinese.remove();
    delete page;

    QCOMPARE(description, QStringLiteral("任务管理"));
    QCOMPARE(plugin.description(), QStringLiteral("Task Management")); // translated when asked
    QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("任务管理"));
    QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), QStringLiteral("管理 TODO 列表与子任务"));
    // The expected list follows the lookups above in order: title, back, placeholder, add, the
    // three filter entries, then the counter.
    QCOMPARE(pageTexts, (QStringList{"任务", "返回", "输入后回车新增任务", "添加", "活动", "全部", "完成", "0 活动 0 全部"}));
}

void TestTodoPlugin::onePageRefreshedOnEveryOpening()
{
    TodoPlugin plugin;
    QWidget *page = plugin.view();
    QVERIFY(qobject_cast<TodoView *>(page));
    QVERIFY(!page->parent()); // its host adopts it
    auto *input = page->findChild<QLineEdit *>(QStringLiteral("todoInput"));
    auto *counter = page->findChild<QLabel *>(QStringLiteral("muted"));
    input->setText(QStringLiteral("first"));
    QTest::keyClick(input, Qt::Key_Return);
    // Return in the input line adds a task, and the counter changes at once without a reopening.
    QCOMPARE(counter->text(), QStringLiteral("1 active · 1 total"));

    // A task made elsewhere shows on the next opening, and the focus goes back to the input.
    auto *service = plugin.findChild<TaskService *>();
    QVERIFY(service);
    service->createTask(QStringLiteral("second"));
    // Focus is moved away on purpose, so the check below proves that view() puts it back on the
    // input.
    page->findChild<QComboBox *>()->setFocus();
    // A second view() hands back the very same page and refreshes it; it does not build a new
    // page.
    QCOMPARE(plugin.view(), page);
    QCOMPARE(counter->text(), QStringLiteral("2 active · 2 total"));
    QCOMPARE(page->focusWidget(), input);
    // The page has no parent, so the test deletes it.
    delete page;
}

void TestTodoPlugin::destroyedPageIsMadeAgain()
{
    TodoPlugin plugin;
    // The spy is made before the first page is deleted, so it also counts any signal that deletion
    // might emit.
    QSignalSpy close(&plugin, &IPlugin::viewCloseRequested);
    // Once the first page is deleted, the plugin must notice and make a new one rather than return
    // the dead pointer.
    delete plugin.view();
    QWidget *page = plugin.view();
    QVERIFY(page);
    // The page made again is then kept and reused, like the first one.
    QCOMPARE(plugin.view(), page);
    auto *back = page->findChild<QPushButton *>(QStringLiteral("todoBackButton"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(close.count(), 1);
    QTest::mouseClick(back, Qt::LeftButton);
    // Each click on back asks once more: two clicks give two requests, so the link is not a
    // single-use one.
    QCOMPARE(close.count(), 2);
    delete page;
}

void TestTodoPlugin::pageInTheWindow()
{
    // Start-up's objects and order, the window last; it goes first, with the page it hosts.
    AppLauncher launcher;
    Settings settings;
    Updater updater;
    PluginManager plugins;
    // The plugin is parented to the manager, so the manager deletes it.
    auto *todo = new TodoPlugin(&plugins);
    plugins.registerPlugin(todo);
    plugins.setSettings(&settings);
    // The window is held in a unique_ptr so it can be destroyed before the locals it points to, at
    // the reset below.
    auto window = std::make_unique<MainWindow>(&launcher, &plugins, &settings, &updater);
    auto *stack = window->findChild<QStackedWidget *>();
    auto *list = window->findChild<QListWidget *>();

    window->showAndActivate();
    // The window must be active before the focus checks, or no widget can hold application focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get(), kHangGuardMs));

    // Typing goes to the page's input line at once, on the first opening and every later one.
    QVERIFY(window->openPluginView(QStringLiteral("todo")));
    auto *page = qobject_cast<TodoView *>(stack->currentWidget());
    QVERIFY(page);
    // Hosting reparents the page into the window's stack.
    QCOMPARE(page->parentWidget(), stack);
    auto *input = page->findChild<QLineEdit *>(QStringLiteral("todoInput"));
    // Focus arrives through the event loop, so the check is retried until the guard time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), input, kHangGuardMs);
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("todoBackButton")), Qt::LeftButton);
    // Back returns the stack to the launcher list.
    QCOMPARE(stack->currentWidget(), list);

    QVERIFY(window->openPluginView(QStringLiteral("todo")));
    QCOMPARE(stack->currentWidget(), page);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), input, kHangGuardMs);
    QCOMPARE(stack->indexOf(page), 1);
    // The second opening reuses the page: it is still at index 1, and the stack holds only the
    // list and the page.
    QCOMPARE(stack->count(), 2);
    // Destroying the window destroys the stacked page with it.
    window.reset();
    // The plugin lets go of the page that went with the window and would make a new one.
    QWidget *next = todo->view();
    // The plugin hands out a fresh page, never the deleted one.
    QVERIFY(next && next != page);
    delete next;
}

QTEST_MAIN(TestTodoPlugin)
#include "test_todoplugin.moc"
