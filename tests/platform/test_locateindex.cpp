#include "hangguard.h"
#include "locatedatabase.h"
#include "locateindex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QStringList run(LocateIndex &index, const QString &text, bool *ok, quint32 max = 50)
{
    index.setSearch(text);
    index.setMax(max);
    index.setRequestFlags(FileIndex::RequestFullPathAndFileName);
    *ok = index.query();
    QStringList paths;
    for (quint32 i = 0; i < index.numResults(); ++i) {
        QString path;
        paths.append(index.resultFullPathName(i, &path) ? path : QStringLiteral("<no path>"));
    }
    return paths;
}

} // namespace

// Runs the real plocate over a database that updatedb builds from a fixture folder.
class TestLocateIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void search_data();
    void search();
    void atMostTheMaximum();
    void failures_data();
    void failures();
    void unrulyProgramIsStopped_data();
    void unrulyProgramIsStopped();

private:
    QString m_root;
    QString m_database;
};

void TestLocateIndex::initTestCase()
{
    m_root = QDir::tempPath() + QStringLiteral("/indexed");
    m_database = QDir::tempPath() + QStringLiteral("/plocate.db");
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/many")));
    QStringList files{"Report-2024.txt", "notes.md", "sub/Deep Report.txt", "--help", "line\nbreak.txt", "sub/-i"};
    for (int i = 0; i < 60; ++i)
        files.append(QStringLiteral("many/item%1").arg(i));
    for (const QString &name : files) {
        QFile file(m_root + QLatin1Char('/') + name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
    }
    // A name that is not valid UTF-8 cannot be given back as a path.
    const QByteArray badName = QFile::encodeName(m_root) + "/bad\xff" "name.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    QVERIFY2(buildLocateDatabase(m_root, m_database), "updatedb.plocate failed (is plocate installed? scripts/install-deps)");
}

void TestLocateIndex::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // relative to the fixture, in any order

    QTest::newRow("case-insensitive, names only") << "report" << QStringList{"Report-2024.txt", "sub/Deep Report.txt"};
    QTest::newRow("a folder's name finds the folder, not what it holds") << "sub" << QStringList{"sub"};
    QTest::newRow("every word must match") << "  deep\treport  " << QStringList{"sub/Deep Report.txt"};
    QTest::newRow("a slash searches whole paths") << "sub/deep" << QStringList{"sub/Deep Report.txt"};
    QTest::newRow("no match") << "nothing-like-this" << QStringList();
    QTest::newRow("option-like text is searched") << "--help" << QStringList{"--help"};
    QTest::newRow("option-like word") << "-i" << QStringList{"sub/-i"};
    QTest::newRow("a name with a newline") << "break" << QStringList{"line\nbreak.txt"};
    QTest::newRow("a name not in UTF-8 gives no path") << "name.txt" << QStringList{"<no path>"};
}

void TestLocateIndex::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);

    LocateIndex index(m_database);
    bool ok = false;
    QStringList paths = run(index, text, &ok);
    QVERIFY(ok);
    QCOMPARE(index.lastError(), FileIndex::NoError);
    for (QString &path : paths)
        path.remove(m_root + QLatin1Char('/'));
    paths.sort();
    found.sort();
    QCOMPARE(paths, found);
}

void TestLocateIndex::atMostTheMaximum()
{
    LocateIndex index(m_database);
    bool ok = false;
    QCOMPARE(run(index, QStringLiteral("item"), &ok).size(), 50);
    QCOMPARE(run(index, QStringLiteral("item"), &ok, 7).size(), 7);
    // reset() forgets the results.
    index.reset();
    QCOMPARE(index.numResults(), 0u);
}

void TestLocateIndex::failures_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("content"); // written to the database first, unless empty
    QTest::addColumn<QString>("program");
    QTest::addColumn<quint32>("error");

    const QString plocate = QStringLiteral("plocate");
    const QString missing = QDir::tempPath() + QStringLiteral("/missing.db");
    const QString corrupt = QDir::tempPath() + QStringLiteral("/corrupt.db");
    QTest::newRow("missing database") << missing << QByteArray() << plocate << FileIndex::NotAvailable;
    QTest::newRow("missing program") << QString() << QByteArray() << "no-such-locate-program" << FileIndex::NotAvailable;
    QTest::newRow("missing program path") << QString() << QByteArray() << "/nonexistent/plocate" << FileIndex::NotAvailable;
    QTest::newRow("corrupt database") << corrupt << QByteArray(4096, 'x') << plocate << LocateIndex::IndexFailed;
    QTest::newRow("truncated database") << corrupt << QByteArray("garbage\n") << plocate << LocateIndex::IndexFailed;
}

void TestLocateIndex::failures()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, content);
    QFETCH(QString, program);
    QFETCH(quint32, error);

    if (!content.isEmpty()) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    LocateIndex index(database.isEmpty() ? m_database : database, program);
    bool ok = true;
    QVERIFY(run(index, QStringLiteral("report"), &ok).isEmpty());
    QVERIFY(!ok);
    QCOMPARE(index.lastError(), error);
}

// A plocate of its own first on PATH, which starts a child of its own that ignores SIGTERM and,
// where it never ends, sleeps for an hour. The query ends at its time limit, long before that
// child, reads no more than the longest answer, and no process of the run lives on.
void TestLocateIndex::unrulyProgramIsStopped_data()
{
    QTest::addColumn<QByteArray>("child");   // what the child does, in sh, inside single quotes
    QTest::addColumn<QByteArray>("parent");  // what the program does once the child runs
    QTest::addColumn<quint32>("error");
    QTest::addColumn<int>("results");

    const QByteArray wait = "wait\n";
    QTest::newRow("endless paths") << QByteArray("while :; do printf \"/found/path\\000\"; done") << wait
                                   << FileIndex::NoError << 50;
    QTest::newRow("endless bytes without a separator")
        << QByteArray("exec tr \"\\000\" x </dev/zero") << wait << FileIndex::NoError << 0;
    QTest::newRow("silent, never ending") << QByteArray("exec sleep 3600") << wait << LocateIndex::TimedOut << 0;
    QTest::newRow("ends, leaving the child behind")
        << QByteArray("exec sleep 3600") << QByteArray("printf '/found/one\\000'\n") << FileIndex::NoError << 1;
}

void TestLocateIndex::unrulyProgramIsStopped()
{
    QFETCH(QByteArray, child);
    QFETCH(QByteArray, parent);
    QFETCH(quint32, error);
    QFETCH(int, results);

    // Each process of the run writes its id into the file; the marker in their environment
    // tells them from any other process that may get one of their ids later.
    const QString folder = QDir::tempPath() + QStringLiteral("/unruly");
    const QString pids = folder + QStringLiteral("/pids");
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(pids);
    QFile script(folder + QStringLiteral("/plocate"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The program goes on once its child has written its id.
    script.write("#!/bin/sh\necho $$ >>\"$UNRULY_PIDS\"\nsh -c 'echo $$ >>\"$UNRULY_PIDS\"; trap \"\" TERM; " + child
                 + "' &\nwhile [ \"$(wc -l <\"$UNRULY_PIDS\")\" -lt 2 ]; do sleep 0.01; done\n" + parent);
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder) + ':' + path);
    qputenv("UNRULY_PIDS", QFile::encodeName(pids));

    const auto ours = [&pids] {
        QFile file(pids);
        QList<int> found;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    found.append(line.toInt());
        return found;
    };
    // Running, not a zombie, and one of this run's.
    const auto alive = [](int pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
            return false;
        const QByteArray fields = stat.readAll();
        const qsizetype state = fields.lastIndexOf(')') + 2;
        return state > 1 && state < fields.size() && fields.at(state) != 'Z' && environment.readAll().contains("UNRULY_PIDS=");
    };
    const auto survivors = [&] {
        QList<int> living = ours();
        living.removeIf([&](int pid) { return !alive(pid); });
        return living;
    };

    // Far above what the fake takes to answer on a busy machine, and far below the hour of the
    // child that never ends.
    LocateIndex index(m_database);
    index.setTimeLimit(10'000);
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    const QStringList found = run(index, QStringLiteral("path"), &ok);
    const qint64 elapsed = timer.elapsed();
    qputenv("PATH", path);

    const QList<int> started = ours();
    QTRY_VERIFY2_WITH_TIMEOUT(survivors().isEmpty(), "a process of the run lives on", kHangGuardMs);
    // Whatever outcome, the program must have been the fake, with its child.
    QCOMPARE(started.size(), 2);
    QVERIFY2(elapsed < kHangGuardMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(index.lastError(), error);
    QCOMPARE(ok, error == FileIndex::NoError);
    QCOMPARE(found.size(), results);
    for (const QString &result : found)
        QVERIFY(result.startsWith(QStringLiteral("/found/")));
}

QTEST_GUILESS_MAIN(TestLocateIndex)
#include "test_locateindex.moc"
