// The task page driven as a user would: adding from the input line, ticking, editing titles in
// place, the filter and counter, and the tree's context menu.
#include "filecontent.h"
#include "hangguard.h"
#include "taskrepository.h"
#include "taskstorage.h"
#include "todopage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>

namespace {

// The items on view, two blanks of indent per level, " [x]" when checked.
QStringList shownTree(QTreeWidget *tree)
{
    // Every iterator here is built with NotHidden, so items the filter hides leave no line.
    QStringList lines;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        // levelOf gives 1 for a top-level item, as the expectations show, so top-level lines have
        // no indent; a level-2 item gets two blanks, as in "  open child".
        lines.append(QString((levelOf(*it) - 1) * 2, QLatin1Char(' ')) + (*it)->text(0)
                     + ((*it)->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QString()));
    }
    return lines;
}

} // namespace

class TestTodoView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so each one starts with no task file; the last check in
    // newPage relies on this.
    void init();

    void newPage();
    void addFromTheInputLine();
    void filterAndCounter_data();
    void filterAndCounter();
    void tickingUnderActive();
    void untickingReopensTheSubtree();
    void editTriggers_data();
    void editTriggers();
    void editingTitles_data();
    void editingTitles();
    void contextMenu();
    void subtasksStopAtTheFifthLevel();
    void deepChainFromAHandEditedFile();
    void backAsksToClose();
};

void TestTodoView::init()
{
    QDir(Shell::dataFolder()).removeRecursively();
}

void TestTodoView::newPage()
{
    Page page;
    QCOMPARE(page.view.objectName(), QStringLiteral("todoView"));
    QVERIFY(page.input && page.filter && page.counter && page.tree && page.add && page.back);
    QCOMPARE(page.input->placeholderText(), QStringLiteral("Add a task and press Enter"));
    QCOMPARE(page.filter->count(), 3);
    QCOMPARE(page.filter->currentText(), QStringLiteral("Active"));
    QCOMPARE(page.counter->text(), QStringLiteral("0 active · 0 total"));
    // The input line holds focus as soon as the page is built.
    QCOMPARE(page.view.focusWidget(), page.input);
    QVERIFY(page.view.currentTaskId().isEmpty());
    // Building the page writes nothing; the file appears only when a task is added, as
    // addFromTheInputLine shows.
    QVERIFY(!QFile::exists(taskFile()));
}

void TestTodoView::addFromTheInputLine()
{
    Page page;
    QVERIFY(page.show());
    QTest::keyClicks(page.input, QStringLiteral("   "));
    QTest::keyClick(page.input, Qt::Key_Return);
    QCOMPARE(page.input->text(), QStringLiteral("   ")); // a blank line is left alone
    // A blank line adds nothing to the repository.
    QCOMPARE(page.service.repository()->count(), 0);

    page.input->clear();
    QTest::keyClicks(page.input, QStringLiteral("  Buy milk  "));
    QTest::keyClick(page.input, Qt::Key_Return);
    // "  Buy milk  " is stored trimmed, as the tree below shows, and the line is emptied.
    QVERIFY(page.input->text().isEmpty());
    QTest::keyClick(page.input, Qt::Key_Return); // nothing more
    QTest::keyClicks(page.input, QStringLiteral("Call Ann"));
    // The add button does what Return does.
    QTest::mouseClick(page.add, Qt::LeftButton);
    QCOMPARE(shownTree(page.tree), (QStringList{"Buy milk", "Call Ann"}));
    QCOMPARE(page.counter->text(), QStringLiteral("2 active · 2 total"));
    QVERIFY(QFile::exists(taskFile()));
    // Clicking the button leaves focus on the button, not on the input.
    QCOMPARE(QApplication::focusWidget(), page.add);

    // Added while "Completed" is chosen: stored, not on view.
    page.filter->setCurrentIndex(2);
    page.input->setText(QStringLiteral("hidden"));
    QTest::keyClick(page.input, Qt::Key_Return);
    // The task is stored, and the filter stays on "Completed" instead of switching to show it.
    QCOMPARE(page.service.repository()->count(), 3);
    QCOMPARE(page.filter->currentIndex(), 2);
    QVERIFY(shownTree(page.tree).isEmpty());
}

void TestTodoView::filterAndCounter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    // "Active" shows open tasks and also a completed parent that has an open child, so the child
    // keeps its place. "Completed" likewise shows "open parent" for its done child. The orphan and
    // the two looped tasks never appear.
    QTest::newRow("Active") << 0 << QStringList{"open", "done parent [x]", "  open child", "open parent"};
    QTest::newRow("All") << 1
                         << QStringList{"open",        "closed [x]",         "done parent [x]", "  open child",
                                        "open parent", "  done child [x]"};
    QTest::newRow("Completed") << 2 << QStringList{"closed [x]", "done parent [x]", "open parent", "  done child [x]"};
}

void TestTodoView::filterAndCounter()
{
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    Page page;
    TaskRepository *tasks = page.service.repository();
    const QList<Task> stored{
        loose("open", "", false),        loose("closed", "", true),
        loose("done parent", "", true),  loose("open child", "done parent", false),
        loose("open parent", "", false), loose("done child", "open parent", true),
        loose("orphan", "gone", false),  loose("loop a", "loop b", false), loose("loop b", "loop a", true),
    };
    for (int i = 0; i < stored.size(); ++i) {
        Task task = stored.at(i);
        // Creation times one second apart; the expected lists follow this stored order, e.g.
        // "open" before "closed".
        task.createdTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(i);
        tasks->addTask(task);
    }
    // The tasks were added to the repository directly, so the page has to be refreshed to show
    // them.
    page.view.refresh();
    // The file is removed so that the check below proves choosing a filter saves nothing.
    QFile::remove(taskFile());
    page.filter->setCurrentIndex(filter);
    QVERIFY(!QFile::exists(taskFile())); // choosing a filter writes nothing

    QCOMPARE(shownTree(page.tree), shown);
    // Every stored task counts, whatever is on view.
    QCOMPARE(page.counter->text(), QStringLiteral("5 active · 9 total"));

    const QBrush placeholder = page.view.palette().brush(QPalette::Current, QPalette::PlaceholderText);
    QCOMPARE(itemTitled(page.tree, QStringLiteral("done parent"))->foreground(0), placeholder);
    // A completed title is drawn with the placeholder brush, while an open title gets no brush of
    // its own.
    QCOMPARE(itemTitled(page.tree, QStringLiteral("open"))->foreground(0).style(), Qt::NoBrush);
}

void TestTodoView::tickingUnderActive()
{
    Page page;
    const QString parent = page.task(QStringLiteral("parent"));
    page.task(QStringLiteral("first"), parent);
    const QString second = page.task(QStringLiteral("second"), parent);
    page.task(QStringLiteral("deep"), second);
    page.task(QStringLiteral("other"));
    page.view.refresh();
    QVERIFY(page.show());
    // Five tasks, every one of them open: parent, first, second, deep and other.
    QCOMPARE(page.counter->text(), QStringLiteral("5 active · 5 total"));

    // The tree goes on using the item after telling about it, and so may anyone listening
    // after the page: the rebuild, which deletes every item, waits until the telling is over.
    QStringList countersWhileTold;
    connect(page.tree, &QTreeWidget::itemChanged, &page.view,
            [&] { countersWhileTold.append(page.counter->text()); });

    // Space on the current item ticks its box, as a click on the box does.
    page.tree->setFocus();
    page.tree->setCurrentItem(itemTitled(page.tree, QStringLiteral("parent")));
    QTest::keyClick(page.tree, Qt::Key_Space);
    // During itemChanged the counter still reads five active, which proves the refresh had not run
    // yet.
    QCOMPARE(countersWhileTold, QStringList{"5 active · 5 total"});
    // The tick completes parent and its whole subtree, so under "Active" only "other" is left once
    // the deferred rebuild runs.
    QTRY_COMPARE_WITH_TIMEOUT(shownTree(page.tree), QStringList{"other"}, kHangGuardMs);
    QCOMPARE(page.counter->text(), QStringLiteral("1 active · 5 total"));

    page.filter->setCurrentIndex(1);
    QCOMPARE(shownTree(page.tree), (QStringList{"parent [x]", "  first [x]", "  second [x]", "    deep [x]", "other"}));
}

void TestTodoView::untickingReopensTheSubtree()
{
    Page page;
    const QString parent = page.task(QStringLiteral("parent"));
    const QString child = page.task(QStringLiteral("child"), parent);
    page.task(QStringLiteral("grandchild"), child);
    // Completing parent completes its subtree, as tickingUnderActive shows, so all three start
    // ticked.
    page.service.setCompleted(parent, true);
    // "All" is chosen so the completed tasks are on view to be unticked.
    page.filter->setCurrentIndex(1);
    QVERIFY(page.show());

    // Unticking the middle task reopens it, its subtree and its parent.
    itemTitled(page.tree, QStringLiteral("child"))->setCheckState(0, Qt::Unchecked);
    QTRY_COMPARE_WITH_TIMEOUT(shownTree(page.tree), (QStringList{"parent", "  child", "    grandchild"}), kHangGuardMs);
    QCOMPARE(page.counter->text(), QStringLiteral("3 active · 3 total"));
}

void TestTodoView::editTriggers_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("edits");
    QTest::newRow("F2") << "F2" << true;
    QTest::newRow("double click") << "double click" << true;
    // A click on an already selected item and typing do not open an editor; typing only moves
    // through the items.
    QTest::newRow("click on the selected item") << "click" << false;
    QTest::newRow("typing") << "typing" << false;
}

void TestTodoView::editTriggers()
{
    QFETCH(QString, gesture);
    QFETCH(bool, edits);
    Page page;
    page.task(QStringLiteral("task"));
    page.view.refresh();
    QVERIFY(page.show());
    QTreeWidgetItem *item = page.tree->topLevelItem(0);
    page.tree->setFocus();
    page.tree->setCurrentItem(item);
    const QPoint at = page.tree->visualItemRect(item).center();
    QTest::qWait(QApplication::doubleClickInterval() + 50); // the selection click above is no half of a double click
    if (gesture == QLatin1String("F2")) {
        QTest::keyClick(page.tree, Qt::Key_F2);
    } else if (gesture == QLatin1String("double click")) {
        QTest::mouseClick(page.tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(page.tree->viewport(), Qt::LeftButton, {}, at);
    } else if (gesture == QLatin1String("click")) {
        QTest::mouseClick(page.tree->viewport(), Qt::LeftButton, {}, at);
        // The wait runs past the double-click interval, so an editor that a click on a selected
        // item could open late has time to show.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    } else {
        QTest::keyClicks(page.tree, QStringLiteral("ta"));
    }
    const auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // An edit is in progress exactly when the focused widget is a line edit inside the tree's
    // viewport.
    QCOMPARE(editor && page.tree->viewport()->isAncestorOf(editor), edits);
}

void TestTodoView::editingTitles_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::newRow("new title, trimmed") << "  Call Ann  " << "Call Ann";
    // A blank or emptied title is refused, and the old title "task" stays.
    QTest::newRow("blank keeps the old title") << "   " << "task";
    QTest::newRow("emptied keeps the old title") << "" << "task";
}

void TestTodoView::editingTitles()
{
    QFETCH(QString, typed);
    QFETCH(QString, title);
    Page page;
    const QString id = page.task(QStringLiteral("task"));
    page.view.refresh();
    QVERIFY(page.show());
    page.tree->setFocus();
    page.tree->setCurrentItem(page.tree->topLevelItem(0));
    QTest::keyClick(page.tree, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && editor != page.input);
    editor->selectAll();
    // The old title is cleared first, so only the typed text reaches the editor.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);

    // The editor hands its text over once the key is handled; the rebuild that follows keeps no
    // current item.
    QTRY_VERIFY_WITH_TIMEOUT(page.view.currentTaskId().isEmpty(), kHangGuardMs);
    // The stored title is the trimmed text, or the old one when the typed text is blank.
    QCOMPARE(page.service.repository()->task(id).title, title);
    QCOMPARE(shownTree(page.tree), QStringList{title});
}

void TestTodoView::contextMenu()
{
    Page page;
    const QString parent = page.task(QStringLiteral("parent"));
    page.task(QStringLiteral("child"), parent);
    page.task(QStringLiteral("other"));
    page.view.refresh();
    QVERIFY(page.show());

    // On an empty spot: no menu, and the current item stays.
    page.tree->setCurrentItem(itemTitled(page.tree, QStringLiteral("other")));
    // A null item stands for a click on an empty spot; the empty choice dismisses any menu.
    page.contextMenuAt(nullptr, QString());
    QVERIFY(page.menuEntries.isEmpty());
    QCOMPARE(page.tree->currentItem()->text(0), QStringLiteral("other"));

    // On a task: the task becomes current, even when the menu is dismissed.
    page.contextMenuAt(itemTitled(page.tree, QStringLiteral("child")), QString());
    QCOMPARE(page.menuEntries, (QStringList{"Add Subtask", "Delete"}));
    QCOMPARE(page.tree->currentItem()->text(0), QStringLiteral("child"));
    // A dismissed menu changes nothing: there are still three tasks.
    QCOMPARE(page.service.repository()->count(), 3);

    page.contextMenuAt(itemTitled(page.tree, QStringLiteral("child")), QStringLiteral("Add Subtask"));
    // The new subtask is titled "New Subtask" and goes under the clicked task.
    QCOMPARE(shownTree(page.tree), (QStringList{"parent", "  child", "    New Subtask", "other"}));

    // Delete takes the subtree, without a question.
    page.contextMenuAt(itemTitled(page.tree, QStringLiteral("parent")), QStringLiteral("Delete"));
    QCOMPARE(shownTree(page.tree), QStringList{"other"});
    QCOMPARE(page.counter->text(), QStringLiteral("1 active · 1 total"));
    // Parent, child and New Subtask go together, so four tasks become one.
    QCOMPARE(page.service.repository()->count(), 1);
}

void TestTodoView::subtasksStopAtTheFifthLevel()
{
    Page page;
    QString id = page.task(QStringLiteral("level 1"));
    // Levels 2 to 4 are each made under the one before, so id ends as level 4's id.
    for (int level = 2; level <= 4; ++level)
        id = page.task(QStringLiteral("level %1").arg(level), id);
    page.view.refresh();
    QVERIFY(page.show());

    page.contextMenuAt(itemTitled(page.tree, QStringLiteral("level 4")), QStringLiteral("Add Subtask"));
    QTreeWidgetItem *fifth = itemTitled(page.tree, QStringLiteral("New Subtask"));
    QVERIFY(fifth);
    // Depth counts a top-level task as 1, so the child of level 4 is at 5.
    QCOMPARE(page.service.repository()->depth(page.service.repository()->children(id).first().id), 5);

    // The file is removed so that the check below proves the refused subtask saved nothing.
    QFile::remove(taskFile());
    const QTreeWidgetItem *before = page.tree->topLevelItem(0);
    page.contextMenuAt(fifth, QStringLiteral("Add Subtask"));
    QCOMPARE(page.menuEntries, (QStringList{"Add Subtask", "Delete"})); // offered, then refused
    QCOMPARE(page.service.repository()->count(), 5);
    QVERIFY(!QFile::exists(taskFile()));
    // The same top-level item pointer shows that the tree was not rebuilt.
    QCOMPARE(page.tree->topLevelItem(0), before); // no rebuild either
}

void TestTodoView::deepChainFromAHandEditedFile()
{
    // Only a file edited by hand nests tasks like this: 30,000, each below the one before. The
    // page opens on it, and ticking, retitling and deleting work in it.
    constexpr int Levels = 30000;
    {
        TaskRepository chain;
        QString parentId;
        for (int level = 1; level <= Levels; ++level) {
            Task task = loose(QStringLiteral("Level %1").arg(level), parentId, false);
            task.createdTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(level);
            chain.addTask(task);
            // Each next task is parented to the one just added.
            parentId = task.id;
        }
        QVERIFY(saveTaskStorage(taskFile(), &chain));
    }
    const QByteArray written = contentOf(taskFile());
    Page page;
    // The page is activated before it is shown, as the plugin does on opening.
    page.view.activate();
    QVERIFY(page.show());
    QCOMPARE(contentOf(taskFile()), written); // opening leaves the file as it is
    QCOMPARE(page.counter->text(), QStringLiteral("30000 active · 30000 total"));

    // Every task on view, in the order of the chain; deep ones at a level the tree can take.
    int shown = 0;
    int deepest = 0;
    for (QTreeWidgetItemIterator it(page.tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        // Pre-order along the chain yields Level 1 to Level 30000 in turn.
        QCOMPARE((*it)->text(0), QStringLiteral("Level %1").arg(++shown));
        deepest = qMax(deepest, levelOf(*it));
    }
    QCOMPARE(shown, Levels);
    // The tree does not nest 30,000 levels deep; deep tasks sit between levels 5 and 100. On a
    // failure the message gives the deepest level found.
    QVERIFY2(deepest >= 5 && deepest <= 100, qPrintable(QString::number(deepest)));

    // Ticking one completes the rest of the chain below it, and every task above it, whose one
    // child is now done.
    const auto pick = [&](const QString &title) {
        QTreeWidgetItem *item = itemTitled(page.tree, title);
        // The item is scrolled into view and made current, so the key presses act on it.
        page.tree->scrollToItem(item);
        page.tree->setCurrentItem(item);
        return item;
    };
    page.tree->setFocus();
    pick(QStringLiteral("Level 20000"));
    QTest::keyClick(page.tree, Qt::Key_Space);
    // Ticking Level 20000 completes 20000 to 30000 below it and, one by one, each ancestor from
    // 19999 up to 1, leaving 0 active.
    QTRY_COMPARE_WITH_TIMEOUT(page.counter->text(), QStringLiteral("0 active · 30000 total"), kHangGuardMs);

    // Completed tasks are hidden under "Active", so "All" is chosen for the edit.
    page.filter->setCurrentIndex(1); // All
    pick(QStringLiteral("Level 25000"));
    QTest::keyClick(page.tree, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && editor != page.input);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(itemTitled(page.tree, QStringLiteral("Renamed")), kHangGuardMs);

    page.contextMenuAt(pick(QStringLiteral("Level 10000")), QStringLiteral("Delete"));
    // Deleting Level 10000 takes it and its 20,000 descendants: 30000 − 20001 = 9999 left.
    QCOMPARE(page.counter->text(), QStringLiteral("0 active · 9999 total"));
    // "Renamed" was Level 25000, inside the deleted subtree.
    QVERIFY(!itemTitled(page.tree, QStringLiteral("Renamed")));
    // The saved JSON array matches the counter, so the delete was written to disk.
    QCOMPARE(QJsonDocument::fromJson(contentOf(taskFile())).array().size(), 9999);
}

void TestTodoView::backAsksToClose()
{
    Page page;
    QVERIFY(page.show());
    page.input->setText(QStringLiteral("half typed"));
    page.filter->setCurrentIndex(2);
    QSignalSpy close(&page.view, &TodoView::closeRequested);
    QTest::mouseClick(page.back, Qt::LeftButton);
    // One click gives exactly one close request.
    QCOMPARE(close.count(), 1);

    page.view.activate();
    QCOMPARE(page.input->text(), QStringLiteral("half typed"));
    QCOMPARE(page.filter->currentIndex(), 2);
    // Going back and opening again keeps the half-typed text and the chosen filter, and returns
    // focus to the input.
    QCOMPARE(QApplication::focusWidget(), page.input);
}

QTEST_MAIN(TestTodoView)
#include "test_todoview.moc"
