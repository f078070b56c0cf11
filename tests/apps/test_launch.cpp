// The launch roads: Windows program (its counterpart), address, shortcut and program.
// Addresses go to a recording URL handler, counterparts and shortcuts to a recording shell; the
// only program started is a fixture script.
#include "applauncher.h"
#include "hangguard.h"
#include "noinstalledapplications.h"
#include "shell.h"
#include "urlrecorder.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Debug messages caught by recordMessage during one launch call. The list is cleared before each
// call.
QStringList s_messages;

// Keeps only debug-level messages, so a warning raised during a launch does not change the
// comparison.
void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        s_messages.append(message);
}

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void roads_data();
    void roads();
    void programPathIsNeverSplit();

private:
    std::unique_ptr<AppLauncher> m_launcher;
};

void TestLaunch::initTestCase()
{
    hideInstalledApplications();
    m_launcher = std::make_unique<AppLauncher>();
}

void TestLaunch::cleanupTestCase()
{
    Shell::setOpenHandler({});
}

void TestLaunch::roads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("road"); // "address", "shell", "program" or "none"
    QTest::addColumn<bool>("result");

    // The rows pin down how a path is classified. Only a lower-case http or https prefix makes an
    // address, even when a .lnk suffix follows. A .lnk suffix in any case goes to the shell
    // whatever the scheme, but not when a further suffix follows. Anything else runs as a program,
    // and here every such program fails since none exists.
    QTest::newRow("empty") << QString() << "none" << false;
    QTest::newRow("web address") << "https://www.bing.com" << "address" << true;
    QTest::newRow("address before suffix") << "http://example.com/page.lnk" << "address" << true;
    QTest::newRow("built-in program") << "taskmgr" << "shell" << true;
    QTest::newRow("settings") << "ms-settings:" << "shell" << true;
    QTest::newRow("settings page") << "ms-settings:display" << "shell" << true;
    QTest::newRow("program file name alone") << "calc.exe" << "program" << false;
    QTest::newRow("prefix in capitals is no address") << "HTTPS://www.bing.com" << "program" << false;
    QTest::newRow("shortcut") << "/apps/Editor.lnk" << "shell" << true;
    QTest::newRow("suffix in capitals") << "/apps/Editor.LNK" << "shell" << true;
    QTest::newRow("other scheme with the suffix") << "ftp://host/App.lnk" << "shell" << true;
    QTest::newRow("further suffix") << "/apps/Editor.lnk.bak" << "program" << false;
    QTest::newRow("program with a blank") << "kavrik-no-such-program notes.txt" << "program" << false;
    QTest::newRow("blanks") << "   " << "program" << false;
}

void TestLaunch::roads()
{
    QFETCH(QString, path);
    QFETCH(QString, road);
    QFETCH(bool, result);

    UrlRecorder urls;
    QStringList opened;
    Shell::setOpenHandler([&opened](const QString &target) {
        opened.append(target);
        return true;
    });
    s_messages.clear();
    // The handler is swapped in only around the launch call and restored at once, so no other
    // output is recorded.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const bool launched = m_launcher->launch(path);
    qInstallMessageHandler(previous);

    QCOMPARE(launched, result);
    QCOMPARE(urls.urls, road == QLatin1String("address") ? QStringList{path} : QStringList());
    QCOMPARE(opened, road == QLatin1String("shell") ? QStringList{path} : QStringList());
    // Every non-empty path logs exactly one "Launching:" line with the path quoted, whether or not
    // the launch succeeds. The empty path logs nothing at all.
    QCOMPARE(s_messages, road == QLatin1String("none") ? QStringList()
                                                        : QStringList{QStringLiteral("Launching: \"%1\"").arg(path)});
}

void TestLaunch::programPathIsNeverSplit()
{
    // The script's name contains a blank. It writes its argument count into a marker beside
    // itself, so "0" proves the whole path ran as one program with no arguments, not split at the
    // blank.
    const QString program = QDir::tempPath() + QStringLiteral("/run me");
    {
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#\" > \"$0.ran\"\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(m_launcher->launch(program));
    QFile marker(program + QStringLiteral(".ran"));
    // The marker is polled because launch returns before the script is sure to have written it.
    // Both existence and a non-zero size are needed, since the file can appear empty first.
    QTRY_VERIFY_WITH_TIMEOUT(marker.exists() && marker.size() > 0, kHangGuardMs);
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll(), QByteArray("0\n"));
}

QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
