// The desktop's installed applications as the real program lists and starts them, on fixture
// folders of desktop entries: what a start lists follows what GIO would list, and no layout of
// those folders can hold the window. Lines are typed and Enter pressed through xdotool, as a user
// does; each listed application starts a probe that logs its argument. No desktop here has a web
// browser, so a line that no application takes leaves a warning that names its web search.
#include "filecontent.h"
#include "hangguard.h"
#include "programrun.h"
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

#include <QDateTime>
#include <QDirIterator>

#include <cstdio>

using namespace shellfixture;

class TestInstalledApplicationsX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listedAsTheDesktopListsThem_data();
    void listedAsTheDesktopListsThem();
    void foldersNeverHoldTheWindow_data();
    void foldersNeverHoldTheWindow();
};

namespace {

// The mirror's links, relative to it, sorted.
QStringList mirrored(ProgramRun &run)
{
    const QString mirror = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/Start Menu/Programs");
    QStringList links;
    for (QDirIterator it(mirror, {QStringLiteral("*.lnk")}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();)
        links.append(it.next().mid(mirror.size() + 1));
    links.sort();
    return links;
}

// Whether the first start has brought the mirror up to date.
bool mirrorMade(ProgramRun &run)
{
    return QFileInfo::exists(run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/Start Menu/Programs/.applications-stamp"));
}

// A desktop entry that starts the probe with the argument.
QByteArray probeExec(const QByteArray &argument)
{
    return "Exec=\"" + QByteArray(START_PROBE) + "\" " + argument + '\n';
}

bool enter(const QString &line)
{
    if (!waitForKeyboardFocus(shownLauncherId().toULongLong()) || !typeText(line))
        return false;
    QTest::qWait(300); // the search follows typing after a pause
    return pressKey(QStringLiteral("Return"));
}

// The folder the program is started from, with its own folder of desktop entries, which an
// empty element of XDG_DATA_DIRS makes GLib read.
QString workingFolder(ProgramRun &run)
{
    return run.folder("HOME") + QStringLiteral("/work");
}

void readWorkingFolderToo(ProgramRun &run)
{
    QDir().mkpath(workingFolder(run));
    run.program().setWorkingDirectory(workingFolder(run));
    run.environment().insert(QStringLiteral("XDG_DATA_DIRS"), QLatin1Char(':') + run.folder("XDG_DATA_DIRS"));
}

} // namespace

void TestInstalledApplicationsX11::listedAsTheDesktopListsThem_data()
{
    QTest::addColumn<QString>("layout");
    // The mirror's link once a start after the change took it in ("-": none); empty: no change.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("line");    // typed at the last start
    QTest::addColumn<QByteArray>("started"); // what the probe logs; empty: nothing is listed
    // Changes between two starts that no file in the folders of entries shows.
    QTest::newRow("the user's languages") << "languages" << "Other/Post.lnk" << "Post" << QByteArray("mail");
    QTest::newRow("entry edited behind its link") << "edited behind link" << "Other/Letters.lnk" << "Letters"
                                                  << QByteArray("mail");
    QTest::newRow("program of TryExec removed") << "program removed" << "-" << "Mail" << QByteArray();
    // Layouts that GIO reads as the user's folders say.
    QTest::newRow("masked through a second name of a folder") << "second name" << "" << "Mail" << QByteArray();
    QTest::newRow("file name not UTF-8") << "name not UTF-8" << "" << "Caf" << QByteArray("cafe");
    QTest::newRow("empty element in XDG_DATA_DIRS") << "empty data folder" << "" << "Here" << QByteArray("here");
}

void TestInstalledApplicationsX11::listedAsTheDesktopListsThem()
{
    QFETCH(QString, layout);
    QFETCH(QString, changed);
    QFETCH(QString, line);
    QFETCH(QByteArray, started);
    ProgramRun run;
    const QString startedLog = run.folder("HOME") + QStringLiteral("/started.log");
    const QString system = run.folder("XDG_DATA_DIRS");
    const QString programs = run.folder("HOME") + QStringLiteral("/bin");
    const QString mailer = programs + QStringLiteral("/kavrik-mailer");
    QProcessEnvironment &environment = run.environment();
    environment.insert(QStringLiteral("CLEAN_START_LOG"), startedLog);
    environment.insert(QStringLiteral("PATH"), programs + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "XDG_CURRENT_DESKTOP", "BROWSER"})
        environment.remove(QLatin1String(variable));
    put(mailer, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(mailer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray mail = "Name=Mail\nName[de]=Post\nTryExec=kavrik-mailer\n" + probeExec("mail");
    // The entry itself lies elsewhere, as the exported entries of application bundles do.
    const QString elsewhere = writeDesktopEntry(run.folder("HOME") + QStringLiteral("/bundle"), QStringLiteral("mail"), mail);
    QVERIFY(QDir().mkpath(system + QStringLiteral("/applications")));

    if (layout == QLatin1String("second name")) {
        const QString user = run.folder("XDG_DATA_HOME");
        writeDesktopEntry(user, QStringLiteral("kde4/mail"), "Name=Mail\nHidden=true\n" + probeExec("hidden"));
        QVERIFY(QFile::link(QStringLiteral("kde4"), user + QStringLiteral("/applications/aaa")));
        writeDesktopEntry(system, QStringLiteral("kde4/mail"), mail);
    } else if (layout == QLatin1String("name not UTF-8")) {
        const QString entry = writeDesktopEntry(system, QStringLiteral("cafe"), "Name=Caf\xc3\xa9\n" + probeExec("cafe"));
        QCOMPARE(std::rename(QFile::encodeName(entry).constData(),
                             (QFile::encodeName(system) + "/applications/caf\xe9.desktop").constData()),
                 0);
    } else if (layout == QLatin1String("empty data folder")) {
        readWorkingFolderToo(run);
        writeDesktopEntry(workingFolder(run), QStringLiteral("here"), "Name=Here\n" + probeExec("here"));
    } else {
        QVERIFY(QFile::link(elsewhere, system + QStringLiteral("/applications/mail.desktop")));
    }

    // The first start brings the mirror up to date.
    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(mirrorMade(run), kHangGuardMs);
    run.stop();

    // What changes before the next start; that start takes it in.
    if (layout == QLatin1String("languages")) {
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    } else if (layout == QLatin1String("edited behind link")) {
        put(elsewhere, "[Desktop Entry]\nType=Application\nName=Letters\nTryExec=kavrik-mailer\n" + probeExec("mail"));
        QFile file(elsewhere);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    } else if (layout == QLatin1String("program removed")) {
        QVERIFY(QFile::remove(mailer));
    }
    if (!changed.isEmpty()) {
        QVERIFY(run.start());
        const QStringList expected = changed == QLatin1String("-") ? QStringList() : QStringList{changed};
        QTRY_COMPARE_WITH_TIMEOUT(mirrored(run), expected, kHangGuardMs);
        run.stop();
    }

    // The next start lists what the desktop lists from the start.
    QVERIFY(run.start());
    QVERIFY(enter(line));
    if (started.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(run.log().contains("such as https://www.bing.com/search?q=" + line.toUtf8()),
                                 kHangGuardMs);
        QVERIFY(!QFileInfo::exists(startedLog));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(startedLog).startsWith(started + '\t'), kHangGuardMs);
    }
}

void TestInstalledApplicationsX11::foldersNeverHoldTheWindow_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("line"); // Enter on its first row asks GIO for an application
    QTest::addColumn<QString>("link"); // the link the log names, relative to the home folder
    // 21 folders of two links each to the next: GIO would walk 2^21 folders, for most of a minute.
    QTest::newRow("fan of links, web search") << "fan" << "zqxj" << "fan/L19/b";
    // Two loops in the working folder's "applications", which GLib reads for an empty element of
    // XDG_DATA_DIRS: GIO would read for good.
    QTest::newRow("loops in the working folder, an application") << "working folder loops" << "Plain"
                                                                 << "work/applications/sub/up";
}

void TestInstalledApplicationsX11::foldersNeverHoldTheWindow()
{
    QFETCH(QString, layout);
    QFETCH(QString, line);
    QFETCH(QString, link);
    ProgramRun run;
    const QString home = run.folder("HOME");
    run.environment().insert(QStringLiteral("CLEAN_START_LOG"), home + QStringLiteral("/started.log"));
    writeDesktopEntry(run.folder("XDG_DATA_DIRS"), QStringLiteral("plain"), "Name=Plain\n" + probeExec("plain"));
    if (layout == QLatin1String("fan")) {
        const QString applications = run.folder("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications));
        QVERIFY(QFile::link(linkFan(home + QStringLiteral("/fan"), 20), applications + QStringLiteral("/sub")));
    } else {
        readWorkingFolderToo(run);
        const QString applications = workingFolder(run) + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(applications + QStringLiteral("/sub2")));
        QVERIFY(QFile::link(QStringLiteral(".."), applications + QStringLiteral("/sub/up")));
        QVERIFY(QFile::link(QStringLiteral(".."), applications + QStringLiteral("/sub2/up2")));
    }
    QVERIFY(run.start());
    QTRY_COMPARE_WITH_TIMEOUT(mirrored(run), QStringList{QStringLiteral("Other/Plain.lnk")}, kHangGuardMs);

    // Enter hides the window; the hotkey shows it again at once, and the log names the link.
    QVERIFY(enter(line));
    QTRY_VERIFY_WITH_TIMEOUT(shownLauncherId().isEmpty(), kHangGuardMs);
    QVERIFY(pressKey(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QVERIFY(run.log().contains("The link " + QFile::encodeName(home) + '/' + link.toUtf8() + ' '));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/started.log")));

    QVERIFY(run.quitsInOrder());
}

QTEST_GUILESS_MAIN(TestInstalledApplicationsX11)
#include "test_installedapplications_x11.moc"
