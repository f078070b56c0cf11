// The rules of the task tree: new tasks and subtasks, the depth limit, completion that spreads
// down and up, titles and notes, and which operations write "todo.json".
#include "shell.h"
#include "task.h"
#include "taskrepository.h"
#include "taskservice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace {

// The file the service reads when it is constructed and writes on each save. It is built from
// Shell::dataFolder(), so it follows wherever that folder resolves.
QString taskFile()
{
    return Shell::dataFolder() + QStringLiteral("/todo.json");
}

// Seeds the file before a TaskService is built. The service reads the file only in its
// constructor, so any seeding after construction would go unseen.
void writeTasks(const QList<Task> &tasks)
{
    QJsonArray array;
    for (const Task &task : tasks)
        array.append(task.toJson());
    QVERIFY(QDir().mkpath(Shell::dataFolder()));
    QFile file(taskFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(array).toJson());
}

// The title equals the id, and both times equal Old. A later change to updatedTime therefore shows
// up when compared against Old. Note, priority and due time keep Task's defaults.
Task stored(const QString &id, const QString &parentId, bool completed = false)
{
    Task task;
    task.id = id;
    task.parentId = parentId;
    task.title = id;
    task.completed = completed;
    task.createdTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    task.updatedTime = task.createdTime;
    return task;
}

// Whether an operation wrote the file: it is removed first and looked for afterwards.
bool writes(const std::function<void()> &operation)
{
    // Removing the file first means exists() can only be true afterwards if the operation itself
    // wrote it. Removing an absent file just returns false.
    QFile::remove(taskFile());
    operation();
    return QFile::exists(taskFile());
}

// Sorted, so the result compares equal to the sorted lists in the data rows whatever order
// allTasks() returns.
QStringList completedIds(const TaskRepository *repository)
{
    QStringList ids;
    const QList<Task> tasks = repository->allTasks();
    for (const Task &task : tasks)
        if (task.completed)
            ids.append(task.id);
    ids.sort();
    return ids;
}

// The same moment stored() gives both times. A seeded task whose updatedTime still equals this was
// never touched by the operation.
const QDateTime Old(QDate(2024, 1, 1), QTime(8, 0));

} // namespace

class TestTaskService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void createTask();
    void refusedCreations_data();
    void refusedCreations();
    void depthLimit();
    void completion_data();
    void completion();
    void titlesAndNotes_data();
    void titlesAndNotes();
    void operationsOnMissingIdsStillSave();
    void invokableByName();
    void loopsOfParentsEnd();
};

void TestTaskService::init()
{
    // Each test starts without a data folder. A service built without writeTasks therefore starts
    // empty, and files from earlier tests cannot leak in.
    QDir(Shell::dataFolder()).removeRecursively();
}

void TestTaskService::createTask()
{
    TaskService service;
    const QDateTime before = QDateTime::currentDateTime();
    // The leading spaces and tab are trimmed away. The id must be lowercase hex in the 8-4-4-4-12
    // form, without braces.
    const QString id = service.createTask(QStringLiteral("  Buy milk \t"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(id).hasMatch());
    const Task task = service.repository()->task(id);
    QCOMPARE(task.title, QStringLiteral("Buy milk"));
    QVERIFY(task.parentId.isEmpty() && task.note.isEmpty() && !task.completed);
    QCOMPARE(task.priority, 0);
    QVERIFY(!task.dueTime.isValid());
    // createdTime lies between two clock readings taken around the call. A fresh task's
    // updatedTime equals it exactly.
    QVERIFY(task.createdTime >= before && task.createdTime <= QDateTime::currentDateTime());
    QCOMPARE(task.updatedTime, task.createdTime);

    // Beside the pins, in the user's data folder.
    const QJsonArray saved = [] {
        QFile file(taskFile());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }();
    // createTask saves at once: the file already holds exactly this one task.
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().toObject().value(QLatin1String("title")).toString(), QStringLiteral("Buy milk"));

    // Giving createTask a parent id makes a child. Unlike createSubTask, it does not check depth
    // (see depthLimit).
    const QString child = service.createTask(QStringLiteral("child"), id);
    QCOMPARE(service.repository()->task(child).parentId, id);
    QVERIFY(child != id);

    // Read once, at construction: a second service sees what the first saved.
    TaskService next;
    QCOMPARE(next.repository()->count(), 2);
}

void TestTaskService::refusedCreations_data()
{
    QTest::addColumn<bool>("subtask");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<QString>("title");
    // The ideographic space counts as blank too. The title trims to empty and is refused.
    QTest::newRow("blank title") << false << "" << " \t\u3000 ";
    // createTask also refuses a parent id that is not stored, so a root task is not made in its
    // place.
    QTest::newRow("parent not stored") << false << "missing" << "title";
    QTest::newRow("subtask without parent") << true << "" << "title";
    QTest::newRow("subtask under a missing parent") << true << "missing" << "title";
    QTest::newRow("subtask with a blank title") << true << "top" << "  ";
    // l5 is the fifth level of the seeded chain, so a subtask under it would be the sixth.
    QTest::newRow("subtask below the fifth level") << true << "l5" << "title";
}

void TestTaskService::refusedCreations()
{
    QFETCH(bool, subtask);
    QFETCH(QString, parentId);
    QFETCH(QString, title);
    // The chain top, l2, l3, l4, l5 gives depths 1 to 5. Every row runs against these same five
    // tasks.
    writeTasks({stored("top", ""), stored("l2", "top"), stored("l3", "l2"), stored("l4", "l3"), stored("l5", "l4")});
    TaskService service;
    // A non-empty start value proves the call really returned an empty string, rather than leaving
    // id as it was.
    QString id = QStringLiteral("<unset>");
    // A refusal must not write the file. The service had already read the seed in its constructor,
    // so the count below still sees all five tasks.
    QVERIFY(!writes([&] { id = subtask ? service.createSubTask(parentId, title) : service.createTask(title, parentId); }));
    QVERIFY(id.isEmpty());
    QCOMPARE(service.repository()->count(), 5);
}

void TestTaskService::depthLimit()
{
    TaskService service;
    // A top task has depth 1. Each loop step adds one level, so after the loop parent sits at
    // depth 5.
    QString parent = service.createTask(QStringLiteral("level 1"));
    for (int level = 2; level <= 5; ++level) {
        parent = service.createSubTask(parent, QStringLiteral("level %1").arg(level));
        QVERIFY(!parent.isEmpty());
        QCOMPARE(service.repository()->depth(parent), level);
    }
    // The sixth level is refused by createSubTask.
    QVERIFY(service.createSubTask(parent, QStringLiteral("level 6")).isEmpty());
    // Only the subtask operation knows the limit.
    QVERIFY(!service.createTask(QStringLiteral("level 6"), parent).isEmpty());
}

void TestTaskService::completion_data()
{
    // root ── a ── a1
    //      │    └─ a2
    //      └─ b
    QTest::addColumn<QStringList>("doneBefore");
    // Holds a verb and an id separated by a space. The verb is complete, reopen, delete or add;
    // completion() splits the two apart.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("doneAfter");
    QTest::addColumn<QStringList>("touched"); // tasks with a new updatedTime

    // Completing a1 leaves a open, because a2 is still open.
    QTest::newRow("complete a leaf") << QStringList{} << "complete a1" << QStringList{"a1"} << QStringList{"a1"};
    // With a1 already done, completing a2 closes the last open child, so a completes too. a1 keeps
    // its old updatedTime.
    QTest::newRow("complete the last open child")
        << QStringList{"a1"} << "complete a2" << QStringList{"a", "a1", "a2"} << QStringList{"a", "a2"};
    // b is done as well, so completion keeps climbing while every child of the next parent is
    // done, and root completes.
    QTest::newRow("completion climbs to the top")
        << QStringList{"a1", "b"} << "complete a2" << QStringList{"a", "a1", "a2", "b", "root"}
        << QStringList{"a", "a2", "root"};
    // Completion spreads down to every descendant and stamps each one, even though none was done
    // before.
    QTest::newRow("complete a parent")
        << QStringList{} << "complete a" << QStringList{"a", "a1", "a2"} << QStringList{"a", "a1", "a2"};
    // Completing tasks that are already done still stamps every task in the subtree.
    QTest::newRow("complete again") << QStringList{"a", "a1", "a2"} << "complete a" << QStringList{"a", "a1", "a2"}
                                    << QStringList{"a", "a1", "a2"};
    // Reopening a1 reopens its ancestors a and root. Its siblings a2 and b stay done and
    // untouched.
    QTest::newRow("reopen a child")
        << QStringList{"a", "a1", "a2", "b", "root"} << "reopen a1" << QStringList{"a2", "b"}
        << QStringList{"a", "a1", "root"};
    // The climb reopens a, then stops at root, which was already open and is not stamped.
    QTest::newRow("reopening stops at an open ancestor")
        << QStringList{"a", "a1", "a2"} << "reopen a2" << QStringList{"a1"} << QStringList{"a", "a2"};
    // Reopening spreads down to every descendant.
    QTest::newRow("reopen the top") << QStringList{"a", "a1", "a2", "b", "root"} << "reopen root" << QStringList{}
                                    << QStringList{"a", "a1", "a2", "b", "root"};
    // After a2 is deleted, a's only child a1 is done, yet a stays open. The file is still written.
    QTest::newRow("deleting a child does not recompute")
        << QStringList{"a1"} << "delete a2" << QStringList{"a1"} << QStringList{};
    // An open subtask under a completed parent leaves the parent completed and unstamped.
    QTest::newRow("a new subtask leaves its parent completed")
        << QStringList{"a", "a1", "a2"} << "add a" << QStringList{"a", "a1", "a2"} << QStringList{};
}

void TestTaskService::completion()
{
    QFETCH(QStringList, doneBefore);
    QFETCH(QString, operation);
    QFETCH(QStringList, doneAfter);
    QFETCH(QStringList, touched);

    // Each of the five seeded tasks is completed only if its id is listed in doneBefore.
    const auto done = [&](const char *id) { return doneBefore.contains(QLatin1String(id)); };
    writeTasks({stored("root", "", done("root")), stored("a", "root", done("a")), stored("a1", "a", done("a1")),
                stored("a2", "a", done("a2")), stored("b", "root", done("b"))});
    TaskService service;
    const QString verb = operation.section(QLatin1Char(' '), 0, 0);
    const QString id = operation.section(QLatin1Char(' '), 1);
    // Every verb in the table saves, including delete and add.
    const bool saved = writes([&] {
        if (verb == QLatin1String("complete") || verb == QLatin1String("reopen"))
            service.setCompleted(id, verb == QLatin1String("complete"));
        else if (verb == QLatin1String("delete"))
            service.deleteTask(id);
        else
            service.createSubTask(id, QStringLiteral("new"));
    });
    QVERIFY(saved);

    QCOMPARE(completedIds(service.repository()), doneAfter);
    QStringList changed;
    const QList<Task> tasks = service.repository()->allTasks();
    for (const Task &task : tasks)
        if (task.updatedTime != Old && task.title != QLatin1String("new"))
            changed.append(task.id);
    changed.sort();
    QCOMPARE(changed, touched);
}

void TestTaskService::titlesAndNotes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("saves");
    // updateTitle trims the text and saves when the trimmed result differs from the current title.
    QTest::newRow("new title, trimmed") << "title" << "  Call Ann  " << "Call Ann" << true;
    // The trimmed text equals the current title: nothing is written, and updatedTime stays Old.
    QTest::newRow("same title within blanks") << "title" << "  task " << "task" << false;
    // The comparison is case-sensitive, so a change of case counts as a new title.
    QTest::newRow("same words, other case") << "title" << "Task" << "Task" << true;
    // A blank title is ignored: the old title stays, and nothing is saved.
    QTest::newRow("blank title") << "title" << "   " << "task" << false;
    // Notes are stored exactly as given, with no trimming.
    QTest::newRow("note keeps its blanks") << "note" << "  see below  " << "  see below  " << true;
    // Unlike titles, updateNote saves and stamps even when the note is unchanged.
    QTest::newRow("same note is saved again") << "note" << "old note" << "old note" << true;
    QTest::newRow("empty note") << "note" << "" << "" << true;
}

void TestTaskService::titlesAndNotes()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, saves);
    // One task whose title and note match the values the data rows expect to remain. Its times are
    // Old.
    Task task = stored(QStringLiteral("id"), QString());
    task.title = QStringLiteral("task");
    task.note = QStringLiteral("old note");
    writeTasks({task});
    TaskService service;
    QCOMPARE(writes([&] {
                 if (field == QLatin1String("title"))
                     service.updateTitle(task.id, text);
                 else
                     service.updateNote(task.id, text);
             }),
             saves);
    const Task after = service.repository()->task(task.id);
    QCOMPARE(field == QLatin1String("title") ? after.title : after.note, expected);
    // updatedTime changes in exactly the rows that write the file.
    QCOMPARE(after.updatedTime != Old, saves);
}

void TestTaskService::operationsOnMissingIdsStillSave()
{
    writeTasks({stored("kept", "", false)});
    TaskService service;
    // deleteTask and setCompleted save even for an unknown id, and persist always saves. Title and
    // note updates on an unknown id write nothing.
    QVERIFY(writes([&] { service.deleteTask(QStringLiteral("missing")); }));
    QVERIFY(writes([&] { service.setCompleted(QStringLiteral("missing"), true); }));
    QVERIFY(writes([&] { service.persist(); }));
    QVERIFY(!writes([&] { service.updateTitle(QStringLiteral("missing"), QStringLiteral("title")); }));
    QVERIFY(!writes([&] { service.updateNote(QStringLiteral("missing"), QStringLiteral("note")); }));
    QCOMPARE(service.repository()->count(), 1);
    // None of these calls touches the one stored task.
    QCOMPARE(service.repository()->task(QStringLiteral("kept")).updatedTime, Old);
}

void TestTaskService::invokableByName()
{
    TaskService service;
    QString id;
    // Each call by name needs the method to be known to the meta-object system as a slot or an
    // invokable method.
    QVERIFY(QMetaObject::invokeMethod(&service, "createTask", Q_RETURN_ARG(QString, id), Q_ARG(QString, QStringLiteral("by name"))));
    QVERIFY(QMetaObject::invokeMethod(&service, "updateNote", Q_ARG(QString, id), Q_ARG(QString, QStringLiteral("a note"))));
    QCOMPARE(service.repository()->task(id).note, QStringLiteral("a note"));
    QVERIFY(writes([&] { QVERIFY(QMetaObject::invokeMethod(&service, "persist")); }));
}

void TestTaskService::loopsOfParentsEnd()
{
    // x -> z -> y -> x, and w below x: a hand-edited file; every operation must end.
    writeTasks({stored("x", "z"), stored("y", "x"), stored("z", "y"), stored("w", "x"), stored("top", "")});
    // Building the service from a file whose parents form a loop must end.
    TaskService service;
    // Completing y spreads down through z and x, back to y, and to w. All four end up done, while
    // top stays open.
    service.setCompleted(QStringLiteral("y"), true);
    QCOMPARE(completedIds(service.repository()), (QStringList{"w", "x", "y", "z"}));
    // Reopening w climbs through x, z and y, and the loop brings it back again. Everything ends
    // open.
    service.setCompleted(QStringLiteral("w"), false);
    QCOMPARE(completedIds(service.repository()), QStringList{});
    // The depth walk up from x ends, and its result still allows a subtask below x.
    QVERIFY(!service.createSubTask(QStringLiteral("x"), QStringLiteral("below x")).isEmpty());
    // Deleting z removes its whole subtree around the loop: x, y, w and the new subtask. Only top
    // is left.
    service.deleteTask(QStringLiteral("z"));
    QCOMPARE(service.repository()->count(), 1);
    QVERIFY(service.repository()->contains(QStringLiteral("top")));
}

QTEST_GUILESS_MAIN(TestTaskService)
#include "test_taskservice.moc"
