// The task tree on a real X server with a window manager, used through the server as a user
// would: the context menu right after an edit in place.
#include "filecontent.h"
#include "todopage.h"
#include "userinput.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each stored task as "title", or "title < parent's title" for a subtask, in order.
QStringList storedTree()
{
    const QJsonArray tasks = QJsonDocument::fromJson(contentOf(taskFile())).array();
    QHash<QString, QString> titles;
    for (const QJsonValue &task : tasks)
        titles.insert(task[QLatin1String("id")].toString(), task[QLatin1String("title")].toString());
    QStringList lines;
    for (const QJsonValue &task : tasks) {
        const QString parent = task[QLatin1String("parentId")].toString();
        lines.append(task[QLatin1String("title")].toString()
                     + (parent.isEmpty() ? QString() : QStringLiteral(" < ") + titles.value(parent)));
    }
    lines.sort();
    return lines;
}

} // namespace

class TestTodoViewWm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void menuAfterAnEditActsOnTheClickedTask_data();
    void menuAfterAnEditActsOnTheClickedTask();
};

void TestTodoViewWm::init()
{
    QDir(Shell::dataFolder()).removeRecursively();
}

void TestTodoViewWm::menuAfterAnEditActsOnTheClickedTask_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("Delete") << "Delete" << QStringList{"Other", "Plan the trip"};
    QTest::newRow("Add Subtask") << "Add Subtask"
                                 << QStringList{"Book flights edited < Plan the trip", "New Subtask < Book flights edited",
                                                "Other", "Pick seats < Book flights edited", "Plan the trip"};
}

void TestTodoViewWm::menuAfterAnEditActsOnTheClickedTask()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, stored);
    Page page;
    const QString trip = page.task(QStringLiteral("Plan the trip"));
    const QString flights = page.task(QStringLiteral("Book flights"), trip);
    page.task(QStringLiteral("Pick seats"), flights);
    page.task(QStringLiteral("Other"));
    page.view.refresh();
    QVERIFY(page.show());

    // The title edited in place and left open: a click on the task, F2, End and the words.
    QTreeWidgetItem *item = itemTitled(page.tree, QStringLiteral("Book flights"));
    QVERIFY(pointerTo(page.tree->viewport()->mapToGlobal(page.tree->visualItemRect(item).center())));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE(page.view.currentTaskId(), flights);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F2"), QStringLiteral("End")}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral(" edited")}));
    QLineEdit *editor = nullptr;
    const auto editorText = [&] {
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && page.tree->viewport()->isAncestorOf(editor) ? editor->text() : QString();
    };
    QTRY_COMPARE(editorText(), QStringLiteral("Book flights edited"));

    // Without Enter, a right click on the same task, where the editor leaves the row free: on
    // its check box. The press ends the edit, whose rebuild of the tree runs while the menu is
    // open; the entry is clicked on screen.
    const QRect editorArea = editor->geometry();
    MenuAnswer answer(choice, MenuAnswer::Through::X);
    QVERIFY(pointerTo(page.tree->viewport()->mapToGlobal(QPoint(editorArea.left() - 8, editorArea.center().y()))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 10000);
    QCOMPARE(answer.entries, (QStringList{"Add Subtask", "Delete"}));
    QTRY_COMPARE_WITH_TIMEOUT(storedTree(), stored, 10000);
    QVERIFY(!QApplication::activePopupWidget());
}

QTEST_MAIN(TestTodoViewWm)
#include "test_todoview_wm.moc"
