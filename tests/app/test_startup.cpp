// The real program, started as a user would: it stays up, writes its log, and a second
// start hands over to it and exits at once.
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOnceAndLogs();
    void survivesAClosedConsole();
};

void TestStartup::startsOnceAndLogs()
{
    const QString logFile = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/Kavrik_")
                            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");

    QProcess first;
    first.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logFile), 5000);
    QVERIFY(!first.waitForFinished(1500)); // it stays up

    QElapsedTimer timer;
    timer.start();
    QProcess second;
    second.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 0);
    // The second start ends promptly (it waits at most 1 s for the first to answer); the bound
    // leaves room for the process's own start on a busy machine.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(first.state(), QProcess::Running);

    // Both starts wrote their first line to the day's file.
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("Logger initialized, log dir: "), 2);

    first.terminate();
    QVERIFY(first.waitForFinished(5000));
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
    QVERIFY(first.waitForStarted());
    QVERIFY(reader.waitForFinished(5000));
    QVERIFY(!first.waitForFinished(1500));

    QProcess second; // logs a line on the console, then hands over
    second.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
