// The real program, started as a user would: it stays up, writes its log, and a second
// start hands over to it and exits at once.
#include "filecontent.h"
#include "freshuser.h"
#include "hangguard.h"
#include "instanceguard.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnceAndLogs();
    void survivesAClosedConsole();
    void specialFilesNeverBlock_data();
    void specialFilesNeverBlock();
};

void TestStartup::startsOnceAndLogs()
{
    const QString logFile = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/Kavrik_")
                            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");

    QProcess first;
    first.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(first.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logFile), kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListens(qEnvironmentVariable("XDG_RUNTIME_DIR")), kHangGuardMs);

    // A second start hands over and ends; the first stays up. How soon a start is answered,
    // bench/measure-startup measures.
    QByteArray said;
    QVERIFY2(startHandsOver(QStringLiteral(KAVRIK_EXECUTABLE), QProcessEnvironment::systemEnvironment(), said),
             said.constData());
    QCOMPARE(first.state(), QProcess::Running);

    // Every start wrote its first line to the day's file, the second (and any start that
    // followed it) as well as the first.
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().count("Logger initialized, log dir: ") >= 2);

    first.terminate();
    QVERIFY(first.waitForFinished(kHangGuardMs));
}

void TestStartup::survivesAClosedConsole()
{
    // Nobody reads the console any more (as for a copy started by "Restart" from a terminal
    // that is gone): logging must not end the program.
    QProcess first;
    QProcess reader; // reads nothing and is gone at once
    first.setStandardOutputProcess(&reader);
    reader.start(QStringLiteral("/bin/true"), QStringList());
    first.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(first.waitForStarted(kHangGuardMs));
    QVERIFY(reader.waitForFinished(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(instanceListens(qEnvironmentVariable("XDG_RUNTIME_DIR")), kHangGuardMs);

    // The second start logs a line on the console, then hands over.
    QByteArray said;
    QVERIFY2(startHandsOver(QStringLiteral(KAVRIK_EXECUTABLE), QProcessEnvironment::systemEnvironment(), said),
             said.constData());
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(kHangGuardMs));
}

void TestStartup::specialFilesNeverBlock_data()
{
    // Where a FIFO stands, relative to the data folder; "@" is replaced by that folder. Opening
    // a FIFO blocks until its other end is opened, which nobody here ever does.
    QTest::addColumn<QString>("fifo");
    QTest::addColumn<QByteArray>("entryIcon");     // Icon= of an installed application
    QTest::addColumn<QByteArray>("pins");          // pins.json, when not empty
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("day's log file") << QStringLiteral("Kavrik/Kavrik_") + today + QStringLiteral(".log")
                                    << QByteArray("kavrik-none") << QByteArray();
    QTest::newRow("icon file") << QStringLiteral("fifo.png") << QByteArray("@/fifo.png") << QByteArray();
    QTest::newRow("theme icon") << QStringLiteral("icons/hicolor/32x32/apps/kavrik-fifo.png")
                                << QByteArray("kavrik-fifo") << QByteArray();
    QTest::newRow("theme description") << QStringLiteral("icons/hicolor/index.theme")
                                       << QByteArray("kavrik-none") << QByteArray();
    QTest::newRow("pinned application's icon")
        << QStringLiteral("fifo.png") << QByteArray("kavrik-none")
        << QByteArray(R"([{"iconPath":"@/fifo.png","name":"Pinned","path":"calc"}])");
    QTest::newRow("pins file") << QStringLiteral("Kavrik/pins.json") << QByteArray("kavrik-none") << QByteArray();
}

void TestStartup::specialFilesNeverBlock()
{
    QFETCH(QString, fifo);
    QFETCH(QByteArray, entryIcon);
    QFETCH(QByteArray, pins);

    // A whole user of its own per case, whose only application is one fixture entry.
    QTemporaryDir root;
    QProcessEnvironment environment = freshUserEnvironment(root.path());
    const QString data = environment.value(QStringLiteral("XDG_DATA_HOME"));

    const QByteArray dataPath = QFile::encodeName(data);
    put(data + QStringLiteral("/applications/fixture.desktop"),
              "[Desktop Entry]\nType=Application\nName=Fixture\nExec=/bin/true\nIcon="
                  + QByteArray(entryIcon).replace('@', dataPath) + '\n');
    put(data + QStringLiteral("/icons/hicolor/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
              "[32x32/apps]\nSize=32\nContext=Applications\nType=Threshold\n");
    if (!pins.isEmpty())
        put(data + QStringLiteral("/Kavrik/pins.json"), QByteArray(pins).replace('@', dataPath));
    QFile::remove(data + QLatin1Char('/') + fifo);
    makeFifo(data + QLatin1Char('/') + fifo);

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(first.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(instanceListens(environment.value(QStringLiteral("XDG_RUNTIME_DIR"))), kHangGuardMs);

    // A first that a FIFO blocked would never answer a later start.
    QByteArray said;
    QVERIFY2(startHandsOver(QStringLiteral(KAVRIK_EXECUTABLE), environment, said), said.constData());
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(kHangGuardMs));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
