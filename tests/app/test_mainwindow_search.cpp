// The launcher window's search, rows, height and hiding, headless.
#include "hangguard.h"
#include "windowfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

using windowfixture::kShortcuts;

namespace {

// Used in the rows column to mean every application; those rows are checked by count against the
// launcher's search of an empty line, not by title.
const QString kAllApps = QStringLiteral("<all applications>");

// Takes the list by value and sorts the copy, so the caller's list is left alone.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Each test builds its own WindowFixture, so searches, settings and window height start fresh
// every time.
class TestMainWindowSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void split_data();
    void split();
    void webSearchRow_data();
    void webSearchRow();
    void debounceRunsOneSearch();
    void selection_data();
    void selection();

    void iconsMadeAfterStartJoinTheRows();
    void applicationsFoundAfterStartJoinTheRows();
    void manyRowsFollowTheFirstScreenful();

    void heightFollowsRows();
    void userResizeRaisesTheMaximum();

    void closeAndEscOnlyHide_data();
    void closeAndEscOnlyHide();
    void autoHideOnFocusLoss_data();
    void autoHideOnFocusLoss();
};

void TestMainWindowSearch::initTestCase()
{
    // Runs once before all test functions, so the environment it prepares is shared by every test
    // here.
    windowfixture::prepareEnvironment(40);
}

void TestMainWindowSearch::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<QStringList>("todoQueries"); // arguments the "todo" plugin was asked for
    QTest::addColumn<QString>("hint");            // empty: hidden
    QTest::addColumn<QStringList>("rows");        // titles, or kAllApps
    QTest::addColumn<bool>("pinnedBar");

    const QStringList none;
    const QStringList all{kAllApps};
    QTest::newRow("registered word, badged by the command line") << "todo" << true << QStringList{""} << "todo | Tasks" << QStringList{"todo:"} << false;
    QTest::newRow("bare word, other case") << "Todo" << true << none << "" << QStringList{"Search \"Todo\""} << false;
    QTest::newRow("word in upper case with arguments")
        << "TODO x" << true << QStringList{"x"} << "TODO | Tasks" << QStringList{"todo:x"} << false;
    QTest::newRow("arguments kept untrimmed")
        << "todo  x " << true << QStringList{" x "} << "todo | Tasks" << QStringList{"todo: x "} << false;
    // An unknown word shows an "Unknown command" hint and falls back to a web search of the whole
    // line.
    QTest::newRow("unknown word") << "zzqx nothing" << true << none << "zzqx | Unknown command"
                                  << QStringList{"Search \"zzqx nothing\""} << false;
    // When the plugin returns no rows, a web-search row for the full line stands in.
    QTest::newRow("plugin without rows")
        << "todo nothing" << true << QStringList{"nothing"} << "todo | Tasks" << QStringList{"Search \"todo nothing\""} << false;
    // A leading blank is allowed before a bare word, but with arguments the line is no command at
    // all.
    QTest::newRow("leading blank, bare word") << " todo" << true << QStringList{""} << "todo | Tasks" << QStringList{"todo:"} << false;
    QTest::newRow("leading blank, word and arguments")
        << " todo x" << true << none << "" << QStringList{"Search \"todo x\""} << false;
    // Only a blank splits; a tab stays inside the word, so the whole line goes to a web search.
    QTest::newRow("tab does not split") << "todo\tx" << true << none << "" << QStringList{"Search \"todo\tx\""} << false;
    QTest::newRow("application search") << "zeta" << true << none << "" << kShortcuts << false;
    // The pinned bar shows only for a truly empty line; three blanks list the same rows as empty,
    // yet hide the bar.
    QTest::newRow("empty, show all") << "" << true << none << "" << all << true;
    QTest::newRow("empty, show none") << "" << false << none << "" << none << true;
    QTest::newRow("blank, show all") << "   " << true << none << "" << all << false;
    QTest::newRow("blank, show none") << "   " << false << none << "" << none << false;
}

void TestMainWindowSearch::split()
{
    QFETCH(QString, line);
    QFETCH(bool, showAll);
    QFETCH(QStringList, todoQueries);
    QFETCH(QString, hint);
    QFETCH(QStringList, rows);
    QFETCH(bool, pinnedBar);

    WindowFixture f;
    f.settings.setShowAllAppsWhenSearchEmpty(showAll);
    // One pin is made, so the bar has a button whenever it is allowed to show.
    f.launcher.pinApp(windowfixture::shortcutPath(QStringLiteral("Zeta One")), QStringLiteral("Zeta One"), QString());
    f.search(QStringLiteral("calc 1")); // the state of an earlier search must not leak into this one
    // Cleared so only the queries caused by the line under test are compared.
    f.todo->queries.clear();

    f.search(line);

    QCOMPARE(f.todo->queries, todoQueries);
    QCOMPARE(f.hint->isHidden(), hint.isEmpty());
    if (!hint.isEmpty())
        QCOMPARE(f.hint->text(), hint);
    if (rows == QStringList{kAllApps})
        QCOMPARE(f.list->count(), f.launcher.search(QString()).size());
    else
        QCOMPARE(sorted(f.rowTitles()), sorted(rows)); // shortcuts come in directory order
    // The first row becomes current whenever there are rows; with none the current row is -1.
    QCOMPARE(f.list->currentRow(), f.list->count() > 0 ? 0 : -1);
    QCOMPARE(f.pinnedBar->isHidden(), !pinnedBar);
}

void TestMainWindowSearch::webSearchRow_data()
{
    QTest::addColumn<QString>("engine"); // empty: never set
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("url");

    // Engine names match only as written: "google" and unknown names fall back to the Bing
    // address, while the subtitle still names the engine as set.
    QTest::newRow("default") << "" << "zzqx nothing" << "https://www.bing.com/search?q=zzqx%20nothing";
    QTest::newRow("Bing") << "Bing" << "zzqx" << "https://www.bing.com/search?q=zzqx";
    QTest::newRow("Google") << "Google" << "zzqx" << "https://www.google.com/search?q=zzqx";
    QTest::newRow("Baidu") << "Baidu" << "zzqx" << "https://www.baidu.com/s?wd=zzqx";
    QTest::newRow("DuckDuckGo") << "DuckDuckGo" << "zzqx" << "https://duckduckgo.com/?q=zzqx";
    QTest::newRow("engine name in other case") << "google" << "zzqx" << "https://www.bing.com/search?q=zzqx";
    QTest::newRow("unknown engine") << "Lycos" << "zzqx" << "https://www.bing.com/search?q=zzqx";
    // The query is trimmed and percent-encoded as UTF-8, so "é" becomes %C3%A9.
    QTest::newRow("trimmed, accent as UTF-8") << "Google" << "  caf\u00e9 " << "https://www.google.com/search?q=caf%C3%A9";
    QTest::newRow("hanzi") << "Baidu" << "\u65e5\u672c" << "https://www.baidu.com/s?wd=%E6%97%A5%E6%9C%AC";
    // Reserved characters, the percent sign included, are encoded; unreserved ones stay as they
    // are.
    QTest::newRow("reserved characters") << "DuckDuckGo" << "a&b=c/d?e#f+g%" << "https://duckduckgo.com/?q=a%26b%3Dc%2Fd%3Fe%23f%2Bg%25";
    QTest::newRow("unreserved kept") << "Bing" << "a-b.c_d~e" << "https://www.bing.com/search?q=a-b.c_d~e";
}

void TestMainWindowSearch::webSearchRow()
{
    QFETCH(QString, engine);
    QFETCH(QString, line);
    QFETCH(QString, url);

    WindowFixture f;
    if (!engine.isEmpty())
        f.settings.setSearchEngine(engine);
    f.search(line);

    QCOMPARE(f.list->count(), 1);
    // The whole row map is compared, so the row may carry no key beyond title, subtitle and
    // action.
    const QVariantMap row = f.list->item(0)->data(Qt::UserRole).toMap();
    const QString trimmed = line.trimmed();
    const QVariantMap expected{
        {QStringLiteral("title"), QStringLiteral("Search \"%1\"").arg(trimmed)},
        {QStringLiteral("subtitle"), QStringLiteral("Search with %1").arg(engine.isEmpty() ? QStringLiteral("Bing") : engine)},
        {QStringLiteral("action"), QVariantMap{{QStringLiteral("type"), QStringLiteral("openUrl")},
                                               {QStringLiteral("data"), url}}},
    };
    QCOMPARE(row, expected);
    // The visible text is the title and subtitle joined by a newline.
    QCOMPARE(f.list->item(0)->text(), expected.value("title").toString() + '\n' + expected.value("subtitle").toString());
    // The window's own URL builder agrees with the row for the trimmed text.
    QCOMPARE(f.window->webSearchUrl(trimmed), url);
}

void TestMainWindowSearch::debounceRunsOneSearch()
{
    WindowFixture f;
    // Entering calc's command mode first means the edits below reach the calc plugin as arguments;
    // the queries from this search are then cleared.
    f.search(QStringLiteral("calc "));
    f.calc->queries.clear();

    qint64 lastEdit = 0;
    for (const QString &text : {QStringLiteral("1"), QStringLiteral("1+"), QStringLiteral("1+2")}) {
        f.edit->setText(text);
        // The time of the last edit, in milliseconds, to measure against the plugin's query time.
        lastEdit = QDeadlineTimer::current().deadline();
    }
    // One search, once the line has been still for 120 ms.
    QTRY_COMPARE_WITH_TIMEOUT(f.calc->queries, QStringList{QStringLiteral("1+2")}, kHangGuardMs);
    const qint64 still = f.calc->lastQueryTime - lastEdit;
    // At least 110 ms leaves 10 ms of slack against the 120 ms pause.
    QVERIFY2(still >= 110, qPrintable(QStringLiteral("searched %1 ms after the last edit").arg(still)));
    // A further 200 ms wait shows that no second search follows.
    QTest::qWait(200);
    QCOMPARE(f.calc->queries.size(), 1);
}

void TestMainWindowSearch::selection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    const int none = Qt::NoModifier;
    // Down and Up stop at the last and first rows rather than wrapping; with no current row (-1)
    // either key selects row 0; Ctrl+N and Ctrl+P move like Down and Up.
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 0 << 1;
    QTest::newRow("Down on the last row") << int(Qt::Key_Down) << none << 2 << 2;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 2 << 1;
    QTest::newRow("Up on the first row") << int(Qt::Key_Up) << none << 0 << 0;
    QTest::newRow("Up without a current row") << int(Qt::Key_Up) << none << -1 << 0;
    QTest::newRow("Down without a current row") << int(Qt::Key_Down) << none << -1 << 0;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << 1 << 2;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << 1 << 0;
}

void TestMainWindowSearch::selection()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, from);
    QFETCH(int, to);

    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("zeta"));
    QCOMPARE(f.list->count(), 3);
    f.list->setCurrentRow(from);

    // The key goes to the line edit, yet it is the list's current row that moves.
    QTest::keyClick(f.edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.list->currentRow(), to);

    // Behind a page the keys change nothing.
    QVERIFY(f.window->openPluginView(QStringLiteral("todo")));
    QTest::keyClick(f.edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.list->currentRow(), to);
}

void TestMainWindowSearch::iconsMadeAfterStartJoinTheRows()
{
    // A shortcut to a desktop entry whose icon is a picture file, with no icon cached yet.
    const QString folder = QDir::tempPath() + QStringLiteral("/iconic");
    // The desktop entry's Icon names a picture file, a 48 by 48 blue square.
    QVERIFY(QDir().mkpath(folder));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(folder + QStringLiteral("/iconic.png")));
    QFile entry(folder + QStringLiteral("/iconic.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Iconic\nExec=true\nIcon=" + QFile::encodeName(folder)
                + "/iconic.png\n");
    entry.close();
    const QString shortcut = windowfixture::shortcutPath(QStringLiteral("Iconic"));
    // The shortcut is a symbolic link to the desktop entry.
    QVERIFY(QFile::link(entry.fileName(), shortcut));

    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("iconic"));
    QCOMPARE(f.rowTitles(), QStringList{QStringLiteral("Iconic")});
    const auto rowIcon = [&] { return f.list->item(0)->data(Qt::UserRole).toMap().value(QStringLiteral("icon")).toString(); };
    QVERIFY(rowIcon().isEmpty()); // the row keeps the icon's place meanwhile

    // Icons are made asynchronously, so the row's icon is awaited rather than read at once.
    f.launcher.extractMissingIcons();
    QTRY_VERIFY_WITH_TIMEOUT(!rowIcon().isEmpty(), kHangGuardMs);
    const QString icon = rowIcon();
    // The row carries the same icon path the launcher's own search reports.
    QCOMPARE(icon, f.launcher.search(QStringLiteral("iconic")).value(0).toMap().value(QStringLiteral("icon")).toString());
    // Both the list item's icon and the stored icon file show blue at their centre.
    QCOMPARE(f.list->item(0)->icon().pixmap(QSize(32, 32)).toImage().pixelColor(16, 16), QColor(Qt::blue));
    QCOMPARE(QImage(icon).pixelColor(16, 16), QColor(Qt::blue));
    // The icon update keeps the first row current.
    QCOMPARE(f.list->currentRow(), 0);
    // Removing the link keeps the "Iconic" row out of later tests.
    QVERIFY(QFile::remove(shortcut));
}

void TestMainWindowSearch::applicationsFoundAfterStartJoinTheRows()
{
    // An application installed since the mirror was last brought up to date.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QVERIFY(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/gadget.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Gadget\nExec=true\n");
    entry.close();

    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("gadget"));
    // Past the pause after typing, so no search is left to come.
    QTRY_VERIFY_WITH_TIMEOUT(!f.searchPending(), kHangGuardMs);
    // Before the update, "gadget" matches no application, so only the web-search row is shown.
    QCOMPARE(f.rowTitles(), QStringList{QStringLiteral("Search \"gadget\"")});

    f.launcher.updateInstalledApplications();
    // The update alone brings the new application into the rows, with no further typing.
    QTRY_COMPARE_WITH_TIMEOUT(f.rowTitles(), QStringList{QStringLiteral("Gadget")}, kHangGuardMs);
    QCOMPARE(f.list->currentRow(), 0);

    // The entry and the programs folder are removed so later tests do not find Gadget.
    QVERIFY(entry.remove());
    QVERIFY(QDir(Shell::programsFolder(Shell::ProgramsFolder::AllUsers)).removeRecursively());
}

void TestMainWindowSearch::manyRowsFollowTheFirstScreenful()
{
    // Thousands of applications: the list takes the first screenful of rows at once and the
    // rest a few milliseconds at a time, so a key typed meanwhile is answered at once; every
    // row comes, the first one stays selected, and a new search drops what is still to come.
    constexpr int kMany = 2000;
    QStringList shortcuts;
    for (int i = 0; i < kMany; ++i) {
        // Numbers are padded to four digits, e.g. 7 gives "Many 0007", so the last title is "Many
        // 1999".
        shortcuts.append(windowfixture::shortcutPath(QStringLiteral("Many %1").arg(i, 4, 10, QLatin1Char('0'))));
        QFile file(shortcuts.last());
        // Opening for writing creates an empty file for each shortcut.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("many"));
    // Right after the search only part of the rows are present, yet the first row is already
    // current.
    QVERIFY(f.list->count() < kMany);
    QCOMPARE(f.list->currentRow(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.list->count(), kMany, kHangGuardMs);
    QCOMPARE(f.list->currentRow(), 0);
    QCOMPARE(f.rowTitles().last(), QStringLiteral("Many 1999"));

    // Starting "many" again and at once replacing it with "zeta" must drop the rows still to come
    // from "many".
    f.search(QStringLiteral("many"));
    f.search(QStringLiteral("zeta"));
    QTest::qWait(100);
    // After 100 ms only zeta's rows are listed.
    QCOMPARE(f.rowTitles().size(), kShortcuts.size());
    for (const QString &shortcut : std::as_const(shortcuts))
        QVERIFY(QFile::remove(shortcut));
}

void TestMainWindowSearch::heightFollowsRows()
{
    WindowFixture f;
    // With show-all off an empty line gives no rows, so the list can shrink away.
    f.settings.setShowAllAppsWhenSearchEmpty(false);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get(), kHangGuardMs));

    // No rows: the window is exactly its chrome (title bar, content margins, command line).
    f.search(QString());
    QTRY_VERIFY_WITH_TIMEOUT(f.stack->isHidden(), kHangGuardMs);
    // The chrome height is a sum of fixed amounts and the command line's size hint.
    const int chrome = 36 + 8 + f.commandLine->sizeHint().height() + 20;
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), chrome, kHangGuardMs);

    // Three rows: shown whole, below the command line and the layout's spacing, without scrolling.
    f.search(QStringLiteral("zeta"));
    const int rowHeight = f.list->sizeHintForRow(0);
    QVERIFY(rowHeight > 1);
    // The list is three rows plus two frame widths plus 10: with 40-pixel rows and a 1-pixel
    // frame, 120 + 2 + 10 = 132.
    const int listHeight = 3 * rowHeight + 2 * f.list->frameWidth() + 10;
    QTRY_COMPARE_WITH_TIMEOUT(f.stack->height(), listHeight, kHangGuardMs);
    QVERIFY(f.stack->isVisible());
    // The window adds 12 pixels of layout spacing and the list to the chrome.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), chrome + 12 + listHeight, kHangGuardMs);
    // A scroll bar maximum of 0 means all three rows fit without scrolling.
    QCOMPARE(f.list->verticalScrollBar()->maximum(), 0);

    // More rows than fit: the window stops at its maximum and the list scrolls.
    f.commandLine->setCommandLine(QString());
    f.settings.setShowAllAppsWhenSearchEmpty(true); // searches again by itself
    QVERIFY(f.list->count() > 40);
    // Every application is more than fits, so the window stops at 460 pixels.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), 460, kHangGuardMs);
    QVERIFY(f.list->verticalScrollBar()->maximum() > 0);

    // Back to no rows.
    f.settings.setShowAllAppsWhenSearchEmpty(false);
    // Turning the option off searches again and shrinks the window back to its chrome.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), chrome, kHangGuardMs);
}

void TestMainWindowSearch::userResizeRaisesTheMaximum()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get(), kHangGuardMs));
    f.search(QString()); // every application: more than fit
    QTRY_VERIFY_WITH_TIMEOUT(f.stack->isVisible(), kHangGuardMs);
    // The window starts at its maximum height of 460.
    QCOMPARE(f.window->height(), 460);

    // A drag of the bottom edge; without a window manager the agent resizes the window itself.
    const QPoint edge(f.window->width() / 2, f.window->height() - 2);
    QTest::mousePress(f.window.get(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(f.window.get(), edge + QPoint(0, 140));
    QTest::mouseRelease(f.window.get(), Qt::LeftButton, {}, edge + QPoint(0, 140));
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), 600, kHangGuardMs);
    // A short wait confirms no later fit shrinks the window back.
    QTest::qWait(50);
    QCOMPARE(f.window->height(), 600);

    // Later fits may now grow the window up to the new maximum.
    f.search(QStringLiteral("zeta"));
    // Three rows fit well under 300 pixels.
    QTRY_VERIFY_WITH_TIMEOUT(f.window->height() < 300, kHangGuardMs);
    f.search(QString());
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), 600, kHangGuardMs);

    // A page resizes the window to 460 itself; that is no user resize and leaves the maximum.
    QVERIFY(f.window->openPluginView(QStringLiteral("todo")));
    QCOMPARE(f.window->height(), 460);
    f.search(QString());
    // The next fit still reaches 600, so the page's own resize did not lower the maximum.
    QTRY_COMPARE_WITH_TIMEOUT(f.window->height(), 600, kHangGuardMs);
}

void TestMainWindowSearch::closeAndEscOnlyHide_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("withPage");

    QTest::newRow("close request") << false << false;
    QTest::newRow("close request with a page") << false << true;
    QTest::newRow("Esc") << true << false;
    QTest::newRow("Esc with a page") << true << true;
}

void TestMainWindowSearch::closeAndEscOnlyHide()
{
    QFETCH(bool, byEscape);
    QFETCH(bool, withPage);

    WindowFixture f;
    QVERIFY(f.showActive());
    f.search(QStringLiteral("zeta"));
    f.list->setCurrentRow(2);
    const QStringList rows = f.rowTitles();
    if (withPage)
        QVERIFY(f.window->openPluginView(QStringLiteral("todo")));
    QWidget *page = f.stack->currentWidget();

    if (byEscape)
        QTest::keyClick(f.edit, Qt::Key_Escape);
    else
        QVERIFY(!f.window->close());
    QVERIFY(f.window->isHidden());

    // Showing again restores the same line, rows, current row and current widget of the stack.
    f.window->showAndActivate();
    QCOMPARE(f.commandLine->text(), QStringLiteral("zeta"));
    QCOMPARE(f.rowTitles(), rows);
    QCOMPARE(f.list->currentRow(), 2);
    QCOMPARE(f.stack->currentWidget(), page);
}

void TestMainWindowSearch::autoHideOnFocusLoss_data()
{
    QTest::addColumn<bool>("option");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestMainWindowSearch::autoHideOnFocusLoss()
{
    QFETCH(bool, option);

    WindowFixture f;
    f.settings.setAutoHideOnFocusLoss(option);
    QVERIFY(f.showActive());

    // Another window takes activation, so the launcher loses focus.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, kHangGuardMs));
    if (option) {
        QTRY_VERIFY_WITH_TIMEOUT(f.window->isHidden(), kHangGuardMs);
    } else {
        // With the option off, a fixed 150 ms wait gives any hide a chance to happen before
        // visibility is checked.
        QTest::qWait(150);
        QVERIFY(f.window->isVisible());
    }
}

QTEST_MAIN(TestMainWindowSearch)
#include "test_mainwindow_search.moc"
