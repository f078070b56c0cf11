// The task file "todo.json": what loading makes of what it finds, what saving writes, and that
// the user's file is never lost, whether it does not load, loads only in part, or the disk is full.
#include "filecontent.h"
#include "filesizelimit.h"
#include "shell.h"
#include "task.h"
#include "taskrepository.h"
#include "taskservice.h"
#include "taskstorage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

// Every stored task as its JSON object, by id.
QHash<QString, QJsonObject> byId(const TaskRepository &repository)
{
    // Keyed by id, so comparing two repositories ignores the order allTasks() returns them in.
    QHash<QString, QJsonObject> objects;
    const QList<Task> tasks = repository.allTasks();
    for (const Task &task : tasks)
        objects.insert(task.id, task.toJson());
    return objects;
}

// Every field holds a non-default value: quotes and non-ASCII text in the title, a newline in the
// note, a UTC due time and local creation times. A save and reload then exercise escaping and both
// forms of time.
Task sample(const QString &id, const QString &parentId, bool completed)
{
    Task task;
    task.id = id;
    task.parentId = parentId;
    task.title = QStringLiteral("Task \"") + id + QStringLiteral("\" 任务");
    task.note = QStringLiteral("line one\nline two");
    task.completed = completed;
    task.priority = 4;
    task.dueTime = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    task.createdTime = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    // Twenty seconds apart, so swapping the two times on save or load would show.
    task.updatedTime = task.createdTime.addSecs(20);
    return task;
}

} // namespace

class TestTaskStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void load_data();
    void load();
    void saveWritesTheWholeList();
    void fullDiskKeepsThePreviousFile();

    void fileASaveWouldChangeIsKeptAside_data();
    void fileASaveWouldChangeIsKeptAside();
    void unreadablePlaceIsMovedAside_data();
    void unreadablePlaceIsMovedAside();
    void unusableFileIsKeptAsideOnce_data();
    void unusableFileIsKeptAsideOnce();
    void fileThatCannotBeCopiedStays();
    void fileThatCannotBeKeptIsNeverReplaced();

private:
    // Removed along with the test object. init clears its data subfolder before each test.
    QTemporaryDir m_dir;
    QString m_path; // in a folder that does not exist yet
};

void TestTaskStorage::init()
{
    // The service's own data folder is cleared too, for tests that go through TaskService instead
    // of m_path.
    QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
    QDir(Shell::dataFolder()).removeRecursively();
    m_path = m_dir.filePath(QStringLiteral("data/Kavrik/todo.json"));
}

void TestTaskStorage::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("whole"); // a save would carry all of it through

    // A successful load logs at debug level with the count and the path. The pattern anchors the
    // whole message.
    QTest::newRow("empty array") << QByteArray("[]") << true << 0 << R"(^Loaded 0 tasks from ".*todo\.json"$)" << true;
    QTest::newRow("indented, by hand") << QByteArray("[\n  {\"id\": \"a\"},\n  {\"id\": \"b\", \"parentId\": \"a\"}\n]\n")
                                       << true << 2 << "^Loaded 2 tasks from " << true;
    // A number, an object without an id, a repeated "a" and an array are dropped, leaving one
    // task. whole turns false, because a save would lose the rest.
    QTest::newRow("elements that are no tasks") << QByteArray(R"([{"id":"a"},7,{"title":"no id"},{"id":"a"},[]])")
                                                << true << 1 << "^Loaded 1 tasks from " << false;
    // Empty input does not parse. The load returns false with a warning and adds nothing.
    QTest::newRow("zero bytes") << QByteArray() << false << 0 << "^Invalid task storage format: \"" << false;
    QTest::newRow("not JSON") << QByteArray("[{\"id\":") << false << 0 << "^Invalid task storage format: " << false;
    // The text is valid JSON but not an array. The parse error text is then Qt's wording for no
    // error.
    QTest::newRow("an object") << QByteArray(R"({"id":"a"})") << false << 0
                               << R"(^Invalid task storage format: "no error occurred"$)" << false;
}

void TestTaskStorage::load()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(int, count);
    QFETCH(QString, message);
    QFETCH(bool, whole);
    put(m_path, content);

    TaskRepository repository;
    // The level depends on success. The expected message has to appear, and no other message may.
    QTest::ignoreMessage(loaded ? QtDebugMsg : QtWarningMsg, QRegularExpression(message));
    // It starts at the opposite of the expected value, so the check proves that loadTaskStorage
    // set readWhole in every row.
    bool readWhole = !whole;
    QCOMPARE(loadTaskStorage(m_path, &repository, &readWhole), loaded);
    QCOMPARE(repository.count(), count);
    QCOMPARE(readWhole, whole);
    // Reading changes nothing on disk: keeping the file is the caller's part.
    QCOMPARE(contentOf(m_path), content);
    // No copy is made beside the file either.
    QVERIFY(copiesBeside(m_path).isEmpty());
}

void TestTaskStorage::saveWritesTheWholeList()
{
    TaskRepository repository;
    // An empty repository is written as "[]".
    QVERIFY(saveTaskStorage(m_path, &repository)); // the folders are made
    QCOMPARE(contentOf(m_path), QByteArray("[]"));

    repository.addTask(sample(QStringLiteral("parent"), QString(), false));
    repository.addTask(sample(QStringLiteral("child"), QStringLiteral("parent"), true));
    repository.addTask(sample(QStringLiteral("orphan"), QStringLiteral("gone"), false));
    QVERIFY(saveTaskStorage(m_path, &repository));

    // Compact, flat, nine keys a task.
    const QByteArray bytes = contentOf(m_path);
    // No newline and no ": ", so this is the compact form of QJsonDocument.
    QVERIFY(!bytes.contains('\n') && !bytes.contains(": "));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    QCOMPARE(array.size(), 3);
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        // QJsonObject sorts its keys, so this fixes the set. Every task carries all nine keys,
        // even with an empty value.
        QCOMPARE(object.keys(), (QStringList{"completed", "createdTime", "dueTime", "id", "note", "parentId",
                                             "priority", "title", "updatedTime"}));
        QVERIFY(object.value(QLatin1String("completed")).isBool());
        QVERIFY(object.value(QLatin1String("priority")).isDouble());
        // A local time is written without a zone, and a UTC time with a trailing Z.
        QCOMPARE(object.value(QLatin1String("createdTime")).toString(), QStringLiteral("2024-12-31T23:59:59"));
        QCOMPARE(object.value(QLatin1String("dueTime")).toString(), QStringLiteral("2025-01-02T03:04:05Z"));
    }

    TaskRepository again;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Loaded 3 tasks from ")));
    QVERIFY(loadTaskStorage(m_path, &again));
    // The reload gives back the same objects, including the orphan whose parent "gone" was never
    // stored.
    QCOMPARE(byId(again), byId(repository));
}

void TestTaskStorage::fullDiskKeepsThePreviousFile()
{
    TaskRepository repository;
    repository.addTask(sample(QStringLiteral("kept"), QString(), false));
    QVERIFY(saveTaskStorage(m_path, &repository));
    const QByteArray previous = contentOf(m_path);

    // Twenty more tasks make the new file much larger than the one on disk.
    for (int i = 0; i < 20; ++i)
        repository.addTask(sample(QStringLiteral("new %1").arg(i), QString(), false));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*todo\\.json.*previous file is kept")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write task storage: \".*todo\\.json\"$")));
    bool saved = true;
    {
        // The limit, 100 bytes above the old file's size, lasts only for this block, so the checks
        // below run without it.
        FileSizeLimit full(rlim_t(previous.size() + 100));
        saved = saveTaskStorage(m_path, &repository);
    }
    QVERIFY(!saved);
    QCOMPARE(contentOf(m_path), previous);
    QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("todo.json")});
}

void TestTaskStorage::fileASaveWouldChangeIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<bool>("loads");
    // loads defaults to true. Only the last row fails to parse.
    const auto row = [](const char *name, const QByteArray &content, bool keptAside, bool loads = true) {
        QTest::newRow(name) << content << keptAside << loads;
    };

    // What a save leaves as it was, beyond the file's own normal form: no copy.
    row("as the program writes it",
        R"([{"completed":true,"createdTime":"2024-05-06T12:00:00","dueTime":"","id":"a","note":"n",)"
        R"("parentId":"","priority":2,"title":"t","updatedTime":"2024-05-06T12:00:01"}])",
        false);
    // Spacing, key order and missing keys force no copy, because a save writes the same data in
    // its own form.
    row("spaced, keys in another order, some missing",
        "[ {\"title\" : \"t: \\\"x\\\"\",\n  \"id\" : \"a\"},\n  {\"parentId\": \"a\", \"id\": \"b\"} ]\n", false);
    // These values are written in another form but read back the same, so no copy is made.
    row("numbers written otherwise, times with their zone",
        R"([{"id":"a","priority":3.0,"createdTime":"2024-05-06T10:00:00Z","updatedTime":"2024-05-06T12:00:00+02:00"}])",
        false);
    // The escapes decode to the same text that a save writes plainly.
    row("escapes written otherwise", R"([{"id":"\u0061","title":"\/\u00e9:"}])", false);

    // What a save would drop or change: a copy before it.
    row("title as a number", R"([{"id":"a","title":123}])", true);
    row("completed as text", R"([{"id":"a","completed":"yes"}])", true);
    row("parentId as a number", R"([{"id":"a","parentId":7}])", true);
    row("note as null", R"([{"id":"a","note":null}])", true);
    row("priority as a fraction", R"([{"id":"a","priority":2.5}])", true);
    row("time that does not parse", R"([{"id":"a","dueTime":"next Monday"}])", true);
    row("time with a fraction of a second", R"([{"id":"a","dueTime":"2026-01-05T10:00:00.750"}])", true);
    row("date alone", R"([{"id":"a","dueTime":"2026-01-05"}])", true);
    row("time at 24:00", R"([{"id":"a","createdTime":"2026-01-05T24:00:00"}])", true);
    row("time without seconds", R"([{"id":"a","updatedTime":"2026-01-05T10:00"}])", true);
    row("a key the program does not know", R"([{"id":"a","tags":["home"]}])", true);
    row("a key written twice", R"([{"id":"a","title":"first","title":"second"}])", true);
    row("a repeated id", R"([{"id":"a","title":"one"},{"id":"a","title":"two"}])", true);
    row("an element that is no task", R"([{"id":"a"},"buy milk"])", true);
    row("a task without an id", R"([{"id":"a"},{"title":"no id"}])", true);
    // Text after the array makes parsing fail. Nothing loads, yet the file is still copied aside
    // before being overwritten.
    row("text after the array", R"([{"id":"a"}] [{"id":"b"}])", true, false);
}

void TestTaskStorage::fileASaveWouldChangeIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptAside);
    QFETCH(bool, loads);
    // Goes through TaskService, which uses its own data folder rather than m_path.
    const QString path = Shell::dataFolder() + QStringLiteral("/todo.json");
    put(path, content);

    if (!loads)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid task storage format")));
    if (keptAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("todo\\.json could not be used; a copy is kept as")));
    TaskService service;
    // The first save writes the list as it now stands.
    QVERIFY(!service.createTask(QStringLiteral("fresh")).isEmpty());
    // The first save replaced the file in every row, including the rows that keep no copy.
    QVERIFY(contentOf(path) != content);
    const QStringList copies = copiesBeside(path);
    // Exactly one copy, holding the original bytes.
    QCOMPARE(copies.size(), keptAside ? 1 : 0);
    if (keptAside)
        QCOMPARE(contentOf(Shell::dataFolder() + QLatin1Char('/') + copies.first()), content);
}

void TestTaskStorage::unreadablePlaceIsMovedAside_data()
{
    QTest::addColumn<bool>("fifo"); // else a folder
    QTest::newRow("a folder") << false;
    // Opening a FIFO for reading waits for a writer: the start would hang for good.
    QTest::newRow("a FIFO") << true;
}

void TestTaskStorage::unreadablePlaceIsMovedAside()
{
    QFETCH(bool, fifo);
    const QString path = Shell::dataFolder() + QStringLiteral("/todo.json");
    QVERIFY(QDir().mkpath(fifo ? Shell::dataFolder() : path + QStringLiteral("/inside")));
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // Nothing of it can be read: it is moved out of the way, so saves can go on.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open task storage: \".*todo\\.json\"$")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved aside as")));
    TaskService service;
    const QFileInfo file(path);
    // QDir::System is needed so that a FIFO shows up in the listing.
    const QStringList moved = QDir(file.absolutePath())
                                  .entryList({file.fileName() + QStringLiteral(".corrupt-*")},
                                             QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(moved.size(), 1);
    // The moved entry keeps its kind: a folder stays a folder, and a FIFO stays a FIFO.
    QCOMPARE(QFileInfo(file.absolutePath() + QLatin1Char('/') + moved.first()).isDir(), !fifo);
    QVERIFY(!service.createTask(QStringLiteral("fresh")).isEmpty());
    // Once the entry is out of the way, the save writes a fresh file holding just the new task.
    QCOMPARE(QJsonDocument::fromJson(contentOf(path)).array().size(), 1);
}

void TestTaskStorage::unusableFileIsKeptAsideOnce_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("survivors");
    // A JSON object instead of an array, so no task loads at all.
    QTest::newRow("not an array") << QByteArray(R"({"tasks":[]})") << 0;
    // The first element of the array.
    QTest::newRow("a repeated id") << QByteArray(R"([{"id":"a","title":"one"},{"id":"a","title":"two"}])") << 1;
}

void TestTaskStorage::unusableFileIsKeptAsideOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(int, survivors);
    const QString path = Shell::dataFolder() + QStringLiteral("/todo.json");
    put(path, content);

    // Every start finds the same file; one copy stands aside.
    for (int start = 0; start < 3; ++start) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("todo\\.json could not be used; ")));
        TaskService service;
        QCOMPARE(service.repository()->count(), survivors);
    }
    QStringList copies = copiesBeside(path);
    QCOMPARE(copies.size(), 1);
    const QString copy = Shell::dataFolder() + QLatin1Char('/') + copies.first();
    // The copy holds the original bytes unchanged.
    QCOMPARE(contentOf(copy), content);

    // The first change writes the list as it now stands; the copy stays.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be used")));
    TaskService service;
    QVERIFY(!service.createTask(QStringLiteral("fresh")).isEmpty());
    // The save writes every surviving task plus the new one.
    QCOMPARE(QJsonDocument::fromJson(contentOf(path)).array().size(), survivors + 1);
    // The copy keeps both its name and its bytes after the save.
    QCOMPARE(copiesBeside(path), copies);
    QCOMPARE(contentOf(copy), content);
}

void TestTaskStorage::fileThatCannotBeCopiedStays()
{
    // Read in part on a full disk: the copy cannot be written, though a rename would work. The
    // file stays where it is and as it is for the whole run, and the next start reads it again.
    const QString path = Shell::dataFolder() + QStringLiteral("/todo.json");
    // The second element has no id, so the file loads only in part and would need a copy.
    const QByteArray content = R"([{"id":"a","title":"kept"},{"title":"no id"}])";
    put(path, content);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*todo\\.json\\.corrupt-.* - File too large")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("todo\\.json could not be used, and no copy of it could be kept")));
    // optional lets the limit end right after construction, not at the end of the scope. Half the
    // file's size is too small for the copy.
    std::optional<FileSizeLimit> full(std::in_place, rlim_t(content.size() / 2));
    TaskService service;
    full.reset();
    QCOMPARE(service.repository()->task(QStringLiteral("a")).title, QStringLiteral("kept"));
    // The file is left as it was, and no copy exists.
    QCOMPARE(contentOf(path), content);
    QVERIFY(copiesBeside(path).isEmpty());

    // The disk has room again, but the run goes on without saving over the file.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not saved: .*todo\\.json keeps what could not be read")));
    // The task is added in memory and its id is returned, but a warning replaces the save.
    QVERIFY(!service.createTask(QStringLiteral("new")).isEmpty());
    QCOMPARE(contentOf(path), content);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a copy is kept as")));
    // With room on the disk again, the next start makes the copy and reads "a" once more.
    TaskService nextStart;
    QCOMPARE(nextStart.repository()->task(QStringLiteral("a")).title, QStringLiteral("kept"));
    QCOMPARE(copiesBeside(path).size(), 1);
}

void TestTaskStorage::fileThatCannotBeKeptIsNeverReplaced()
{
    // A data folder so deep that the file itself and a save's temporary file still fit within
    // the system's longest path, but the name of a copy beside it does not: no copy, no move.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    QString deep = m_dir.filePath(QStringLiteral("deep"));
    const int fileLength = 4080; // PATH_MAX is 4096 with the final zero
    const QString tail = QStringLiteral("/Kavrik/todo.json");
    // Appends segments of at most 200 'd' characters until deep plus tail reach 4080 characters.
    // Each segment's length subtracts one for its slash, so the total lands exactly on fileLength.
    while (deep.size() + tail.size() < fileLength)
        deep += QLatin1Char('/') + QString(qMin(200, int(fileLength - tail.size() - deep.size() - 1)), QLatin1Char('d'));
    // The length check below confirms that dataFolder is built from this variable.
    qputenv("XDG_DATA_HOME", QFile::encodeName(deep));
    const QString path = Shell::dataFolder() + QStringLiteral("/todo.json");
    QCOMPARE(path.size(), fileLength);
    // The second element is not a task, so the file loads in part and would need a copy.
    const QByteArray content = R"([{"id":"a"},"not a task"])";
    put(path, content);

    // All three warnings are expected: the copy's name is too long, no copy is kept, and the save
    // is refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*corrupt-.* - File name too long")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be used, and no copy of it could be kept")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not saved: .*todo\\.json keeps")));
    {
        TaskService service;
        QCOMPARE(service.repository()->count(), 1);
        // The change lives in memory; the file stays as the user left it.
        QVERIFY(!service.createTask(QStringLiteral("new")).isEmpty());
        QCOMPARE(service.repository()->count(), 2);
        QCOMPARE(contentOf(path), content);
        QVERIFY(copiesBeside(path).isEmpty());
        // A save itself would have gone through.
        QVERIFY(saveTaskStorage(path, service.repository()));
    }
    // Restores the old value, so that later tests use the previous data home.
    qputenv("XDG_DATA_HOME", oldDataHome);
}

QTEST_GUILESS_MAIN(TestTaskStorage)
#include "test_taskstorage.moc"
