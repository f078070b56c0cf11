// The cd command's rows in the launcher window with the real shell layer, under a window manager
// (openbox, which gives the window the keyboard each time it is shown). Fixture desktop entries
// stand in for the installed applications (a calculator, and the file manager as the default
// application for folders), each a probe that logs how it was started. The command line is
// typed and rows are chosen with keys sent through xdotool.
#include "directoryplugin.h"
#include "hangguard.h"
#include "messagelog.h"
#include "shellfixture.h"
#include "userinput.h"
#include "windowfixture.h"

#include <QImage>

using namespace shellfixture;

namespace {

// What each start of the probe was given: its arguments, without the startup-notification id.
QStringList startsLogged(const QString &log)
{
    QStringList starts = logLines(log);
    for (QString &start : starts)
        start.truncate(start.lastIndexOf(QStringLiteral("ID=")));
    return starts;
}

} // namespace

class TestDirectoryPluginX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void entriesNamedLikeWindowsProgramsAreThemselves();
    void folderSwappedAfterListingRunsNothing_data();
    void folderSwappedAfterListingRunsNothing();

private:
    QString logOf(const QString &application) const { return m_logs + QLatin1Char('/') + application + QStringLiteral(".log"); }
    // Shows the window and types "cd" and the folder into the emptied command line; true once
    // the folder is listed with a row of that title.
    bool list(const QString &folder, const QString &title);
    // Moves the selection to the row of that title with the arrow keys and presses Enter.
    bool choose(const QString &title);
    // The image of the icon that the row of that title shows.
    QImage rowIcon(const QString &title) const;

    std::unique_ptr<WindowFixture> m_fixture;
    QString m_logs;
    QString m_tree;
    QString m_payload; // a program that leaves a marker file when it runs
};

void TestDirectoryPluginX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    m_logs = QDir::tempPath() + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(m_logs));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qunsetenv("XDG_CURRENT_DESKTOP");
    for (const auto &[id, keys, colour] : {std::tuple{"calculator", "Categories=Utility;Calculator;\n", Qt::green},
                                           std::tuple{"files", "MimeType=inode/directory;\nCategories=System;FileManager;\n", Qt::yellow}}) {
        const QString name = QLatin1String(id);
        const QString icon = data + QStringLiteral("/icons/") + name + QStringLiteral(".png");
        QVERIFY(writeIcon(icon, colour));
        writeDesktopEntry(data, name,
                          "Name=" + name.toUtf8() + '\n' + keys + "Icon=" + QFile::encodeName(icon) + '\n'
                              + quotedExec(QStringLiteral(OPEN_PROBE), logOf(name), "%F"));
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ninode/directory=files.desktop\n"));

    // Entries named like the program files of the built-in entries, a backslash being an
    // ordinary character in a file name here, beside plain ones of the same kinds.
    m_tree = QDir::tempPath() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/build\\calc.exe")));
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/plain")));
    QVERIFY(writeFile(m_tree + QStringLiteral("/notes\\notepad.exe"), QByteArray()));
    QVERIFY(writeFile(m_tree + QStringLiteral("/plain.exe"), QByteArray()));
    QVERIFY(QFile::link(m_tree + QStringLiteral("/plain"), m_tree + QStringLiteral("/link\\mspaint.exe")));

    m_payload = QDir::tempPath() + QStringLiteral("/payload/run.sh");
    QVERIFY(writeFile(m_payload, "#!/bin/sh\ntouch \"$0.ran\"\n"));
    QVERIFY(QFile::setPermissions(m_payload, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(m_payload + QStringLiteral(".desktop"),
                      "[Desktop Entry]\nType=Application\nName=Run\nExec=" + QFile::encodeName(m_payload) + '\n'));

    m_fixture = std::make_unique<WindowFixture>();
    m_fixture->plugins.registerPlugin(new DirectoryPlugin(&m_fixture->plugins));
    Shell::setOpenHandler({}); // the real shell layer
}

void TestDirectoryPluginX11::init()
{
    QFile::remove(m_payload + QStringLiteral(".ran"));
    for (const QString &log : QDir(m_logs).entryList(QDir::Files))
        QFile::remove(m_logs + QLatin1Char('/') + log);
}

void TestDirectoryPluginX11::cleanupTestCase()
{
    m_fixture.reset();
}

bool TestDirectoryPluginX11::list(const QString &folder, const QString &title)
{
    const auto listed = [&] {
        const QListWidgetItem *first = m_fixture->list->item(0);
        return first && first->data(Qt::UserRole).toMap().value(QStringLiteral("subtitle")) == folder;
    };
    // The rows of this listing, not those left from an earlier one of the same folder.
    m_fixture->commandLine->setCommandLine(QString());
    if (!QTest::qWaitFor([&] { return !listed(); }, kHangGuardMs))
        return false;
    if (!m_fixture->showActive() || !waitForKeyboardFocus(m_fixture->window->winId())
        || !typeText(QStringLiteral("cd ") + folder))
        return false;
    return QTest::qWaitFor([&] { return listed() && m_fixture->rowTitles().contains(title); }, kHangGuardMs);
}

bool TestDirectoryPluginX11::choose(const QString &title)
{
    const int row = int(m_fixture->rowTitles().indexOf(title));
    if (row < 0)
        return false;
    for (int i = m_fixture->list->currentRow(); i < row; ++i) {
        if (!pressKey(QStringLiteral("Down")))
            return false;
    }
    return QTest::qWaitFor([&] { return m_fixture->list->currentRow() == row; },
                           kHangGuardMs) && pressKey(QStringLiteral("Return"))
        && QTest::qWaitFor([&] { return !m_fixture->window->isVisible(); }, kHangGuardMs);
}

QImage TestDirectoryPluginX11::rowIcon(const QString &title) const
{
    const QListWidgetItem *item = m_fixture->list->item(int(m_fixture->rowTitles().indexOf(title)));
    return item ? QImage(item->data(Qt::UserRole).toMap().value(QStringLiteral("icon")).toString()) : QImage();
}

void TestDirectoryPluginX11::entriesNamedLikeWindowsProgramsAreThemselves()
{
    QVERIFY(list(m_tree, QStringLiteral("plain.exe")));

    // Each shows the icon of its kind, not that of the calculator or of a program not installed;
    // the icons are made once the rows are shown.
    for (const char *title : {"plain", "plain.exe", "build\\calc.exe", "link\\mspaint.exe", "notes\\notepad.exe"})
        QTRY_VERIFY2_WITH_TIMEOUT(!rowIcon(QLatin1String(title)).isNull(), title, kHangGuardMs);
    const QImage folderIcon = rowIcon(QStringLiteral("plain"));
    const QImage fileIcon = rowIcon(QStringLiteral("plain.exe"));
    QCOMPARE(rowIcon(QStringLiteral("build\\calc.exe")), folderIcon);
    QCOMPARE(rowIcon(QStringLiteral("link\\mspaint.exe")), folderIcon);
    QCOMPARE(rowIcon(QStringLiteral("notes\\notepad.exe")), fileIcon);

    // The folder opens in the file manager; the calculator does not start.
    QVERIFY(choose(QStringLiteral("build\\calc.exe")));
    QTRY_COMPARE_WITH_TIMEOUT(startsLogged(logOf(QStringLiteral("files"))),
                              QStringList{m_tree + QStringLiteral("/build\\calc.exe\t")}, kHangGuardMs);
    QCOMPARE(QDir(m_logs).entryList(QDir::Files), QStringList{QStringLiteral("files.log")});
}

void TestDirectoryPluginX11::folderSwappedAfterListingRunsNothing_data()
{
    QTest::addColumn<QString>("listed"); // below the folder of the test
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("swappedFor");
    QTest::newRow("sub-folder row, now a link to a program") << "" << "evil" << m_payload;
    QTest::newRow("the listed folder's own row, now a link to a desktop entry")
        << "/evil" << "Open evil" << m_payload + QStringLiteral(".desktop");
}

void TestDirectoryPluginX11::folderSwappedAfterListingRunsNothing()
{
    QFETCH(QString, listed);
    QFETCH(QString, row);
    QFETCH(QString, swappedFor);
    // "evil" is a link to a real folder while it is listed.
    const QString folder = QDir::tempPath() + QStringLiteral("/swap");
    const QString evil = folder + QStringLiteral("/evil");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/real")));
    QFile::remove(evil);
    QVERIFY(QFile::link(folder + QStringLiteral("/real"), evil));
    QVERIFY(list(folder + listed, row));

    QFile::remove(evil); // as "ln -sfn" does
    QVERIFY(QFile::link(swappedFor, evil));
    {
        MessageLog log;
        QVERIFY(choose(row));
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().contains(QStringLiteral("W Not opened: \"%1\" is no folder").arg(evil)),
                                 kHangGuardMs);
    }

    // A real folder still opens in the file manager; by then the payload would have run.
    QVERIFY(list(folder, QStringLiteral("real")));
    QVERIFY(choose(QStringLiteral("real")));
    QTRY_COMPARE_WITH_TIMEOUT(startsLogged(logOf(QStringLiteral("files"))), QStringList{folder + QStringLiteral("/real\t")},
                              kHangGuardMs);
    QVERIFY(!QFileInfo::exists(m_payload + QStringLiteral(".ran")));
    QCOMPARE(QDir(m_logs).entryList(QDir::Files), QStringList{QStringLiteral("files.log")});
}

QTEST_MAIN(TestDirectoryPluginX11)
#include "test_directoryplugin_x11.moc"
