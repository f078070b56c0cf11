#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>
#include <signal.h>
#include <vector>

namespace {

std::unique_ptr<QProcess> startProbe()
{
    auto probe = std::make_unique<QProcess>();
    probe->start(QStringLiteral(INSTANCE_PROBE), QStringList());
    return probe;
}

bool waitForLine(QProcess &probe, const QByteArray &line, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!probe.canReadLine() && timer.elapsed() < timeoutMs)
        probe.waitForReadyRead(50);
    return probe.canReadLine() && probe.readLine() == line + '\n';
}

void stop(QProcess &probe)
{
    probe.closeWriteChannel();
    if (!probe.waitForFinished(3000))
        probe.kill();
    probe.waitForFinished(3000);
}

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartNotifiesAndExits();
    void killedPrimaryIsReplaced();
    void simultaneousStartsGiveOnePrimary();
};

void TestSingleApplication::secondStartNotifiesAndExits()
{
    auto first = startProbe();
    QVERIFY(waitForLine(*first, "primary"));

    QElapsedTimer timer;
    timer.start();
    auto second = startProbe();
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second start ends promptly (it waits at most 1 s for the first to answer); the bound
    // leaves room for the process's own start on a busy machine.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(second->readAllStandardOutput().isEmpty());

    QVERIFY(waitForLine(*first, "notified"));
    stop(*first);
}

void TestSingleApplication::killedPrimaryIsReplaced()
{
    auto first = startProbe();
    QVERIFY(waitForLine(*first, "primary"));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(3000));

    auto next = startProbe();
    QVERIFY(waitForLine(*next, "primary"));
    // And the new one serves later starts.
    auto third = startProbe();
    QVERIFY(third->waitForFinished(5000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(waitForLine(*next, "notified"));
    stop(*next);
}

void TestSingleApplication::simultaneousStartsGiveOnePrimary()
{
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 10; ++i)
        probes.push_back(startProbe());

    QProcess *primary = nullptr;
    int exited = 0;
    for (auto &probe : probes) {
        if (probe->waitForFinished(5000)) {
            QCOMPARE(probe->exitCode(), 0);
            QVERIFY(probe->readAllStandardOutput().isEmpty());
            ++exited;
        } else {
            QVERIFY2(!primary, "two processes kept running");
            primary = probe.get();
        }
    }
    QVERIFY(primary);
    QCOMPARE(exited, 9);

    QVERIFY(waitForLine(*primary, "primary"));
    for (int i = 0; i < 9; ++i)
        QVERIFY(waitForLine(*primary, "notified"));
    stop(*primary);
}

QTEST_GUILESS_MAIN(TestSingleApplication)
#include "test_singleapplication.moc"
