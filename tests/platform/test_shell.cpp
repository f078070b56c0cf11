// Fixture desktop entries stand in for the installed applications, through XDG_DATA_DIRS set
// before GIO first reads it; a probe program stands in for every application that is opened.
#include "messagelog.h"
#include "shell.h"
#include "shellfixture.h"
#include "urlrecorder.h"

#include <QFileIconProvider>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

using namespace shellfixture;

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void userFolderIsNotCreated();

    void iconOfDesktopEntry_data();
    void iconOfDesktopEntry();
    void iconOfOtherPaths();

    void openLaunchesDesktopEntry();
    void openFolderWithDefaultApplication();
    void openStartsProgramWithoutSplittingItsPath();
    void openRefusesMissingTargets_data();
    void openRefusesMissingTargets();
    void openFolderOpensOnlyFolders_data();
    void openFolderOpensOnlyFolders();
    void openUrlWarnsWithoutBrowser_data();
    void openUrlWarnsWithoutBrowser();

private:
    QString link(const QString &name, const QString &target) const;

    QString m_data;
    QString m_log;
};

void TestShell::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    m_log = QDir::tempPath() + QStringLiteral("/probe.log");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));

    const QString redIcon = m_data + QStringLiteral("/red.png");
    QVERIFY(writeIcon(redIcon, Qt::red));
    QVERIFY(writeThemeIcon(m_data, QStringLiteral("kavrik-green"), Qt::green));

    const QByteArray exec = "Exec=/bin/true\n";
    writeDesktopEntry(m_data, QStringLiteral("editor"),
        "Name=Editor\nCategories=GTK;Development;IDE;\nIcon=" + QFile::encodeName(redIcon) + '\n' + exec);
    writeDesktopEntry(m_data, QStringLiteral("calc"), "Name=Calculator\nCategories=Utility;\nIcon=kavrik-green\n" + exec);
    writeDesktopEntry(m_data, QStringLiteral("probe"),
        "Name=Probe\nCategories=Utility;\n" + quotedExec(QStringLiteral(OPEN_PROBE), m_log, "%F"));

    // The probe is the default application for folders.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ninode/directory=probe.desktop\n"));
}

void TestShell::init()
{
    QFile::remove(m_log);
}

QString TestShell::link(const QString &name, const QString &target) const
{
    const QString path = QDir::tempPath() + QStringLiteral("/links/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return QFile::link(target, path) ? path : QString();
}

void TestShell::userFolderIsNotCreated()
{
    const QString folder = Shell::programsFolder(Shell::ProgramsFolder::User);
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/Kavrik/Start Menu/Programs"));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestShell::iconOfDesktopEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("icon file") << QStringLiteral("editor") << QColor(Qt::red);
    QTest::newRow("theme icon without a desktop theme") << QStringLiteral("calc") << QColor(Qt::green);
}

void TestShell::iconOfDesktopEntry()
{
    QFETCH(QString, entry);
    QFETCH(QColor, colour);
    const QString entryFile = m_data + QStringLiteral("/applications/") + entry + QStringLiteral(".desktop");
    const QString shortcut = link(entry + QStringLiteral(".lnk"), entryFile);

    for (const QString &path : {shortcut, entryFile}) {
        const QImage image = Shell::fileIcon(path).pixmap(32, 32).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.pixelColor(16, 16), colour);
    }
}

void TestShell::iconOfOtherPaths()
{
    const QString file = QDir::tempPath() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(file, "text"));
    QVERIFY(!Shell::fileIcon(file).pixmap(32, 32).isNull());
    const QImage folderIcon = QFileIconProvider().icon(QFileInfo(QDir::tempPath())).pixmap(32, 32).toImage();
    QVERIFY(!folderIcon.isNull());
    QCOMPARE(Shell::fileIcon(QDir::tempPath()).pixmap(32, 32).toImage(), folderIcon);
    QCOMPARE(Shell::fileIcon(link(QStringLiteral("Folder.lnk"), QDir::tempPath())).pixmap(32, 32).toImage(), folderIcon);
    QVERIFY(Shell::fileIcon(QStringLiteral("/nonexistent/file")).isNull());
    QVERIFY(Shell::fileIcon(QStringLiteral("calc")).isNull());
}

void TestShell::openLaunchesDesktopEntry()
{
    const QString shortcut = link(QStringLiteral("Probe.lnk"), m_data + QStringLiteral("/applications/probe.desktop"));
    QVERIFY(Shell::open(shortcut));
    // The field code %F without files expands to nothing; no display means no startup id.
    QTRY_COMPARE(logLines(m_log), QStringList{QStringLiteral("ID=")});
}

void TestShell::openFolderWithDefaultApplication()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/a folder");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Shell::open(link(QStringLiteral("Folder.lnk"), folder)));
    QTRY_COMPARE(logLines(m_log), QStringList{folder + QStringLiteral("\tID=")});
}

void TestShell::openStartsProgramWithoutSplittingItsPath()
{
    const QString program = QDir::tempPath() + QStringLiteral("/my tool");
    QVERIFY(writeFile(program, "#!/bin/sh\necho \"$#\" > \"$0.ran\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QVERIFY(Shell::open(link(QStringLiteral("Tool.lnk"), program)));
    QTRY_COMPARE(logLines(program + QStringLiteral(".ran")), QStringList{QStringLiteral("0")});
}

void TestShell::openRefusesMissingTargets_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/file.lnk");
    QTest::newRow("broken shortcut") << link(QStringLiteral("Broken.lnk"), QStringLiteral("/nonexistent/app.desktop"));
    QTest::newRow("no counterpart installed") << QStringLiteral("ms-settings:");
}

void TestShell::openRefusesMissingTargets()
{
    QFETCH(QString, path);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Cannot open (a missing path|.*: no application on this desktop)")));
    QVERIFY(!Shell::open(path));
}

void TestShell::openFolderOpensOnlyFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened"); // the folder the file manager is given; empty: refused

    const QString folder = QDir::tempPath() + QStringLiteral("/a folder");
    QVERIFY(QDir().mkpath(folder));
    // What a folder entry may have been swapped for since it was listed: a program, and a
    // desktop entry that would run it.
    const QString payload = QDir::tempPath() + QStringLiteral("/payload/run.sh");
    QVERIFY(writeFile(payload, "#!/bin/sh\ntouch \"$0.ran\"\n"));
    QVERIFY(QFile::setPermissions(payload, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString entry = QDir::tempPath() + QStringLiteral("/payload/run.desktop");
    QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Run\nExec=" + QFile::encodeName(payload) + '\n'));

    QTest::newRow("folder") << folder << folder;
    QTest::newRow("link to a folder") << link(QStringLiteral("folder"), folder) << folder;
    QTest::newRow("link to a program") << link(QStringLiteral("program"), payload) << QString();
    QTest::newRow("link to a desktop entry") << link(QStringLiteral("entry"), entry) << QString();
    QTest::newRow("program") << payload << QString();
    QTest::newRow("desktop entry") << entry << QString();
    QTest::newRow("missing") << QStringLiteral("/nonexistent/folder") << QString();
}

void TestShell::openFolderOpensOnlyFolders()
{
    QFETCH(QString, path);
    QFETCH(QString, opened);
    if (!opened.isEmpty()) {
        QVERIFY(Shell::openFolder(path));
        QTRY_COMPARE(logLines(m_log), QStringList{opened + QStringLiteral("\tID=")});
        return;
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not opened: .* is no folder$")));
    QVERIFY(!Shell::openFolder(path));
    // A folder opened afterwards: anything the refused one had started would have run by then.
    QVERIFY(Shell::openFolder(QDir::tempPath()));
    QTRY_COMPARE(logLines(m_log).size(), 1);
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/payload/run.sh.ran")));
}

void TestShell::openUrlWarnsWithoutBrowser_data()
{
    // The fixture applications hold no browser; what else may open web addresses.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("browserVariable"); // $BROWSER
    QTest::addColumn<QString>("program");            // on PATH
    QTest::addColumn<bool>("warned");
    QTest::newRow("nothing") << "https://example.com/" << QByteArray() << QString() << true;
    QTest::newRow("plain http") << "http://example.com/" << QByteArray() << QString() << true;
    QTest::newRow("not a web address") << "ms-settings:display" << QByteArray() << QString() << false;
    QTest::newRow("Debian's default browser") << "https://example.com/" << QByteArray() << "x-www-browser" << false;
    QTest::newRow("a browser by name") << "https://example.com/" << QByteArray() << "firefox" << false;
    QTest::newRow("$BROWSER") << "https://example.com/" << QByteArray("missing:surf %s") << "surf" << false;
    QTest::newRow("$BROWSER naming nothing here") << "https://example.com/" << QByteArray("surf") << QString() << true;
}

void TestShell::openUrlWarnsWithoutBrowser()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, browserVariable);
    QFETCH(QString, program);
    QFETCH(bool, warned);

    const QString bin = QDir::tempPath() + QStringLiteral("/browser-bin");
    QDir(bin).removeRecursively();
    if (!program.isEmpty()) {
        QVERIFY(writeFile(bin + QLatin1Char('/') + program, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(bin + QLatin1Char('/') + program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    qputenv("BROWSER", browserVariable);
    qunsetenv("DEFAULT_BROWSER");
    UrlRecorder urls;
    bool opened = false;
    {
        MessageLog log;
        opened = Shell::openUrl(QUrl(url));
        qputenv("PATH", path);
        QCOMPARE(log.lines(), warned ? QStringList{QStringLiteral("W No application on this desktop opens web addresses: "
                                                                  "install a web browser to open ") + url}
                                     : QStringList());
    }
    // Handed on all the same.
    QVERIFY(opened);
    QCOMPARE(urls.urls, QStringList{url});
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
