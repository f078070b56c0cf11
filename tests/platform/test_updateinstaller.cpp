// The installer's folder, its checks, and its script run for real on a sandbox program.

#include "hangguard.h"
#include "updateinstaller.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only if the file opens, every byte is written and the permissions are set.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker never equals any expected content, including an empty one, so a missing file
    // always fails a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

ino_t inode(const QString &path)
{
    struct stat info {};
    // Returns 0 when stat fails. stat follows links, so a link reports its target's inode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Owner read, write and execute; kPlain drops execute.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions kPlain = QFile::ReadOwner | QFile::WriteOwner;

// Each program appends its name to $MARKS when it runs; the new one also tells whether the
// process $OLD_PID still ran when it started.
const QByteArray kOldProgram = "#!/bin/sh\necho old >>\"$MARKS\"\n";
// kill -0 only tests whether OLD_PID still exists. Marks holding just "new" therefore show the new
// program started after the old one had ended.
const QByteArray kNewProgram =
    "#!/bin/sh\nif kill -0 \"$OLD_PID\" 2>/dev/null; then echo new-before-old-ended; else echo new; fi >>\"$MARKS\"\n";

} // namespace

class UpdateInstallerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void privateFolder();
    void canReplace_data();
    void canReplace();
    void scriptRun_data();
    void scriptRun();

private:
    // Replaced in init before each test function. Resetting the unique_ptr destroys the previous
    // folder and its contents.
    std::unique_ptr<QTemporaryDir> m_sandbox;
};

void UpdateInstallerTest::init()
{
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->isValid());
}

// Two calls must give distinct 0700 folders directly under the temporary path. The script written
// there must hold exactly script(). A folder that does not exist yields no script, and removing an
// empty path must leave the current folder alone.
void UpdateInstallerTest::privateFolder()
{
    const QString first = UpdateInstaller::makePrivateFolder();
    const QString second = UpdateInstaller::makePrivateFolder();
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(QFileInfo(first).path(), QDir::tempPath());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(first).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0700));

    const QString script = UpdateInstaller::writeScript(first);
    QCOMPARE(script, first + QStringLiteral("/Kavrik_updater.sh"));
    QCOMPARE(readFile(script), UpdateInstaller::script());
    UpdateInstaller::removePrivateFolder(first);
    UpdateInstaller::removePrivateFolder(second);
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(second));

    // No folder, no script, and nothing removed.
    QCOMPARE(UpdateInstaller::writeScript(QStringLiteral("/proc/no-such-folder")), QString());
    UpdateInstaller::removePrivateFolder(QString());
    QVERIFY(QDir::current().exists());
}

void UpdateInstallerTest::canReplace_data()
{
    // The name picks the path checked: "kavrik" is the program file, "absent" does not exist, and
    // "folder" is a directory.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("expected");

    QTest::newRow("writable") << "kavrik" << true << true << true;
    QTest::newRow("missing file") << "absent" << true << true << false;
    QTest::newRow("a folder") << "folder" << true << true << false;
    QTest::newRow("read-only file") << "kavrik" << false << true << false;
    QTest::newRow("read-only folder") << "kavrik" << true << false << false;
}

void UpdateInstallerTest::canReplace()
{
    QFETCH(QString, name);
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderWritable);
    QFETCH(bool, expected);
    // Only rows with a read-only bit need skipping; the writable rows still run as root.
    if ((!fileWritable || !folderWritable) && geteuid() == 0)
        QSKIP("permission bits do not bind the superuser");

    const QString folder = m_sandbox->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/folder")));
    const QString program = folder + QStringLiteral("/kavrik");
    QVERIFY(writeFile(program, kOldProgram, fileWritable ? kExecutable : QFile::ReadOwner | QFile::ExeOwner));
    // Dropping the write bit on the folder stops entries from being created or renamed in it.
    QFile::setPermissions(folder, folderWritable ? kExecutable : QFile::ReadOwner | QFile::ExeOwner);
    const bool result = UpdateInstaller::canReplace(folder + QLatin1Char('/') + name);
    // Write access is restored before the comparison, so a failing row still leaves the sandbox
    // removable.
    QFile::setPermissions(folder, kExecutable);
    QCOMPARE(result, expected);
}

void UpdateInstallerTest::scriptRun_data()
{
    QTest::addColumn<bool>("downloadExists");
    QTest::addColumn<bool>("linkPlanted"); // at the name the copy once had beside the program
    QTest::addColumn<bool>("logIsFifo");

    QTest::newRow("installs") << true << false << false;
    QTest::newRow("copy fails") << false << false << false;
    QTest::newRow("a planted link is not followed") << true << true << false;
    QTest::newRow("a FIFO as the log does not hold the restart") << false << false << true;
}

// The paths hold blanks, quotes and command substitutions: they are data to the script, never code.
void UpdateInstallerTest::scriptRun()
{
    QFETCH(bool, downloadExists);
    QFETCH(bool, linkPlanted);
    QFETCH(bool, logIsFifo);

    // If the script ever evaluated this path as code, "pwned" files would appear in the working
    // folder, which is the sandbox; they are checked for at the end.
    const QString programFolder = m_sandbox->filePath(QStringLiteral("app dir $(touch pwned) 'q' \"x\" `touch pwned2`"));
    QVERIFY(QDir().mkpath(programFolder));
    const QString program = programFolder + QStringLiteral("/kavrik");
    QVERIFY(writeFile(program, kOldProgram, kExecutable));
    // A second name for the old file shows whether it was rewritten in place or replaced.
    const QString oldLink = m_sandbox->filePath(QStringLiteral("old-program"));
    // A hard link to the program keeps the old file reachable after a replacement.
    QVERIFY(::link(QFile::encodeName(program).constData(), QFile::encodeName(oldLink).constData()) == 0);
    const ino_t oldInode = inode(program);

    const QString folder = UpdateInstaller::makePrivateFolder();
    QVERIFY(!folder.isEmpty());
    const QString download = folder + QStringLiteral("/Kavrik_update");
    // Without a download the copy fails, which is the failure path. The download is written 0600
    // while the program is 0700, so the comparison at the end shows the permissions were carried
    // over.
    if (downloadExists)
        QVERIFY(writeFile(download, kNewProgram, kPlain)); // the script gives it the program's permissions
    const QString script = UpdateInstaller::writeScript(folder);
    QVERIFY(!script.isEmpty());
    const QString logFolder = m_sandbox->filePath(QStringLiteral("logs $(touch pwned)"));
    // The log name carries today's date.
    const QString log = logFolder + QStringLiteral("/Kavrik_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".log");
    if (logIsFifo) {
        QVERIFY(QDir().mkpath(logFolder));
        // A FIFO with no reader would block any writer that opened it, and so would hold up the
        // restart.
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    }
    const QString marks = m_sandbox->filePath(QStringLiteral("marks"));

    // The running program, which ends once the installer runs.
    QProcess old;
    // The sleep process plays the running program; the script is handed its pid.
    old.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(old.waitForStarted(kHangGuardMs));

    QProcess installer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MARKS"), marks);
    environment.insert(QStringLiteral("OLD_PID"), QString::number(old.processId()));
    installer.setProcessEnvironment(environment);
    installer.setWorkingDirectory(m_sandbox->path());
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The script's arguments, in order: download, program, old pid, log folder.
    installer.start(QStringLiteral("/bin/sh"),
                    {script, download, program, QString::number(old.processId()), logFolder});
    QVERIFY(installer.waitForStarted(kHangGuardMs));
    // A link to another file of the user's, where the copy was once made under the script's
    // process id, which anyone could tell.
    const QString planted = programFolder + QStringLiteral("/.Kavrik_update.") + QString::number(installer.processId());
    const QString victim = m_sandbox->filePath(QStringLiteral("victim"));
    if (linkPlanted) {
        QVERIFY(writeFile(victim, "victim", kPlain));
        QVERIFY(QFile::link(victim, planted));
    }
    // Killing the old process lets the script see it has ended and go on.
    old.kill();
    // The event loop runs meanwhile, so the old process is reaped as soon as it ends.
    QTRY_COMPARE_WITH_TIMEOUT(installer.state(), QProcess::NotRunning, kHangGuardMs);
    QCOMPARE(old.state(), QProcess::NotRunning);

    // On success: exit 0, and the new program ran once, after the old had ended. The program is a
    // regular file with the old permissions but a new inode, so it was replaced, not rewritten.
    // The hard link still holds the old content, and no log folder was made.
    if (downloadExists) {
        QCOMPARE(installer.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marks), QByteArray("new\n"), kHangGuardMs);
        QCOMPARE(readFile(program), kNewProgram);
        QVERIFY(!QFileInfo(program).isSymLink());
        QCOMPARE(QFileInfo(program).permissions(), QFileInfo(oldLink).permissions());
        QVERIFY(inode(program) != oldInode);
        QCOMPARE(readFile(oldLink), kOldProgram);
        QVERIFY(!QFileInfo::exists(logFolder));
    } else {
        // On failure: exit 1, and the old program restarted, with the program untouched on the
        // same inode.
        QCOMPARE(installer.exitCode(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marks), QByteArray("old\n"), kHangGuardMs);
        QCOMPARE(readFile(program), kOldProgram);
        QCOMPARE(inode(program), oldInode);
        if (logIsFifo) {
            // Left as it was, and never opened: nothing reads it.
            struct stat info {};
            QCOMPARE(::lstat(QFile::encodeName(log).constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        } else {
            const QByteArray line = readFile(log);
            QVERIFY2(line.contains("[Kavrik] [error] Update not installed: cannot copy the update beside"), line.constData());
            // Each log line ends with CR LF.
            QVERIFY(line.endsWith("\r\n"));
        }
    }
    // The download, the script and their folder are gone; nothing but the program (and a
    // planted link, untouched) stays beside it.
    QVERIFY(!QFileInfo::exists(folder));
    QStringList beside{QStringLiteral("kavrik")};
    if (linkPlanted) {
        // The planted name starts with '.', which sorts before "kavrik", so it goes first in the
        // name-sorted list.
        beside.prepend(QFileInfo(planted).fileName());
        QCOMPARE(QFileInfo(planted).symLinkTarget(), victim);
        QCOMPARE(readFile(victim), QByteArray("victim"));
    }
    QCOMPARE(QDir(programFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
             beside);
    // No command in the folder names ran: neither marker file exists in the sandbox.
    QVERIFY(!QFileInfo::exists(m_sandbox->filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFileInfo::exists(m_sandbox->filePath(QStringLiteral("pwned2"))));
}

QTEST_GUILESS_MAIN(UpdateInstallerTest)
#include "test_updateinstaller.moc"
