// The checked save every written file goes through, and keeping unusable files aside.
#include "filecontent.h"
#include "filesizelimit.h"
#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestSafeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAndReplaces_data();
    void writesAndReplaces();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void unwritablePlaceIsReported();
    void linksAndOtherFilesInThePlace_data();
    void linksAndOtherFilesInThePlace();
    void keepsOneCopyPerContent();
    void fileThatCannotBeCopiedStays();
    void unreadableFileIsMovedAside();
    void fileThatFailsPartWayStays();
};

// The user's data, and data the program makes again (the icon cache), which is not forced to
// disk but otherwise saved alike.
void TestSafeFile::writesAndReplaces_data()
{
    QTest::addColumn<SafeFile::Durability>("durability");
    QTest::newRow("synced") << SafeFile::Durability::Synced;
    QTest::newRow("derived") << SafeFile::Durability::Derived;
}

void TestSafeFile::writesAndReplaces()
{
    QFETCH(SafeFile::Durability, durability);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/folder/data.json"));
    QVERIFY(SafeFile::write(path, "first", durability));
    QCOMPARE(contentOf(path), QByteArray("first"));
    QVERIFY(SafeFile::write(path, QByteArray(), durability));
    QCOMPARE(contentOf(path), QByteArray());
    QCOMPARE(QDir(dir.filePath(QStringLiteral("new/folder"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("data.json")});
}

void TestSafeFile::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("size");
    QTest::addColumn<SafeFile::Durability>("durability");
    for (const auto durability : {SafeFile::Durability::Synced, SafeFile::Durability::Derived}) {
        const char *kind = durability == SafeFile::Durability::Synced ? "synced" : "derived";
        QTest::addRow("nothing fits, %s", kind) << 0 << 100 << durability;
        QTest::addRow("half fits, %s", kind) << 4096 << 8192 << durability;
        QTest::addRow("all but one byte fits, %s", kind) << 65535 << 65536 << durability;
    }
}

void TestSafeFile::fullDiskKeepsThePreviousFile()
{
    QFETCH(int, limit);
    QFETCH(int, size);
    QFETCH(SafeFile::Durability, durability);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    put(path, "previous");

    // The warning names the cause.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Cannot save .*data\\.json - File too large - the previous file is kept$")));
    bool saved = true;
    {
        FileSizeLimit full{rlim_t(limit)};
        saved = SafeFile::write(path, QByteArray(size, 'x'), durability);
    }
    QVERIFY(!saved);
    QCOMPARE(contentOf(path), QByteArray("previous"));
    // No half-written file is left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.json")});
}

void TestSafeFile::unwritablePlaceIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    QVERIFY(QDir().mkpath(path)); // a folder where the file should be
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save ")));
    QVERIFY(!SafeFile::write(path, "bytes"));
    QVERIFY(QFileInfo(path).isDir());
}

void TestSafeFile::linksAndOtherFilesInThePlace_data()
{
    // What stands in the file's place: a link to another file, a FIFO, or a link to one. A link
    // to a regular file is written through for the user's data (linked into a synced folder),
    // and replaced for derived data; nothing that is no regular file is ever replaced.
    QTest::addColumn<QString>("place");
    QTest::addColumn<SafeFile::Durability>("durability");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("stillLink");
    const auto synced = SafeFile::Durability::Synced;
    const auto derived = SafeFile::Durability::Derived;
    QTest::newRow("link to a file, synced") << "link to file" << synced << true << true;
    QTest::newRow("link to a file, derived") << "link to file" << derived << true << false;
    QTest::newRow("link to a FIFO, synced") << "link to FIFO" << synced << false << true;
    QTest::newRow("link to a FIFO, derived") << "link to FIFO" << derived << true << false;
    QTest::newRow("FIFO, synced") << "FIFO" << synced << false << false;
    QTest::newRow("FIFO, derived") << "FIFO" << derived << false << false;
}

void TestSafeFile::linksAndOtherFilesInThePlace()
{
    QFETCH(QString, place);
    QFETCH(SafeFile::Durability, durability);
    QFETCH(bool, saved);
    QFETCH(bool, stillLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    const QString other = dir.filePath(QStringLiteral("elsewhere/other"));
    if (place == QLatin1String("link to file"))
        put(other, "the user's own text");
    else
        makeFifo(place == QLatin1String("FIFO") ? path : other);
    if (place.startsWith(QLatin1String("link")))
        QVERIFY(QFile::link(other, path));

    if (!saved)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*data\\.json - it is no regular file$")));
    QCOMPARE(SafeFile::write(path, "new", durability), saved);

    QCOMPARE(QFileInfo(path).isSymLink(), stillLink);
    if (saved)
        QCOMPARE(contentOf(path), QByteArray("new"));
    // What a link pointed to is untouched unless the user's data is written through it.
    if (place == QLatin1String("link to file"))
        QCOMPARE(contentOf(other), stillLink ? QByteArray("new") : QByteArray("the user's own text"));
    const QString fifo = place == QLatin1String("FIFO") ? path : other;
    if (place != QLatin1String("link to file")) {
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }
}

void TestSafeFile::keepsOneCopyPerContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    put(path, "broken");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a copy is kept as")));
    const QString first = SafeFile::keepAside(path);
    QVERIFY(first.startsWith(path + QStringLiteral(".corrupt-")));
    QCOMPARE(contentOf(first), QByteArray("broken"));
    QCOMPARE(contentOf(path), QByteArray("broken"));

    // The same bytes again, as on every start until something rewrites the file: no new copy.
    for (int start = 0; start < 3; ++start) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already kept as")));
        QCOMPARE(SafeFile::keepAside(path), first);
    }
    QCOMPARE(copiesBeside(path).size(), 1);

    // Other bytes within the same second get a name of their own.
    put(path, "broken otherwise");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a copy is kept as")));
    const QString second = SafeFile::keepAside(path);
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE(contentOf(second), QByteArray("broken otherwise"));
    QCOMPARE(contentOf(first), QByteArray("broken"));
    QCOMPARE(copiesBeside(path).size(), 2);
}

void TestSafeFile::fileThatCannotBeCopiedStays()
{
    // A full disk takes the copy, though a rename would go through: a file that was read is
    // never moved, or a run that cannot save either would leave the next start without it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    put(path, QByteArray(4096, 'x'));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*data\\.json\\.corrupt-.* - File too large")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("data\\.json could not be used, and no copy of it could be kept$")));
    QString aside = QStringLiteral("not asked");
    {
        FileSizeLimit full{1024};
        aside = SafeFile::keepAside(path);
    }
    QVERIFY(aside.isEmpty());
    QCOMPARE(contentOf(path), QByteArray(4096, 'x'));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.json")});
}

void TestSafeFile::unreadableFileIsMovedAside()
{
    if (::geteuid() == 0)
        QSKIP("the superuser reads any file");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    put(path, "secret");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("moved aside as")));
    const QString aside = SafeFile::keepAside(path);
    QVERIFY(!aside.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFileInfo(aside).isFile());
}

void TestSafeFile::fileThatFailsPartWayStays()
{
    // A file that opens but whose reading fails (an I/O error; here the memory file of the
    // process, whose first page is not mapped) holds what the user had: no copy of it can be
    // made, and it is not moved either.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    QByteArray bytes;
    QVERIFY(!SafeFile::readRegular(path, bytes));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("data\\.json could not be used; it could not be read whole")));
    QCOMPARE(SafeFile::keepAside(path), QString());
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(copiesBeside(path), QStringList());
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "test_safefile.moc"
