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
    void hungQueryIsStopped();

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

void TestLocateIndex::hungQueryIsStopped()
{
    const QString program = QDir::tempPath() + QStringLiteral("/hanging-locate");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 30\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    LocateIndex index(m_database, program);
    index.setTimeLimit(2000);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    run(index, QStringLiteral("report"), &ok);
    QVERIFY(!ok);
    QCOMPARE(index.lastError(), LocateIndex::TimedOut);
    QVERIFY(timer.elapsed() < 10000);
}

QTEST_GUILESS_MAIN(TestLocateIndex)
#include "test_locateindex.moc"
