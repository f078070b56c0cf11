// Fixture desktop entries stand in for the installed applications, through XDG_DATA_DIRS set
// before GIO first reads it; a probe program stands in for every application that is opened.
#include "hangguard.h"
#include "messagelog.h"
#include "shell.h"
#include "shellfixture.h"

#include <QFileIconProvider>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

using namespace shellfixture;

// Checks how Shell finds icons and opens shortcuts, folders, addresses and files, using a fixture
// desktop that initTestCase builds once. initTestCase writes icons and desktop entries, and a
// mimeapps.list that makes the probe the default for folders and plain text and makes the browser
// entry the default for https. init clears the probe's log, so each test sees only the lines from
// its own launches. Opened applications run apart from the test, so tests wait for log lines with
// QTRY up to kHangGuardMs instead of reading the log at once. link() makes symlinks with
// shortcut-like names.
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
    void openUrlByScheme_data();
    void openUrlByScheme();
    void openFileByType_data();
    void openFileByType();

private:
    QString link(const QString &name, const QString &target) const;

    // Root of the fixture data, given as XDG_DATA_DIRS; it holds applications/, the icons and a
    // link to the system's file type database.
    QString m_data;
    // The probe appends one line here for each launch; init removes the file before every test.
    QString m_log;
};

void TestShell::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    m_log = QDir::tempPath() + QStringLiteral("/probe.log");
    // The variable is replaced, not extended, so no system data folder is reached through it; this
    // is why the system's file type database is linked in below.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));

    const QString redIcon = m_data + QStringLiteral("/red.png");
    QVERIFY(writeIcon(redIcon, Qt::red));
    // The calc entry names this icon by name only, so the lookup must find it in the fixture's
    // icon folders without a desktop theme.
    QVERIFY(writeThemeIcon(m_data, QStringLiteral("kavrik-green"), Qt::green));

    // Editor and calc are only listed and asked for icons; launching them would do nothing.
    const QByteArray exec = "Exec=/bin/true\n";
    writeDesktopEntry(m_data, QStringLiteral("editor"),
        "Name=Editor\nCategories=GTK;Development;IDE;\nIcon=" + QFile::encodeName(redIcon) + '\n' + exec);
    writeDesktopEntry(m_data, QStringLiteral("calc"), "Name=Calculator\nCategories=Utility;\nIcon=kavrik-green\n" + exec);
    // The probe's command line carries the log path and %F, so every launch records the files it
    // was given.
    writeDesktopEntry(m_data, QStringLiteral("probe"),
        "Name=Probe\nCategories=Utility;\n" + quotedExec(QStringLiteral(OPEN_PROBE), m_log, "%F"));
    // A browser, the default for web addresses; it logs the address with a mark of its own.
    writeDesktopEntry(m_data, QStringLiteral("browser"),
        "Name=Browser\nMimeType=x-scheme-handler/https;\n" + quotedExec(QStringLiteral(OPEN_PROBE), m_log, "browser %u"));
    // The system's database of file types, by which GIO tells a file's type.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), m_data + QStringLiteral("/mime")));

    // The probe is the default application for folders and plain text, the browser for web
    // addresses.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ninode/directory=probe.desktop\ntext/plain=probe.desktop\n"
                      "x-scheme-handler/https=browser.desktop\n"));
}

void TestShell::init()
{
    // Without this, a line left by an earlier test would make the QTRY comparisons fail, or pass
    // too early.
    QFile::remove(m_log);
}

QString TestShell::link(const QString &name, const QString &target) const
{
    // QFile::link does not replace an existing path, so a link of the same name is removed first;
    // an empty result on failure makes the calling test act on an empty path.
    const QString path = QDir::tempPath() + QStringLiteral("/links/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return QFile::link(target, path) ? path : QString();
}

void TestShell::userFolderIsNotCreated()
{
    // Asking for the user's programs folder must only compute the path, never create the folder.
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
    // Both the shortcut and the entry itself are checked, so the icon must come from the entry's
    // Icon key whichever way it is reached.
    const QString shortcut = link(entry + QStringLiteral(".lnk"), entryFile);

    for (const QString &path : {shortcut, entryFile}) {
        const QImage image = Shell::fileIcon(path).pixmap(32, 32).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        // The centre pixel of the 32 by 32 image gives the single colour writeIcon filled the icon
        // with.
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
    // A folder, directly or through a link, gets the same icon QFileIconProvider gives it.
    QCOMPARE(Shell::fileIcon(QDir::tempPath()).pixmap(32, 32).toImage(), folderIcon);
    QCOMPARE(Shell::fileIcon(link(QStringLiteral("Folder.lnk"), QDir::tempPath())).pixmap(32, 32).toImage(), folderIcon);
    // A missing path, and a bare name such as calc that is no path, both give a null icon.
    QVERIFY(Shell::fileIcon(QStringLiteral("/nonexistent/file")).isNull());
    QVERIFY(Shell::fileIcon(QStringLiteral("calc")).isNull());
}

void TestShell::openLaunchesDesktopEntry()
{
    const QString shortcut = link(QStringLiteral("Probe.lnk"), m_data + QStringLiteral("/applications/probe.desktop"));
    QVERIFY(Shell::open(shortcut));
    // The field code %F without files expands to nothing; no display means no startup id.
    QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log), QStringList{QStringLiteral("ID=")}, kHangGuardMs);
}

void TestShell::openFolderWithDefaultApplication()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/a folder");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Shell::open(link(QStringLiteral("Folder.lnk"), folder)));
    QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log), QStringList{folder + QStringLiteral("\tID=")}, kHangGuardMs);
}

void TestShell::openStartsProgramWithoutSplittingItsPath()
{
    const QString program = QDir::tempPath() + QStringLiteral("/my tool");
    // The script writes its argument count beside itself; "0" shows that the path with a space
    // started one program with no arguments, rather than being split into a command and an
    // argument.
    QVERIFY(writeFile(program, "#!/bin/sh\necho \"$#\" > \"$0.ran\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QVERIFY(Shell::open(link(QStringLiteral("Tool.lnk"), program)));
    QTRY_COMPARE_WITH_TIMEOUT(logLines(program + QStringLiteral(".ran")), QStringList{QStringLiteral("0")},
                              kHangGuardMs);
}

void TestShell::openRefusesMissingTargets_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/file.lnk");
    QTest::newRow("broken shortcut") << link(QStringLiteral("Broken.lnk"), QStringLiteral("/nonexistent/app.desktop"));
    // A scheme no fixture entry handles.
    QTest::newRow("no counterpart installed") << QStringLiteral("ms-settings:");
}

void TestShell::openRefusesMissingTargets()
{
    QFETCH(QString, path);
    // Each row gives one of two warnings: a missing path, or a target that no application on this
    // desktop opens.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Cannot open (a missing path|.*: no application on this desktop)")));
    QVERIFY(!Shell::open(path));
}

void TestShell::openFolderOpensOnlyFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened"); // the folder the file manager is given; empty: refused

    const QString folder = QDir::tempPath() + QStringLiteral("/a folder");
    // Made here so the path already exists when the link rows below are built.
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
    // Accepted rows expect the probe to log the resolved folder; for the link row that is the
    // target folder, not the link's own path.
    if (!opened.isEmpty()) {
        QVERIFY(Shell::openFolder(path));
        QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log), QStringList{opened + QStringLiteral("\tID=")}, kHangGuardMs);
        return;
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not opened: .* is no folder$")));
    QVERIFY(!Shell::openFolder(path));
    // A folder opened afterwards: anything the refused one had started would have run by then.
    QVERIFY(Shell::openFolder(QDir::tempPath()));
    // Exactly one line means the refused path did not reach the probe either.
    QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log).size(), 1, kHangGuardMs);
    // The payload's marker file would show that the program behind the refused path ran.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/payload/run.sh.ran")));
}

void TestShell::openUrlByScheme_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // the probe's line; empty: nothing opens it
    QTest::newRow("web address") << "https://example.com/a%20b?q=1" << "browser\thttps://example.com/a%20b?q=1\tID=";
    QTest::newRow("scheme without a handler") << "gopher://example.com/" << QString();
    QTest::newRow("file address") << "file:///%1/notes.txt" << "%1/notes.txt\tID=";
}

void TestShell::openUrlByScheme()
{
    QFETCH(QString, url);
    QFETCH(QString, opened);
    QVERIFY(writeFile(QDir::tempPath() + QStringLiteral("/notes.txt"), "some notes\n"));
    const QUrl address(QString(url).replace(QStringLiteral("%1"), QDir::tempPath().mid(1)));
    bool done = false;
    {
        // MessageLog collects the warnings logged inside this block; only the gopher row has an
        // empty expected line, so only that row expects this warning.
        MessageLog log;
        done = Shell::openUrl(address);
        const QString warning = QStringLiteral("W No application on this desktop opens addresses of the scheme gopher "
                                               "such as ") + address.toString();
        QCOMPARE(log.lines(), opened.isEmpty() ? QStringList{warning} : QStringList());
    }
    QCOMPARE(done, !opened.isEmpty());
    if (!opened.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log),
                                  QStringList{QString(opened).replace(QStringLiteral("%1"), QDir::tempPath())}, kHangGuardMs);
}

void TestShell::openFileByType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type"); // the type no application opens; empty: the probe opens it
    QTest::newRow("plain text") << "notes.txt" << QByteArray("some notes\n") << QString();
    QTest::newRow("text without a known name") << "README" << QByteArray("read me\n") << QString();
    // A script is a document to open, not a program to run.
    QTest::newRow("script with the execute bit") << "run.txt" << QByteArray("#!/bin/sh\ntouch \"$0.ran\"\n") << QString();
    // No fixture entry or mimeapps line handles image/png, so the type is known but no application
    // opens it.
    QTest::newRow("type without an application") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "image/png";
}

void TestShell::openFileByType()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    const QString file = QDir::tempPath() + QStringLiteral("/documents/") + name;
    QVERIFY(writeFile(file, content));
    // Every row's file is executable, so each row checks that openFile opens the file by its type
    // and never runs it.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    bool done = false;
    {
        MessageLog log;
        done = Shell::openFile(file);
        QCOMPARE(log.lines(), type.isEmpty() ? QStringList()
                                             : QStringList{QStringLiteral("W No application on this desktop opens ")
                                                           + file + QStringLiteral(" of the type ") + type});
    }
    QCOMPARE(done, type.isEmpty());
    if (type.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(logLines(m_log), QStringList{file + QStringLiteral("\tID=")}, kHangGuardMs);
    // Leaves time for a wrongly started script to write its marker; the last row has no log to
    // wait for.
    QTest::qWait(100);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".ran")));
}

// QTEST_MAIN is used because the tests render icons to QPixmap, and that needs a GUI application
// object.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
