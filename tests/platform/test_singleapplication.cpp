/*
 * Runs a separate probe program as the instance under test and checks the single-instance rules
 * from outside. The first start prints "primary", a later start hands over to it and exits 0 with
 * no output, and the running primary then prints "notified". The helpers start probes, read their
 * lines, stop them, age a lock file, and read memory use and folder modes. Each test slot goes
 * through the same order: start, wait for a line, act, stop. init clears the guard's leftovers in
 * XDG_RUNTIME_DIR before every case, and guardFile finds the lock or socket only once a primary is
 * up.
 */
#include "filecontent.h"
#include "hangguard.h"
#include "instanceguard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// Returns as soon as the start is requested, without waiting for it to succeed; callers learn the
// outcome by reading lines or waiting for the end. The default is this process's environment, so
// the probe shares the XDG_RUNTIME_DIR that init and guardFile look in.
std::unique_ptr<QProcess> startProbe(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    auto probe = std::make_unique<QProcess>();
    probe->setProcessEnvironment(environment);
    probe->start(QStringLiteral(INSTANCE_PROBE), QStringList());
    return probe;
}

// Polls in 50 ms steps until a whole line is buffered or kHangGuardMs runs out, then consumes
// exactly one line. So a wrong first line fails even if the wanted one comes later, and each call
// checks the next line in order.
bool waitForLine(QProcess &probe, const QByteArray &line)
{
    const QDeadlineTimer deadline(kHangGuardMs);
    while (!probe.canReadLine() && !deadline.hasExpired())
        probe.waitForReadyRead(50);
    return probe.canReadLine() && probe.readLine() == line + '\n';
}

// Closes the probe's standard input and gives it kHangGuardMs to end on its own; only then kills
// it, and the second wait reaps it so no probe outlives its case.
void stop(QProcess &probe)
{
    probe.closeWriteChannel();
    if (!probe.waitForFinished(kHangGuardMs))
        probe.kill();
    probe.waitForFinished(kHangGuardMs);
}

// Sets both access and modification time one minute back, well past the 5 s after which the
// program takes over an unreadable lock. A failing QCOMPARE here returns only from this helper;
// the test is marked failed but its caller goes on.
void makeOld(const QString &path)
{
    const time_t minuteAgo = ::time(nullptr) - 60;
    const utimbuf times{minuteAgo, minuteAgo};
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Parses the Linux /proc status file of pid: a line "VmRSS:   12345 kB" gives 12345. Returns -1
// when the file cannot be opened or has no such line, as once the process is gone.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Keeps the file-type bits with the permission bits. Because this uses lstat, a symbolic link
// reports as a link and not as its target. A private folder gives S_IFDIR | 0700; the result is -1
// when lstat fails.
int folderMode(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & (S_IFMT | 07777)) : -1;
}

} // namespace

// What a start does when it meets a lock file left as given.
enum class Outcome { Primary, Refused, YieldsToLiveOwner, Waits };
// Lets Outcome be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Outcome)

class TestSingleApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void secondStartNotifiesAndExits();
    void killedPrimaryIsReplaced();
    void simultaneousStartsGiveOnePrimary();
    void leftoverLocks_data();
    void leftoverLocks();
    void privateFolderWithoutRuntimeFolder_data();
    void privateFolderWithoutRuntimeFolder();
    void misbehavingPeersAreCutOff_data();
    void misbehavingPeersAreCutOff();
};

// Runs before each test function and before each data row. Anything QFile::remove cannot delete,
// such as the folder left by the "folder" row, falls back to rmdir.
void TestSingleApplication::init()
{
    // Whatever an earlier case left behind.
    QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    for (const QString &name : runtime.entryList({QStringLiteral("kavrik-*")}, QDir::AllEntries | QDir::System)) {
        if (!QFile::remove(runtime.filePath(name)))
            runtime.rmdir(name);
    }
}

// The first probe holds the guard once it prints "primary". The second start must exit cleanly
// with code 0 and print nothing, and the first must then print "notified", which shows the
// handover reached it.
void TestSingleApplication::secondStartNotifiesAndExits()
{
    auto first = startProbe();
    QVERIFY(waitForLine(*first, "primary"));

    // The second start ends (it waits at most 1 s for the first to answer); how soon,
    // bench/measure-startup measures.
    auto second = startProbe();
    QVERIFY(second->waitForFinished(kHangGuardMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardOutput().isEmpty());

    QVERIFY(waitForLine(*first, "notified"));
    stop(*first);
}

void TestSingleApplication::killedPrimaryIsReplaced()
{
    auto first = startProbe();
    QVERIFY(waitForLine(*first, "primary"));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(kHangGuardMs));

    auto next = startProbe();
    // The lock left by the killed owner must not stop the next start from becoming primary.
    QVERIFY(waitForLine(*next, "primary"));
    // And the new one serves later starts.
    auto third = startProbe();
    QVERIFY(third->waitForFinished(kHangGuardMs));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(waitForLine(*next, "notified"));
    stop(*next);
}

void TestSingleApplication::simultaneousStartsGiveOnePrimary()
{
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 10; ++i)
        probes.push_back(startProbe());

    // Each start either hands over and ends, or runs on as the instance and says so.
    const auto settled = [&] {
        return std::all_of(probes.cbegin(), probes.cend(), [](const std::unique_ptr<QProcess> &probe) {
            return probe->state() == QProcess::NotRunning || probe->canReadLine();
        });
    };
    // qWaitFor keeps the event loop turning, so QProcess updates each probe's state and buffers
    // while settled is polled. A probe counts as settled once it has ended or has a whole line
    // ready.
    QVERIFY(QTest::qWaitFor(settled, kHangGuardMs));
    QProcess *primary = nullptr;
    int exited = 0;
    for (auto &probe : probes) {
        if (probe->state() == QProcess::NotRunning) {
            QCOMPARE(probe->exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe->exitCode(), 0);
            QVERIFY(probe->readAllStandardOutput().isEmpty());
            ++exited;
        } else {
            // A second running probe fails here, before primary would be overwritten.
            QVERIFY2(!primary, "two processes kept running");
            primary = probe.get();
        }
    }
    QVERIFY(primary);
    // Ten starts minus the one primary.
    QCOMPARE(exited, 9);

    // settled only peeked with canReadLine, so the "primary" line is still unread. One "notified"
    // must follow for each of the nine starts that exited.
    QVERIFY(waitForLine(*primary, "primary"));
    for (int i = 0; i < 9; ++i)
        QVERIFY(waitForLine(*primary, "notified"));
    stop(*primary);
}

// Each row gives the lock's content, whether to age it, and the expected outcome. The dead pid is
// read while /bin/true runs and is used after that process has ended, so it names a finished
// process on this host.
void TestSingleApplication::leftoverLocks_data()
{
    QTest::addColumn<QByteArray>("content"); // "<folder>" makes the lock path a folder
    QTest::addColumn<bool>("old");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    const QByteArray deadPid = QByteArray::number(gone.processId());
    gone.waitForFinished(kHangGuardMs);

    QTest::newRow("empty") << QByteArray() << true << Outcome::Primary;
    QTest::newRow("garbage") << QByteArray("\xff\xfe\0no owner here") << true << Outcome::Primary;
    // Adding an empty QByteArray turns the literal into a QByteArray, which the column type
    // requires.
    QTest::newRow("another host's") << "12345\ninstance_probe\nanother-host\n" + QByteArray() << true
                                    << Outcome::Primary;
    // This row is not aged, so only the dead pid on this host can let the start take the lock
    // over.
    QTest::newRow("dead owner") << deadPid + "\ninstance_probe\n" + host + '\n' << false << Outcome::Primary;
    // A starting instance may not have written its owner yet.
    QTest::newRow("unreadable, just made") << QByteArray() << false << Outcome::Waits;
    QTest::newRow("folder") << QByteArray("<folder>") << true << Outcome::Refused;
    // The content is unused here: the lock is the live owner's own, only aged.
    QTest::newRow("live owner") << QByteArray() << true << Outcome::YieldsToLiveOwner;
}

// For YieldsToLiveOwner the live owner's lock is only aged, so age alone must not let a start take
// it. For every other outcome the owner is stopped, its lock must be gone, and a lock is then
// written by hand in its place.
void TestSingleApplication::leftoverLocks()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, old);
    QFETCH(Outcome, outcome);

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    auto owner = startProbe();
    QVERIFY(waitForLine(*owner, "primary"));
    const QString lock = guardFile(runtime, QStringLiteral(".lock"));
    QVERIFY(!lock.isEmpty());
    if (outcome == Outcome::YieldsToLiveOwner) {
        makeOld(lock);
    } else {
        stop(*owner);
        // A clean stop must remove the lock, so the hand-made file below is the only lock the
        // probe meets.
        QVERIFY(!QFileInfo::exists(lock));
        if (content == "<folder>") {
            QVERIFY(QDir().mkdir(lock));
        } else {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An empty content writes 0 bytes but still creates the file.
            QCOMPARE(file.write(content), content.size());
        }
        if (old)
            makeOld(lock);
    }

    auto probe = startProbe();
    switch (outcome) {
    case Outcome::Primary:
        QVERIFY(waitForLine(*probe, "primary"));
        stop(*probe);
        break;
    case Outcome::Refused:
        QVERIFY(probe->waitForFinished(kHangGuardMs));
        // A folder at the lock path is refused with exit code 1 and a message; it is neither
        // removed nor replaced.
        QCOMPARE(probe->exitCode(), 1);
        QVERIFY(probe->readAllStandardError().contains("is not a file"));
        QVERIFY(QFileInfo(lock).isDir()); // left as it was
        // Removes the folder here rather than leaving it for init.
        QVERIFY(QDir().rmdir(lock));
        break;
    case Outcome::YieldsToLiveOwner:
        QVERIFY(probe->waitForFinished(kHangGuardMs));
        QCOMPARE(probe->exitCode(), 0);
        QVERIFY(probe->readAllStandardOutput().isEmpty());
        QVERIFY(waitForLine(*owner, "notified"));
        stop(*owner);
        break;
    case Outcome::Waits: {
        // Just made when the probe meets it, however long the probe takes to start on a busy
        // machine: the program takes over an unreadable lock after 5 s.
        const KeptYoung justMade(lock);
        // The probe never becomes primary over a lock kept just made; within kHangGuardMs it must
        // end with code 0 and no output.
        QTRY_COMPARE_WITH_TIMEOUT(probe->state(), QProcess::NotRunning, kHangGuardMs);
        QCOMPARE(probe->exitCode(), 0);
        QVERIFY(probe->readAllStandardOutput().isEmpty());
        // No owner ever took this lock, so the test removes it by hand.
        QVERIFY(QFile::remove(lock));
        break;
    }
    }
}

void TestSingleApplication::privateFolderWithoutRuntimeFolder_data()
{
    QTest::addColumn<QString>("before"); // what stands at "<TMPDIR>/kavrik-<uid>" beforehand
    QTest::addColumn<bool>("usedAsIs");  // whether the guard goes there (else the cache folder)
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("own folder open to all") << QStringLiteral("open folder") << true;
    QTest::newRow("a link to a folder") << QStringLiteral("link") << false;
    QTest::newRow("another user's folder") << QStringLiteral("foreign folder") << false;
}

// With XDG_RUNTIME_DIR removed, the guard uses TMPDIR's per-user folder only when nothing stands
// there or it is a real folder of this user. A link or a foreign folder sends it to the folder
// under XDG_CACHE_HOME instead. Either way the folder used must end up a directory with mode 0700.
void TestSingleApplication::privateFolderWithoutRuntimeFolder()
{
    QFETCH(QString, before);
    QFETCH(bool, usedAsIs);

    // A short root: a local socket's path may hold little more than 100 bytes.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/p-XXXXXX"));
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    const QString cache = root.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkpath(temporary));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);

    // Built with geteuid so it matches the per-user name under TMPDIR that the table's comment
    // describes.
    const QString shared = temporary + QStringLiteral("/kavrik-") + QString::number(::geteuid());
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    if (before == QLatin1String("open folder")) {
        QVERIFY(QDir().mkdir(shared));
        // Mode 0777, so the mode check below shows the program narrows an open folder of its own
        // to 0700.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    } else if (before == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(elsewhere));
        // QFile::link makes a symbolic link at shared that points to elsewhere.
        QVERIFY(QFile::link(elsewhere, shared));
    } else if (before == QLatin1String("foreign folder")) {
        if (::geteuid() != 0)
            QSKIP("only the superuser can make a folder another user owns");
        QVERIFY(QDir().mkdir(shared));
        // Hands the folder to another user and group id, which only the superuser may do.
        QVERIFY(::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0);
    }

    auto first = startProbe(environment);
    QVERIFY(waitForLine(*first, "primary"));
    const QString folder = usedAsIs ? shared : cache + QStringLiteral("/Kavrik/instance");
    QVERIFY2(!guardFile(folder, QStringLiteral(".lock")).isEmpty(), qPrintable(folder));
    // folderMode uses lstat, so a link left at shared would fail this comparison even if its
    // target were 0700.
    QCOMPARE(folderMode(folder), int(S_IFDIR | 0700));
    if (before == QLatin1String("link"))
        QVERIFY(QDir(elsewhere).isEmpty());

    auto second = startProbe(environment);
    QVERIFY(second->waitForFinished(kHangGuardMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(waitForLine(*first, "notified"));
    stop(*first);
}

void TestSingleApplication::misbehavingPeersAreCutOff_data()
{
    // The "endless line" row is 64 MiB, eight times the growth allowed below.
    QTest::addColumn<qint64>("bytes"); // sent without a line end; 0 sends nothing at all
    QTest::newRow("endless line") << qint64(64) * 1024 * 1024;
    QTest::newRow("silence") << qint64(0);
}

// Connects a bare local socket to the primary and either streams 1 MiB chunks with no line end or
// stays silent. Either way the primary must hang up, grow by less than 8 MiB of resident memory,
// and still serve a normal second start.
void TestSingleApplication::misbehavingPeersAreCutOff()
{
    QFETCH(qint64, bytes);
    ::signal(SIGPIPE, SIG_IGN); // the instance hangs up while this side still writes

    auto primary = startProbe();
    QVERIFY(waitForLine(*primary, "primary"));
    const QString socketPath = guardFile(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral(".sock"));
    QVERIFY(!socketPath.isEmpty());
    const qint64 residentBefore = residentKiB(primary->processId());
    QVERIFY(residentBefore > 0);

    QLocalSocket peer;
    peer.connectToServer(socketPath);
    QVERIFY(peer.waitForConnected(kHangGuardMs));
    const QByteArray chunk(1024 * 1024, 'x');
    const QDeadlineTimer deadline(kHangGuardMs);
    // The loop stops once bytes have been sent, the peer is disconnected, or the deadline passes;
    // with 0 bytes it never runs.
    for (qint64 sent = 0; sent < bytes && peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired();
         sent += chunk.size()) {
        peer.write(chunk);
        // waitForBytesWritten actually pushes the buffered chunk to the socket. Checking the state
        // lets the loop leave as soon as the primary hangs up.
        while (peer.bytesToWrite() > 0 && peer.state() == QLocalSocket::ConnectedState)
            peer.waitForBytesWritten(100);
    }
    // In the silence case nothing was written, so this wait alone shows the primary cuts off an
    // idle peer within kHangGuardMs.
    QVERIFY(peer.state() == QLocalSocket::UnconnectedState || peer.waitForDisconnected(kHangGuardMs));

    // 8 * 1024 KiB is 8 MiB; the size is read again only to print it on failure.
    QVERIFY2(residentKiB(primary->processId()) - residentBefore < 8 * 1024,
             qPrintable(QString::number(residentKiB(primary->processId()) - residentBefore)));
    // And the instance still serves the next start.
    auto second = startProbe();
    QVERIFY(second->waitForFinished(kHangGuardMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(waitForLine(*primary, "notified"));
    stop(*primary);
}

QTEST_GUILESS_MAIN(TestSingleApplication)
#include "test_singleapplication.moc"
