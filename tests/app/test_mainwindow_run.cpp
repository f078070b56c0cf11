// Running rows, the context menus of the list and the pinned bar, and plugin pages, headless.
#include "hangguard.h"
#include "menuanswer.h"
#include "urlrecorder.h"
#include "windowfixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// Builds a mouse-reason context menu event carrying both the local point and its global mapping,
// and sends it synchronously, so the widget's handler runs before this returns; the tests
// construct a MenuAnswer first and read its entries afterwards.
void requestContextMenu(QWidget *widget, const QPoint &pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
}

// Walks the bar's layout in order and keeps only the items that are push buttons: spacer items
// give a null widget and other widgets fail the cast, so neither is listed, and an empty layout
// gives an empty list.
QList<QPushButton *> pinnedButtons(QWidget *bar)
{
    QList<QPushButton *> buttons;
    for (int i = 0; i < bar->layout()->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(bar->layout()->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

} // namespace

// Each test builds its own WindowFixture, so no row, pin, page or setting carries over from one
// test function to the next.
class TestMainWindowRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void enter_data();
    void enter();
    void enterInCommandModeOpensThePage();
    void enterBeforeTheSearchPause_data();
    void enterBeforeTheSearchPause();
    void clicks_data();
    void clicks();

    void pinFromTheList();
    void unpinFromTheBar();
    void noMenuWithoutPath_data();
    void noMenuWithoutPath();

    void openingAPageTwice();
    void activateCommandWhileHidden_data();
    void activateCommandWhileHidden();
    void autoEnter_data();
    void autoEnter();
    void quittingWithAPageOpen();
};

void TestMainWindowRun::initTestCase()
{
    // Qt Test calls initTestCase once before every other test function, so what it prepares is
    // shared by all of them.
    windowfixture::prepareEnvironment(0);
}

// Of url, opened and executed, at most one is set per row, naming the one action Enter should
// cause; all three empty means nothing runs and the window must stay shown.
void TestMainWindowRun::enter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<bool>("openSucceeds");
    QTest::addColumn<QString>("url");     // the address opened, if any
    QTest::addColumn<QString>("opened");  // the shortcut launched, if any
    QTest::addColumn<QString>("executed"); // what the calc plugin ran, if any
    QTest::addColumn<bool>("hides");

    const QString one = QStringLiteral("one");
    // An unmatched line becomes a web-search row, and its blank is percent-encoded as %20 in the
    // address.
    QTest::newRow("web search") << "zzqx nothing" << true << true << "https://www.bing.com/search?q=zzqx%20nothing"
                                << "" << "" << true;
    QTest::newRow("application") << one << true << true << "" << "Zeta One" << "" << true;
    // A failed start is still recorded as the launch attempt, and the window hides anyway.
    QTest::newRow("application that fails") << one << true << false << "" << "Zeta One" << "" << true;
    QTest::newRow("plugin row") << "calc 1+2" << true << true << "" << "" << "calc:1+2" << true;
    // With show-all off, an empty line gives no rows at all, so Enter has nothing to run.
    QTest::newRow("empty list") << "" << false << true << "" << "" << "" << false;
    // A calc line whose row runs nothing: Enter neither executes it nor hides the window.
    QTest::newRow("hint row") << "calc none" << true << true << "" << "" << "" << false;
}

void TestMainWindowRun::enter()
{
    QFETCH(QString, line);
    QFETCH(bool, showAll);
    QFETCH(bool, openSucceeds);
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QFETCH(QString, executed);
    QFETCH(bool, hides);

    // Collects every address opened while the test runs into urls.
    UrlRecorder urls;
    WindowFixture f;
    f.openSucceeds = openSucceeds;
    f.settings.setShowAllAppsWhenSearchEmpty(showAll);
    QVERIFY(f.showActive());
    f.search(line);

    QTest::keyClick(f.edit, Qt::Key_Return);

    // The expected address goes through QUrl so both sides are compared in QUrl's string form; an
    // empty column means no address may be opened at all.
    QCOMPARE(urls.urls, url.isEmpty() ? QStringList() : QStringList{QUrl(url).toString()});
    QCOMPARE(f.opened, opened.isEmpty() ? QStringList() : QStringList{windowfixture::shortcutPath(opened)});
    QCOMPARE(f.calc->executed, executed.isEmpty() ? QStringList() : QStringList{executed});
    QCOMPARE(f.window->isHidden(), hides);
    // Running a row keeps the line and the rows.
    QCOMPARE(f.commandLine->text(), line);
}

// Selecting the second of the two rows shows that Enter in command mode opens the plugin's page
// rather than running the current row: executed stays empty and the window stays visible.
void TestMainWindowRun::enterInCommandModeOpensThePage()
{
    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("todo two"));
    QCOMPARE(f.list->count(), 2);
    f.list->setCurrentRow(1);

    QTest::keyClick(f.edit, Qt::Key_Return);

    QVERIFY(f.todo->page());
    QCOMPARE(f.stack->currentWidget(), f.todo->page());
    QVERIFY(f.stack->isVisible());
    QVERIFY(f.todo->executed.isEmpty());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.todo->prepared, QStringList{QStringLiteral("todo")});
}

void TestMainWindowRun::enterBeforeTheSearchPause_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("page");
    QTest::newRow("a command with a page") << "todo" << "" << true;
    QTest::newRow("text with no match") << "zzqx" << "https://www.bing.com/search?q=zzqx" << false;
}

void TestMainWindowRun::enterBeforeTheSearchPause()
{
    // A quick typist presses Enter before the pause after the last key has started a search:
    // what runs is what the line says, never a row of the previous search.
    QFETCH(QString, typed);
    QFETCH(QString, url);
    QFETCH(bool, page);
    UrlRecorder urls;
    WindowFixture f;
    f.settings.setShowAllAppsWhenSearchEmpty(true);
    QVERIFY(f.showActive());
    // An empty line with show-all on fills the list with every application, so rows of an earlier
    // search are present when Enter comes.
    f.search(QString());
    QVERIFY(f.list->count() > 0);

    // Enter follows the typed keys with no wait, so the search for the typed text has not yet run
    // when Enter is handled.
    QTest::keyClicks(f.edit, typed);
    QTest::keyClick(f.edit, Qt::Key_Return);

    // No application from the stale rows was launched; the table decides between a web search and
    // the page.
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(urls.urls, url.isEmpty() ? QStringList() : QStringList{QUrl(url).toString()});
    QCOMPARE(f.todo->page() && f.stack->currentWidget() == f.todo->page(), page);
}

void TestMainWindowRun::clicks_data()
{
    QTest::addColumn<bool>("doubleClickRequired");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("runs");

    // With a double click required, a single click only selects; with single-click launching, an
    // application runs on a single click and a lone double click runs nothing, web-search rows run
    // on neither, and in command mode only a double click runs, whatever the setting.
    QTest::newRow("default: single click") << true << "zeta" << false << false;
    QTest::newRow("default: double click") << true << "zeta" << true << true;
    QTest::newRow("single click launching: single click") << false << "zeta" << false << true;
    QTest::newRow("single click launching: double click") << false << "zeta" << true << false;
    QTest::newRow("single click launching: web-search row") << false << "zzqx" << false << false;
    QTest::newRow("single click launching: web-search row, double") << false << "zzqx" << true << false;
    QTest::newRow("command mode: single click") << false << "calc 1" << false << false;
    QTest::newRow("command mode: double click") << false << "calc 1" << true << true;
    QTest::newRow("command mode, default: single click") << true << "calc 1" << false << false;
}

void TestMainWindowRun::clicks()
{
    QFETCH(bool, doubleClickRequired);
    QFETCH(QString, line);
    QFETCH(bool, doubleClick);
    QFETCH(bool, runs);

    UrlRecorder urls;
    WindowFixture f;
    f.settings.setAppLaunchRequiresDoubleClick(doubleClickRequired);
    QVERIFY(f.showActive());
    f.search(line);
    QListWidgetItem *item = f.list->item(0);
    QVERIFY(item);

    // The signals are emitted directly rather than by mouse, so a double click arrives without the
    // single click a real one would bring first.
    if (doubleClick)
        emit f.list->itemDoubleClicked(item);
    else
        emit f.list->itemClicked(item);

    // Summing the three recorders checks that a run causes exactly one action of any kind, and the
    // window hides exactly when something ran.
    const int ran = f.opened.size() + urls.urls.size() + f.calc->executed.size();
    QCOMPARE(ran, runs ? 1 : 0);
    QCOMPARE(f.window->isHidden(), runs);
}

void TestMainWindowRun::pinFromTheList()
{
    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("one"));
    QCOMPARE(f.list->count(), 1);
    QCOMPARE(pinnedButtons(f.pinnedBar).size(), 0);
    // The same point is used for all three menus below, since "one" always yields a single row in
    // the same place.
    const QPoint row = f.list->visualItemRect(f.list->item(0)).center();

    // Dismissing the menu changes nothing.
    {
        // An empty answer dismisses the menu; the block ends this MenuAnswer before the one that
        // picks an entry is made.
        MenuAnswer dismiss{QString()};
        requestContextMenu(f.list->viewport(), row);
        QCOMPARE(dismiss.entries, QStringList{QStringLiteral("Pin to Start")});
        QCOMPARE(f.launcher.pinCount(), 0);
    }

    MenuAnswer pin(QStringLiteral("Pin to Start"));
    requestContextMenu(f.list->viewport(), row);
    QCOMPARE(pin.entries, QStringList{QStringLiteral("Pin to Start")});
    // Each pin is a map whose name is the shortcut's display name and whose path is the shortcut
    // file's path.
    const QVariantList pins = f.launcher.pinnedApps();
    QCOMPARE(pins.size(), 1);
    QCOMPARE(pins.first().toMap().value("name").toString(), QStringLiteral("Zeta One"));
    QCOMPARE(pins.first().toMap().value("path").toString(), windowfixture::shortcutPath(QStringLiteral("Zeta One")));

    // The bar gains the button, but stays hidden while the line holds text.
    const QList<QPushButton *> buttons = pinnedButtons(f.pinnedBar);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Zeta One"));
    // Pinned buttons show their icon at 24 by 24 pixels.
    QCOMPARE(buttons.first()->iconSize(), QSize(24, 24));
    QVERIFY(f.pinnedBar->isHidden());
    f.search(QString());
    // Only an empty line lets the pinned bar show.
    QVERIFY(f.pinnedBar->isVisible());

    // The same row now offers to unpin.
    f.search(QStringLiteral("one"));
    MenuAnswer unpin(QStringLiteral("Unpin from Start"));
    requestContextMenu(f.list->viewport(), row);
    QCOMPARE(unpin.entries, QStringList{QStringLiteral("Unpin from Start")});
    // Unpinning takes effect at once, both in the launcher and in the bar.
    QCOMPARE(f.launcher.pinCount(), 0);
    QCOMPARE(pinnedButtons(f.pinnedBar).size(), 0);
}

void TestMainWindowRun::unpinFromTheBar()
{
    WindowFixture f;
    // Every fixture shortcut is pinned, in kShortcuts order, with an empty icon argument.
    for (const QString &name : windowfixture::kShortcuts)
        f.launcher.pinApp(windowfixture::shortcutPath(name), name, QString());
    // The pins take their icons as they are made, and the bar is built anew each time.
    const auto pinsHaveIcons = [&f] {
        const QVariantList pins = f.launcher.pinnedApps();
        return std::all_of(pins.cbegin(), pins.cend(), [](const QVariant &pin) {
            return !pin.toMap().value(QStringLiteral("icon")).toString().isEmpty();
        });
    };
    // Waiting here lets the next search build the bar from pins that already carry their icons, so
    // the buttons caught below are the ones shown.
    QTRY_VERIFY_WITH_TIMEOUT(pinsHaveIcons(), kHangGuardMs);
    QVERIFY(f.showActive());
    f.search(QString());
    QList<QPushButton *> buttons = pinnedButtons(f.pinnedBar);
    QCOMPARE(buttons.size(), 3);
    // A QPointer lets the test watch the button's deletion without holding a dangling pointer.
    QPointer<QPushButton> middle = buttons.at(1);
    QCOMPARE(middle->text(), windowfixture::kShortcuts.at(1));

    // The button's own menu unpins it: the row is rebuilt inside the menu's handler.
    MenuAnswer unpin(QStringLiteral("Unpin from Start"));
    requestContextMenu(middle, middle->rect().center());
    QCOMPARE(unpin.entries, QStringList{QStringLiteral("Unpin from Start")});
    QVERIFY(!f.launcher.isPinned(windowfixture::shortcutPath(windowfixture::kShortcuts.at(1))));

    buttons = pinnedButtons(f.pinnedBar);
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->text(), windowfixture::kShortcuts.at(0));
    QCOMPARE(buttons.at(1)->text(), windowfixture::kShortcuts.at(2));
    // The rebuilt bar holds new buttons, not the old middle one.
    QVERIFY(!buttons.contains(middle.data()));
    QTRY_VERIFY_WITH_TIMEOUT(middle.isNull(), kHangGuardMs); // deleted once control is back in the event loop

    // A click on a pinned button launches it and hides the window, even when the start fails.
    f.openSucceeds = false;
    buttons.at(1)->click();
    QCOMPARE(f.opened, QStringList{windowfixture::shortcutPath(windowfixture::kShortcuts.at(2))});
    QVERIFY(f.window->isHidden());

    // Unpinning the last buttons empties and hides the row.
    f.window->showAndActivate();
    // The buttons are collected once before the loop, so the bar's rebuild inside each menu
    // handler does not change what is iterated; each pass gets its own MenuAnswer.
    for (QPushButton *button : pinnedButtons(f.pinnedBar)) {
        MenuAnswer answer(QStringLiteral("Unpin from Start"));
        requestContextMenu(button, button->rect().center());
    }
    QCOMPARE(f.pinnedBar->layout()->count(), 0);
    QVERIFY(f.pinnedBar->isHidden());
}

void TestMainWindowRun::noMenuWithoutPath_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("onRow");
    // Rows with no file path, and space below the only row, must open no menu at all.
    QTest::newRow("web-search row") << "zzqx" << true;
    QTest::newRow("plugin row") << "calc 1" << true;
    QTest::newRow("empty space") << "one" << false;
}

void TestMainWindowRun::noMenuWithoutPath()
{
    QFETCH(QString, line);
    QFETCH(bool, onRow);

    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(line);
    const QRect first = f.list->visualItemRect(f.list->item(0));
    // Forty pixels below the first row's bottom is empty space, because "one" yields a single row.
    const QPoint pos = onRow ? first.center() : QPoint(first.center().x(), first.bottom() + 40);

    MenuAnswer answer{QString()};
    requestContextMenu(f.list->viewport(), pos);
    // Processing events lets any menu that was merely scheduled appear before the checks.
    QCoreApplication::processEvents();
    QVERIFY(answer.entries.isEmpty());
    // No popup may have been left open either.
    QVERIFY(!QApplication::activePopupWidget());
}

void TestMainWindowRun::openingAPageTwice()
{
    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("zeta"));
    // Counted after the search, so the count covers only the stack's own widgets before any page.
    const int pagesBefore = f.stack->count();

    QVERIFY(f.window->openPluginView(QStringLiteral("todo")));
    QWidget *page = f.todo->page();
    QVERIFY(f.window->openPluginView(QStringLiteral("todo")));
    QCOMPARE(f.todo->page(), page);
    QCOMPARE(f.stack->count(), pagesBefore + 1);
    QCOMPARE(f.stack->currentWidget(), page);
    QCOMPARE(f.todo->closeConnections(), 1);
    QCOMPARE(f.todo->prepared, (QStringList{QStringLiteral("todo"), QStringLiteral("todo")}));

    // A plugin without a page: nothing changes.
    QVERIFY(!f.window->openPluginView(QStringLiteral("calc")));
    QCOMPARE(f.stack->currentWidget(), page);

    // The page asks to close: back to the rows it left, no new search.
    f.todo->queries.clear();
    // queries was cleared just before, so any search triggered by closing would show up there.
    emit f.todo->viewCloseRequested();
    QCOMPARE(f.stack->currentWidget(), f.list);
    // The three rows of the earlier "zeta" search are back unchanged.
    QCOMPARE(f.list->count(), 3);
    // The stack's visibility is awaited rather than checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(f.stack->isVisible(), kHangGuardMs);
    QVERIFY(f.todo->queries.isEmpty());
}

void TestMainWindowRun::activateCommandWhileHidden_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("autoEnter");
    QTest::addColumn<bool>("page");

    // A plugin with a page shows it whether auto-enter is on or off; one without a page shows its
    // rows and hint.
    QTest::newRow("page plugin, auto-enter on") << "todo" << true << true;
    QTest::newRow("page plugin, auto-enter off") << "todo" << false << true;
    QTest::newRow("plugin without page") << "calc" << true << false;
}

void TestMainWindowRun::activateCommandWhileHidden()
{
    QFETCH(QString, word);
    QFETCH(bool, autoEnter);
    QFETCH(bool, page);

    WindowFixture f;
    f.settings.setPluginAutoEnter(autoEnter);
    // The window starts hidden, so activateCommand must show and activate it itself.
    QVERIFY(f.window->isHidden());

    f.window->activateCommand(word);

    QVERIFY(f.window->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get(), kHangGuardMs));
    QCOMPARE(f.commandLine->text(), word + QLatin1Char(' '));
    FakePlugin *plugin = word == QLatin1String("todo") ? f.todo : f.calc;
    if (page) {
        QCOMPARE(f.stack->currentWidget(), plugin->page());
    } else {
        QCOMPARE(f.stack->currentWidget(), f.list);
        QCOMPARE(f.rowTitles(), QStringList{word + QLatin1Char(':')});
        // The hint pairs the word with the plugin's label, here "calc | Calculator".
        QCOMPARE(f.hint->text(), word + QStringLiteral(" | Calculator"));
    }
}

void TestMainWindowRun::autoEnter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("opens");

    // The page opens only for the bare word at the start followed by blanks, or typed and badged
    // by the command line, with the option on, and only for a plugin that has a page; a leading
    // blank, arguments or the option off keep the rows.
    QTest::newRow("word and blank, option on") << "todo " << true << true;
    QTest::newRow("word and blanks, option on") << "todo   " << true << true;
    QTest::newRow("word and blank, option off") << "todo " << false << false;
    QTest::newRow("typed word, badged by the command line") << "todo" << true << true;
    QTest::newRow("bare word after a blank") << " todo" << true << false;
    QTest::newRow("word with arguments") << "todo x" << true << false;
    QTest::newRow("plugin without page") << "calc " << true << false;
}

void TestMainWindowRun::autoEnter()
{
    QFETCH(QString, line);
    QFETCH(bool, option);
    QFETCH(bool, opens);

    WindowFixture f;
    f.settings.setPluginAutoEnter(option);
    QVERIFY(f.showActive());
    // Searching "zeta" first gives rows that an auto-enter must leave in place.
    f.search(QStringLiteral("zeta"));
    const QStringList rowsBefore = f.rowTitles();

    f.search(line);

    const bool pageShown = f.todo->page() && f.stack->currentWidget() == f.todo->page();
    QCOMPARE(pageShown, opens);
    if (opens) {
        QCOMPARE(f.rowTitles(), rowsBefore); // an auto-enter leaves the rows alone
        // No query reached the plugin, so opening the page ran no plugin search.
        QVERIFY(f.todo->queries.isEmpty());
        // The same line again while the page shows refreshes the rows behind it and keeps it.
        f.search(line);
        QCOMPARE(f.stack->currentWidget(), f.todo->page());
        QCOMPARE(f.rowTitles(), QStringList{QStringLiteral("todo:") + f.commandLine->text().mid(5)});
    }
}

void TestMainWindowRun::quittingWithAPageOpen()
{
    // Held by a unique_ptr so the window can be destroyed on its own before the rest of the
    // fixture.
    auto f = std::make_unique<WindowFixture>();
    QVERIFY(f->showActive());
    QVERIFY(f->window->openPluginView(QStringLiteral("todo")));
    QPointer<QWidget> page = f->todo->page();
    QVERIFY(page);

    // The window goes first and takes the page with it; the plugin, destroyed later, must not
    // touch it again.
    f->window.reset();
    QVERIFY(page.isNull());
    // After the window is gone, the plugin reports no page.
    QVERIFY(!f->todo->page());
    // Destroying the rest of the fixture, plugins included, ends the test; it must get through
    // without touching the deleted page.
    f.reset();
}

QTEST_MAIN(TestMainWindowRun)
#include "test_mainwindow_run.moc"
