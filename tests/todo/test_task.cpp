// The task record's JSON object and the store of tasks: order of siblings, subtrees, depth,
// and the array form of the whole store.
#include "task.h"
#include "taskrepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <climits>

namespace {

// Parses the text and returns its top-level object; text that does not parse as a JSON object
// yields an empty object, so each row's JSON must be well formed.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Sets only id, parent, title and creation time. The title "title of " plus the id lets a test
// tell a replaced record from a freshly built one. The default creation time is invalid, which is
// how the "undated" task is made.
Task task(const QString &id, const QString &parentId = QString(), const QDateTime &created = QDateTime())
{
    Task t;
    t.id = id;
    t.parentId = parentId;
    t.title = QStringLiteral("title of ") + id;
    t.createdTime = created;
    return t;
}

// Keeps the list's order, so comparing the result with a QStringList checks the order as well as
// the members.
QStringList idsOf(const QList<Task> &tasks)
{
    QStringList ids;
    for (const Task &t : tasks)
        ids.append(t.id);
    return ids;
}

// Built without a zone, so it is a local time; roundTripCutsTheMilliseconds checks that times read
// back without a zone are local as well.
const QDateTime Noon(QDate(2024, 5, 6), QTime(12, 0, 0));

} // namespace

// Each slot is one test. A slot ending in _data supplies the rows for the slot of the same name,
// and the rows are read there with QFETCH.
class TestTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultRecordWritesNineKeys();
    void reading_data();
    void reading();
    void roundTripCutsTheMilliseconds();
    void timesKeepTheirZone_data();
    void timesKeepTheirZone();
    void compactTextIsTheDocumentsOwn_data();
    void compactTextIsTheDocumentsOwn();

    void siblingOrder();
    void parentIdMatchesExactly();
    void removeTakesTheSubtree();
    void addReplacesAndUpdateNeverAdds();
    void depth_data();
    void depth();
    void loadDropsWhatIsNoTask();
    void loopsOfParentsEnd();
    void childrenIndexMatchesChildren();
};

// A default record writes every key, with empty strings for text and unset times, false and 0.
// Reading an empty object gives that same record, so each missing key falls back to its default.
void TestTask::defaultRecordWritesNineKeys()
{
    const QJsonObject json = Task().toJson();
    QCOMPARE(json, object(R"({"id":"","parentId":"","title":"","note":"","completed":false,"priority":0,
                              "dueTime":"","createdTime":"","updatedTime":""})"));
    for (const QString &key : json.keys())
        QVERIFY2(!json.value(key).isNull(), qPrintable(key));
    QCOMPARE(Task::fromJson(QJsonObject()).toJson(), json);
}

void TestTask::reading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Whether writing the record gives back all the object holds (keys, spacing and the way
    // numbers and times are written aside).
    QTest::addColumn<bool>("whole");

    QTest::newRow("strings taken as they stand") << QByteArray(R"({"title":"  a title "})") << "title" << QVariant(QStringLiteral("  a title ")) << true;
    // A value of the wrong JSON type leaves the field at its default and clears the whole flag
    // instead of being converted.
    QTest::newRow("id as a number") << QByteArray(R"({"id":7})") << "id" << QVariant(QString()) << false;
    QTest::newRow("note as a boolean") << QByteArray(R"({"note":true})") << "note" << QVariant(QString()) << false;
    // Keys match only with their exact case, so "Title" is ignored like any unknown key.
    QTest::newRow("key of another case") << QByteArray(R"({"Title":"x"})") << "title" << QVariant(QString()) << false;
    QTest::newRow("title as null") << QByteArray(R"({"title":null})") << "title" << QVariant(QString()) << false;
    QTest::newRow("completed true") << QByteArray(R"({"completed":true})") << "completed" << QVariant(true) << true;
    // Only a JSON boolean sets completed; neither the number 1 nor the text "true" counts.
    QTest::newRow("completed as 1") << QByteArray(R"({"completed":1})") << "completed" << QVariant(false) << false;
    QTest::newRow("completed as text") << QByteArray(R"({"completed":"true"})") << "completed" << QVariant(false) << false;
    QTest::newRow("priority 3") << QByteArray(R"({"priority":3})") << "priority" << QVariant(3) << true;
    // JSON keeps no difference between 3 and 3.0, so this reads as the integer 3 and is written
    // back as 3, which counts as whole.
    QTest::newRow("priority 3.0") << QByteArray(R"({"priority":3.0})") << "priority" << QVariant(3) << true;
    QTest::newRow("priority -5") << QByteArray(R"({"priority":-5})") << "priority" << QVariant(-5) << true;
    // A fraction is not truncated; the field stays 0 and the read is not whole.
    QTest::newRow("priority 2.5") << QByteArray(R"({"priority":2.5})") << "priority" << QVariant(0) << false;
    // 2147483648 is INT_MAX + 1, one past the int range, so it is rejected rather than wrapped.
    QTest::newRow("priority past 32 bits") << QByteArray(R"({"priority":2147483648})") << "priority" << QVariant(0) << false;
    QTest::newRow("priority as text") << QByteArray(R"({"priority":"3"})") << "priority" << QVariant(0) << false;
    QTest::newRow("time") << QByteArray(R"({"createdTime":"2024-05-06T12:00:00"})") << "createdTime" << QVariant(Noon) << true;
    // Times that read, but would be written back otherwise.
    QTest::newRow("time with a fraction") << QByteArray(R"({"dueTime":"2024-05-06T12:00:00.250"})") << "dueTime"
                                          << QVariant(Noon.addMSecs(250)) << false;
    // A date alone reads as midnight at its start: Noon minus 12 hours is 2024-05-06 00:00.
    QTest::newRow("date alone") << QByteArray(R"({"dueTime":"2024-05-06"})") << "dueTime"
                                << QVariant(Noon.addSecs(-12 * 3600)) << false;
    // 24:00 on the 5th is the same instant as the row above, midnight at the start of the 6th.
    QTest::newRow("time at 24:00") << QByteArray(R"({"dueTime":"2024-05-05T24:00:00"})") << "dueTime"
                                   << QVariant(Noon.addSecs(-12 * 3600)) << false;
    // Reads as Noon, but it is written back with ":00" seconds, so it is not whole.
    QTest::newRow("time without seconds") << QByteArray(R"({"dueTime":"2024-05-06T12:00"})") << "dueTime"
                                          << QVariant(Noon) << false;
    // The empty string is the unset time, and since an unset time is written as "" the read is
    // whole.
    QTest::newRow("empty time") << QByteArray(R"({"updatedTime":""})") << "updatedTime" << QVariant(QDateTime()) << true;
    QTest::newRow("time that is no date") << QByteArray(R"({"updatedTime":"tomorrow"})") << "updatedTime" << QVariant(QDateTime()) << false;
    QTest::newRow("time as a number") << QByteArray(R"({"dueTime":1714989600})") << "dueTime" << QVariant(QDateTime()) << false;
}

void TestTask::reading()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(bool, whole);
    // Starts as the opposite of the expected flag, so the comparison fails if fromJson never sets
    // it.
    bool readWhole = !whole;
    const Task t = Task::fromJson(object(json), &readWhole);
    QCOMPARE(readWhole, whole);
    // Maps each key to its field so a row can name the field it checks; parentId has no row and is
    // left out.
    const QVariantMap fields{
        {QStringLiteral("id"), t.id},
        {QStringLiteral("title"), t.title},
        {QStringLiteral("note"), t.note},
        {QStringLiteral("completed"), t.completed},
        {QStringLiteral("priority"), t.priority},
        {QStringLiteral("dueTime"), t.dueTime},
        {QStringLiteral("createdTime"), t.createdTime},
        {QStringLiteral("updatedTime"), t.updatedTime},
    };
    QCOMPARE(fields.value(field), expected);
    // An unset time is written back as the empty string.
    if (expected.metaType() == QMetaType::fromType<QDateTime>() && !expected.toDateTime().isValid())
        QCOMPARE(t.toJson().value(field).toString(), QString());
}

// Writing truncates milliseconds rather than rounding: 12:00:00.999 is written as "12:00:00", and
// 12:01:01.001 as "12:01:01".
void TestTask::roundTripCutsTheMilliseconds()
{
    Task made;
    made.id = QStringLiteral("8d1c1c61-4c8e-4b53-9a57-2f6e0d5b1e7a");
    made.parentId = QStringLiteral("parent");
    made.title = QStringLiteral("Écrire 报告");
    made.note = QStringLiteral(" note ");
    made.completed = true;
    made.priority = 2;
    made.createdTime = Noon.addMSecs(999);
    made.updatedTime = Noon.addSecs(61).addMSecs(1);

    const QJsonObject json = made.toJson();
    QCOMPARE(json.value(QLatin1String("createdTime")).toString(), QStringLiteral("2024-05-06T12:00:00"));
    QCOMPARE(json.value(QLatin1String("updatedTime")).toString(), QStringLiteral("2024-05-06T12:01:01"));

    // An unknown key must not survive a read and write, so the extra "colour" key is added before
    // reading back.
    QJsonObject withExtra = json;
    withExtra.insert(QLatin1String("colour"), QStringLiteral("red"));
    const Task read = Task::fromJson(withExtra);
    QCOMPARE(read.toJson(), json); // the key of our own is gone
    QCOMPARE(read.createdTime, Noon);
    QCOMPARE(read.updatedTime, Noon.addSecs(61));
    QCOMPARE(read.createdTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(read.title, made.title);
    QCOMPARE(read.note, made.note);
    QVERIFY(!read.dueTime.isValid());
}

// "+02:00" is an offset of 2 × 3600 = 7200 seconds.
void TestTask::timesKeepTheirZone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::newRow("UTC") << "2024-05-06T12:00:00Z" << 0;
    QTest::newRow("fixed offset") << "2024-05-06T12:00:00+02:00" << 7200;
}

// A time with a zone keeps its offset instead of being turned into local time, and it is written
// back exactly as it was read, with "Z" kept for UTC.
void TestTask::timesKeepTheirZone()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    const Task read = Task::fromJson(QJsonObject{{QStringLiteral("dueTime"), text}});
    QCOMPARE(read.dueTime.offsetFromUtc(), offset);
    QVERIFY(read.dueTime.timeSpec() != Qt::LocalTime);
    QCOMPARE(read.toJson().value(QLatin1String("dueTime")).toString(), text);
}

// The rows test escaping and edge cases: quotes, backslashes, control characters, UTF-8 of two to
// four bytes, unpaired surrogates, the int limits, and years up to and past 9999.
void TestTask::compactTextIsTheDocumentsOwn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QDateTime>("time");

    const QDateTime local = Noon.addMSecs(987);
    QTest::newRow("plain") << "Buy milk" << 0 << local;
    QTest::newRow("quotes and slashes") << R"(say "hi" \ a/b)" << 7 << local;
    QTest::newRow("control characters") << QStringLiteral("\b\f\n\r\t\x01\x1f\x7f end") << -3 << local;
    QTest::newRow("two and three bytes") << QStringLiteral("Écrire 报告 \u0800 \u2028 \uffff") << 0 << local;
    QTest::newRow("four bytes") << QStringLiteral("\U0001F600 done") << 0 << local;
    QTest::newRow("lone surrogates") << QString(QChar(0xd800)) + QStringLiteral("a") + QChar(0xdc00) + QChar(0xdc00)
                                            + QChar(0xd800)
                                     << 0 << local;
    QTest::newRow("empty") << "" << INT_MIN << QDateTime();
    QTest::newRow("largest priority") << "x" << INT_MAX << local;
    QTest::newRow("UTC") << "x" << 0 << Noon.toUTC();
    // -16200 seconds is an offset of -4.5 hours, that is -04:30.
    QTest::newRow("fixed offset") << "x" << 0 << QDateTime(QDate(2024, 5, 6), QTime(12, 0), Qt::OffsetFromUTC, -16200);
    QTest::newRow("first year") << "x" << 0 << QDateTime(QDate(1, 1, 1), QTime(0, 0, 1));
    QTest::newRow("last year") << "x" << 0 << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("beyond") << "x" << 0 << QDateTime(QDate(10000, 1, 1), QTime(0, 0));
}

// The repository writes its own compact text, which must match byte for byte what QJsonDocument
// writes in compact form for the array from toJson.
void TestTask::compactTextIsTheDocumentsOwn()
{
    QFETCH(QString, text);
    QFETCH(int, priority);
    QFETCH(QDateTime, time);
    TaskRepository repository;
    // An empty repository writes an empty array.
    QCOMPARE(repository.toCompactJson(), QByteArray("[]"));
    // The text is used as both id and parent id, so those strings are escaped as well as the title
    // and note.
    Task t = task(text, text, time);
    t.title = text;
    t.note = text;
    t.priority = priority;
    // Makes both boolean values appear: 7 and -3 give true (-3 % 2 is -1), INT_MAX gives true, and
    // 0 and INT_MIN give false.
    t.completed = priority % 2 != 0;
    t.dueTime = time;
    // A day later keeps updatedTime apart from dueTime; an unset time stays unset.
    t.updatedTime = time.isValid() ? time.addDays(1) : time;
    repository.addTask(t);
    // A second task makes the array hold two elements, so the separator between objects is
    // compared too.
    repository.addTask(task(QStringLiteral("second"), QString(), Noon));
    QCOMPARE(repository.toCompactJson(), QJsonDocument(repository.toJson()).toJson(QJsonDocument::Compact));
}

// Children come undated first, then by creation instant, with ties broken by id in code-unit
// order: "0-utc" < "B" < "a" < "b". "ms", one millisecond after Noon, sorts after them, so
// milliseconds count.
void TestTask::siblingOrder()
{
    TaskRepository repository;
    // Stored in an order the hash does not keep; the answer never depends on it.
    repository.addTask(task(QStringLiteral("later"), QString(), Noon.addSecs(1)));
    repository.addTask(task(QStringLiteral("b"), QString(), Noon));
    repository.addTask(task(QStringLiteral("a"), QString(), Noon));
    repository.addTask(task(QStringLiteral("ms"), QString(), Noon.addMSecs(1)));
    repository.addTask(task(QStringLiteral("undated"), QString()));
    repository.addTask(task(QStringLiteral("B"), QString(), Noon)); // upper case sorts first
    repository.addTask(task(QStringLiteral("child"), QStringLiteral("a"), Noon));
    // The same instant in another zone counts as equal.
    Task utc = task(QStringLiteral("0-utc"), QString(), Noon.toUTC());
    repository.addTask(utc);

    QCOMPARE(idsOf(repository.children(QString())),
             (QStringList{"undated", "0-utc", "B", "a", "b", "ms", "later"}));
    QCOMPARE(idsOf(repository.children(QStringLiteral("a"))), QStringList{"child"});
    QVERIFY(repository.children(QStringLiteral("nobody")).isEmpty());
}

// A parent id must match exactly: "P" and "p " are not children of "p". A parent that is not
// stored still has its children listed.
void TestTask::parentIdMatchesExactly()
{
    TaskRepository repository;
    repository.addTask(task(QStringLiteral("p")));
    repository.addTask(task(QStringLiteral("upper"), QStringLiteral("P")));
    repository.addTask(task(QStringLiteral("blank"), QStringLiteral("p ")));
    repository.addTask(task(QStringLiteral("orphan"), QStringLiteral("missing")));
    QVERIFY(repository.children(QStringLiteral("p")).isEmpty());
    QCOMPARE(idsOf(repository.children(QString())), QStringList{"p"});
    QCOMPARE(idsOf(repository.children(QStringLiteral("missing"))), QStringList{"orphan"});
}

// "root" has children a and b, a has a1, and a1 has a11; "other" is a second top-level task.
void TestTask::removeTakesTheSubtree()
{
    TaskRepository repository;
    for (const auto &[id, parent] : QList<std::pair<QString, QString>>{
             {"root", ""}, {"a", "root"}, {"a1", "a"}, {"a11", "a1"}, {"b", "root"}, {"other", ""}})
        repository.addTask(task(id, parent));

    QStringList descendants;
    repository.collectDescendants(QStringLiteral("root"), descendants);
    // Comparing as sets ignores sibling order; the root itself is not among its descendants.
    QCOMPARE(QSet<QString>(descendants.cbegin(), descendants.cend()), (QSet<QString>{"a", "a1", "a11", "b"}));
    // Depth first: every child directly followed by its own descendants.
    const qsizetype a = descendants.indexOf(QStringLiteral("a"));
    QCOMPARE(descendants.mid(a, 3), (QStringList{"a", "a1", "a11"}));

    // Removing an id that is not stored emits nothing. Removing "root" emits taskRemoved once, for
    // the root only, yet takes its whole subtree away.
    QSignalSpy removed(&repository, &TaskRepository::taskRemoved);
    repository.removeTask(QStringLiteral("missing"));
    QCOMPARE(removed.count(), 0);
    repository.removeTask(QStringLiteral("root"));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toString(), QStringLiteral("root"));
    QCOMPARE(idsOf(repository.allTasks()), QStringList{"other"});
}

// addTask with an id already stored replaces the record and emits taskAdded again, not
// taskUpdated.
void TestTask::addReplacesAndUpdateNeverAdds()
{
    TaskRepository repository;
    QSignalSpy added(&repository, &TaskRepository::taskAdded);
    QSignalSpy updated(&repository, &TaskRepository::taskUpdated);
    repository.addTask(task(QStringLiteral("x")));
    Task replacement = task(QStringLiteral("x"));
    replacement.title = QStringLiteral("replaced");
    repository.addTask(replacement);
    QCOMPARE(added.count(), 2);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(repository.task(QStringLiteral("x")).title, QStringLiteral("replaced"));

    // updateTask never inserts; for an id that is not stored it changes nothing and emits nothing.
    repository.updateTask(task(QStringLiteral("y")));
    QVERIFY(!repository.contains(QStringLiteral("y")));
    QCOMPARE(updated.count(), 0);
    repository.updateTask(task(QStringLiteral("x")));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(repository.task(QStringLiteral("x")).title, QStringLiteral("title of x"));

    // Looking up an id that is not stored returns a default record.
    const Task absent = repository.task(QStringLiteral("y"));
    QVERIFY(absent.id.isEmpty());
    QCOMPARE(absent.toJson(), Task().toJson());
}

void TestTask::depth_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("depth");
    QTest::newRow("empty id") << "" << 0;
    QTest::newRow("top level") << "l1" << 1;
    // Each id along the parent chain counts one, including an id that is not stored, which ends
    // the chain. So "nothing" is 1, "orphan" with its missing parent "gone" is 2, and the empty id
    // is 0.
    QTest::newRow("not stored") << "nothing" << 1;
    QTest::newRow("parent missing") << "orphan" << 2;
    QTest::newRow("fifth level") << "l5" << 5;
}

void TestTask::depth()
{
    QFETCH(QString, id);
    QFETCH(int, depth);
    TaskRepository repository;
    repository.addTask(task(QStringLiteral("l1")));
    // Builds the chain l1 to l5, each level's parent being the level before.
    for (int level = 2; level <= 5; ++level)
        repository.addTask(task(QStringLiteral("l%1").arg(level), QStringLiteral("l%1").arg(level - 1)));
    repository.addTask(task(QStringLiteral("orphan"), QStringLiteral("gone")));
    QCOMPARE(repository.depth(id), depth);
}

// Loading replaces what was stored ("before" is gone) and emits no taskAdded. It skips entries
// that are not objects, have no id or have an empty id, and a later entry with the same id wins
// ("fourth" over "first").
void TestTask::loadDropsWhatIsNoTask()
{
    TaskRepository repository;
    repository.addTask(task(QStringLiteral("before")));
    QSignalSpy added(&repository, &TaskRepository::taskAdded);
    const QJsonArray array = QJsonDocument::fromJson(
        R"([{"id":"same","title":"first"},5,{"title":"no id"},{"id":"same","title":"fourth"},{"id":""},null])").array();
    repository.loadFromJson(array);
    QCOMPARE(added.count(), 0);
    QCOMPARE(repository.count(), 1);
    QCOMPARE(repository.task(QStringLiteral("same")).title, QStringLiteral("fourth"));

    // An empty array empties the repository.
    repository.loadFromJson(QJsonArray());
    QVERIFY(repository.allTasks().isEmpty());
    QCOMPARE(repository.toJson(), QJsonArray());
}

void TestTask::loopsOfParentsEnd()
{
    // Only a hand-edited file can hold these; every walk must still end.
    TaskRepository repository;
    repository.addTask(task(QStringLiteral("self"), QStringLiteral("self")));
    repository.addTask(task(QStringLiteral("x"), QStringLiteral("z")));
    repository.addTask(task(QStringLiteral("y"), QStringLiteral("x")));
    repository.addTask(task(QStringLiteral("z"), QStringLiteral("y")));
    repository.addTask(task(QStringLiteral("below"), QStringLiteral("y")));

    // "self" counts once. In the loop x→z→y→x the walk stops when an id repeats: x is 3, and
    // "below"→y→x→z is 4.
    QCOMPARE(repository.depth(QStringLiteral("self")), 1);
    QCOMPARE(repository.depth(QStringLiteral("x")), 3);
    QCOMPARE(repository.depth(QStringLiteral("below")), 4);

    QStringList descendants;
    // Each member of the loop is listed once, and x itself is not, even though it is its own
    // ancestor.
    repository.collectDescendants(QStringLiteral("x"), descendants);
    QCOMPARE(QSet<QString>(descendants.cbegin(), descendants.cend()), (QSet<QString>{"y", "z", "below"}));
    QCOMPARE(descendants.size(), 3);

    // Removing y takes its subtree: x, z and below, which lie in the loop under y. Removing "self"
    // ends its own loop, leaving nothing.
    repository.removeTask(QStringLiteral("y"));
    repository.removeTask(QStringLiteral("self"));
    QVERIFY(repository.allTasks().isEmpty());
}

// t0 to t5 are top level; the rest get parent t(i/6 - 1), so t6 to t11 go under t0 and t54 to t59
// under t8. Creation times repeat every 4 seconds, so the index must break ties the way children
// does.
void TestTask::childrenIndexMatchesChildren()
{
    TaskRepository repository;
    for (int i = 0; i < 60; ++i) {
        const QString parent = i < 6 ? QString() : QStringLiteral("t%1").arg(i / 6 - 1);
        repository.addTask(task(QStringLiteral("t%1").arg(i), parent, Noon.addSecs(i % 4)));
    }
    const QHash<QString, QList<Task>> index = repository.childrenIndex();
    // The index has keys only for parents that have children: the top level plus t0 to t8, so 10.
    QCOMPARE(index.size(), 10); // the top level and nine parents
    for (auto it = index.cbegin(); it != index.cend(); ++it)
        QCOMPARE(idsOf(it.value()), idsOf(repository.children(it.key())));
}

// Runs the tests without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestTask)
#include "test_task.moc"
