// What the real program hands to the desktop's applications, on fixture desktops: a line is
// typed and Enter pressed through xdotool, as a user does. Fixture data folders stand in for
// the installed applications, each started application a probe that logs what it gets. No
// desktop here has xdg-open: PATH holds nothing but a folder of the test's own. Each run is a
// user of its own, whose first start it is unless the test starts the program again.
#include "filecontent.h"
#include "hangguard.h"
#include "programrun.h"
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace shellfixture;

class TestDesktopApplicationsX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void enterOpens_data();
    void enterOpens();
    void builtinEntryFollowsItsCounterpart();
    void builtinEntryOnlyWithItsCounterpart_data();
    void builtinEntryOnlyWithItsCounterpart();
    void fileOfCdOpensWithDefaultApplication_data();
    void fileOfCdOpensWithDefaultApplication();
    void startedProgramsStartClean_data();
    void startedProgramsStartClean();
    void namesakesAreEachListed_data();
    void namesakesAreEachListed();
    void shortcutToAFolderOpensItInTheFileManager();
    void browserShowsTheWebBrowsersIcon();

private:
    // Nothing of this machine's: its applications, programs and browser settings stay out.
    void useDesktop(ProgramRun &run, const QString &dataFolder) const;
    // Types the line into the shown window and presses Enter.
    static bool enter(const QString &line);
    // The start probe's line for a program given the argument that began clean in the folder,
    // started by the run.
    static QString cleanStart(ProgramRun &run, const QString &argument, const QString &folder);
    // Starts the program once to let it read the installed applications, and again, so that
    // they are there from the window on.
    void startKnowingTheDesktop(ProgramRun &run, const QString &dataFolder) const;

    QString m_bin;
    QString m_started; // the start probe's log
};

namespace {

// A web browser, the default handler of web addresses, that logs the addresses it gets.
void writeBrowser(const QString &dataFolder, const QString &log)
{
    writeDesktopEntry(dataFolder, QStringLiteral("browser"),
                      "Name=Browser\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), log, "%u"));
    // The index of types that installing a package makes (update-desktop-database).
    writeFile(dataFolder + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/html=browser.desktop;\nx-scheme-handler/http=browser.desktop;\n"
              "x-scheme-handler/https=browser.desktop;\n");
}

} // namespace

void TestDesktopApplicationsX11::initTestCase()
{
    const QString tmp = QDir::tempPath();
    m_bin = tmp + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(m_bin));
    m_started = tmp + QStringLiteral("/started.log");

    writeBrowser(tmp + QStringLiteral("/with-browser"), tmp + QStringLiteral("/browser.log"));
    // No browser; a calculator that files itself under "Utility" alone, as galculator does.
    writeDesktopEntry(tmp + QStringLiteral("/without-browser"), QStringLiteral("galculator"),
                      "Name=Scientific Calc\nCategories=Utility;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/galculator.log"), "%F"));

    // An editor's own preferences dialog, filed as a settings dialog of the desktop, as
    // mousepad's is; two settings centres, of which LXQt's is the one of the desktop used here.
    const QString settings = tmp + QStringLiteral("/settings");
    const QByteArray preferences = "Name=Editor Preferences\nCategories=Settings;DesktopSettings;X-XFCE-SettingsDialog;\n";
    writeDesktopEntry(settings, QStringLiteral("editor-settings"),
                      preferences + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/preferences.log"), ""));
    writeDesktopEntry(settings, QStringLiteral("xfce-settings-manager"),
                      "Name=Settings Manager\nCategories=Settings;DesktopSettings;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/xfce.log"), ""));
    writeDesktopEntry(settings, QStringLiteral("lxqt-config"),
                      "Name=LXQt Configuration Center\nCategories=Settings;DesktopSettings;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/lxqt.log"), ""));
    writeDesktopEntry(tmp + QStringLiteral("/preferences-only"), QStringLiteral("editor-settings"),
                      preferences + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/preferences.log"), ""));

    // A text editor that takes plain text, and the system's database of file types, by which
    // the desktop tells a file's type.
    const QString editor = tmp + QStringLiteral("/with-editor");
    writeDesktopEntry(editor, QStringLiteral("editor"),
                      "Name=Notes Editor\nMimeType=text/plain;\nExec=\"" + QByteArray(START_PROBE) + "\" %f\n");
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), editor + QStringLiteral("/mime")));
}

void TestDesktopApplicationsX11::useDesktop(ProgramRun &run, const QString &dataFolder) const
{
    QProcessEnvironment &environment = run.environment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataFolder);
    environment.insert(QStringLiteral("PATH"), m_bin);
    environment.insert(QStringLiteral("CLEAN_START_LOG"), m_started);
    for (const char *variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        environment.remove(QLatin1String(variable));
}

bool TestDesktopApplicationsX11::enter(const QString &line)
{
    return waitForKeyboardFocus(shownLauncherId().toULongLong()) && typeText(line) && pressKey(QStringLiteral("Return"));
}

QString TestDesktopApplicationsX11::cleanStart(ProgramRun &run, const QString &argument, const QString &folder)
{
    // Only the standard descriptors, no signal ignored or blocked, a session of its own, the
    // platform as the run was given it (or not), and PWD naming the folder.
    const QString platform = QStringLiteral("QT_QPA_PLATFORM");
    const QProcessEnvironment &given = run.environment();
    return argument + QStringLiteral("\tfds=0,1,2\tcwd=") + folder
           + QStringLiteral("\tSigBlk=0000000000000000\tSigIgn=0000000000000000\tsession=own\t")
           + (given.contains(platform) ? platform + QLatin1Char('=') + given.value(platform) : platform + QStringLiteral(" unset"))
           + QStringLiteral("\tPWD=") + folder;
}

void TestDesktopApplicationsX11::enterOpens_data()
{
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("log");       // what was started logs here; empty: nothing starts
    QTest::addColumn<QByteArray>("logged"); // its first line starts so
    QTest::addColumn<QByteArray>("warning"); // in the daily log
    // A line that matches no application leaves the web-search row alone.
    const QByteArray search = "https://www.bing.com/search?q=zqxj";
    QTest::newRow("web search without a browser")
        << "without-browser" << "zqxj" << QString() << QByteArray()
        << "No application on this desktop opens addresses of the scheme https such as " + search;
    QTest::newRow("web search with a browser") << "with-browser" << "zqxj" << "browser.log" << search + '\t'
                                               << QByteArray();
    // The built-in entry comes first.
    QTest::newRow("Calculator") << "without-browser" << "Calculator" << "galculator.log" << QByteArray("ID=")
                                << QByteArray();
}

void TestDesktopApplicationsX11::enterOpens()
{
    QFETCH(QString, dataFolder);
    QFETCH(QString, line);
    QFETCH(QString, log);
    QFETCH(QByteArray, logged);
    QFETCH(QByteArray, warning);
    const QString started = QDir::tempPath() + QLatin1Char('/') + log;
    if (!log.isEmpty())
        QFile::remove(started);

    ProgramRun run;
    useDesktop(run, QDir::tempPath() + QLatin1Char('/') + dataFolder);
    QVERIFY(run.start());
    // A first start knows which built-in entries the desktop has once it has read the
    // installed applications: then it pins the calculator, where there is one.
    if (line == QLatin1String("Calculator"))
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(run.dataFile(QStringLiteral("pins.json"))).contains("\"calc\""),
                                 kHangGuardMs);

    QVERIFY(enter(line));
    if (!log.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(started).startsWith(logged), kHangGuardMs);
    if (!warning.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(run.log().contains(warning), kHangGuardMs);
    else
        QVERIFY(!run.log().contains("No application on this desktop opens"));
}

void TestDesktopApplicationsX11::builtinEntryFollowsItsCounterpart()
{
    // A desktop without an image editor and without a calculator, and then with both: the
    // built-in entry "Paint" is offered only where something stands in for it, and a first
    // run pins the calculator only where there is one.
    const QString desktop = QDir::tempPath() + QStringLiteral("/installing");
    const QString painted = QDir::tempPath() + QStringLiteral("/drawing.log");
    const QString browsed = QDir::tempPath() + QStringLiteral("/installing-browser.log");
    const QByteArray webSearch = "https://www.bing.com/search?q=Paint";
    ProgramRun run;
    useDesktop(run, desktop);
    writeBrowser(desktop, browsed);
    writeDesktopEntry(desktop, QStringLiteral("viewer"),
                      "Name=Picture Viewer\nCategories=Graphics;RasterGraphics;Viewer;\nExec=/bin/true\n");
    const QString pins = run.dataFile(QStringLiteral("pins.json"));
    const QString counterparts = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/counterparts.json");

    // The first start, before and after it has read the installed applications, and the
    // next start, which knows them from the first.
    for (int start = 0; start < 2; ++start) {
        QFile::remove(browsed);
        QVERIFY(run.start());
        QVERIFY(enter(QStringLiteral("Paint")));
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(browsed).startsWith(webSearch), kHangGuardMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(counterparts), kHangGuardMs);
        run.stop();
        QVERIFY(!QFileInfo::exists(pins));
    }

    writeDesktopEntry(desktop, QStringLiteral("drawing"),
                      "Name=Drawing Board\nCategories=Graphics;2DGraphics;RasterGraphics;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), painted, "%F"));
    writeDesktopEntry(desktop, QStringLiteral("abacus"), "Name=Abacus\nCategories=Utility;Calculator;\nExec=/bin/true\n");
    QVERIFY(run.start());
    // Once the installed applications are read again, the first run goes on: the calculator is
    // pinned, and "Paint" starts the image editor.
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(pins), QByteArray(R"([{"iconPath":"","name":"Calculator","path":"calc"}])"),
                              kHangGuardMs);
    QVERIFY(enter(QStringLiteral("Paint")));
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(painted).left(3), QByteArray("ID="), kHangGuardMs);
}

void TestDesktopApplicationsX11::builtinEntryOnlyWithItsCounterpart_data()
{
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("currentDesktop"); // XDG_CURRENT_DESKTOP
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("log");          // the counterpart's log; empty: the entry is not offered
    QTest::addColumn<QByteArray>("logged");     // its first line starts so
    // The desktop's own settings centre first; an editor's preferences never count.
    QTest::newRow("Settings: the desktop's own settings centre") << "settings" << "LXQt" << "Settings" << "lxqt.log"
                                                                 << QByteArray("ID=");
    QTest::newRow("Settings: a settings centre of another desktop")
        << "settings" << "" << "Settings" << "xfce.log" << QByteArray("ID=");
    // The entry's description; the desktop's folder of settings applications is named so too.
    QTest::newRow("Settings: an application's preferences alone") << "preferences-only" << "" << "Windows"
                                                                  << QString() << QByteArray();
    QTest::newRow("Browser with a web browser") << "with-browser" << "" << "Browser" << "browser.log"
                                                << QByteArray("https://www.bing.com\t");
    QTest::newRow("Browser without a web browser") << "without-browser" << "" << "Browser" << QString() << QByteArray();
}

// On the next start, which knows the desktop's counterparts from the first: Enter on the
// entry's name starts its counterpart, or, where it has none, the entry is not offered and the
// web-search row takes the line.
void TestDesktopApplicationsX11::builtinEntryOnlyWithItsCounterpart()
{
    QFETCH(QString, dataFolder);
    QFETCH(QString, currentDesktop);
    QFETCH(QString, line);
    QFETCH(QString, log);
    QFETCH(QByteArray, logged);
    const QString tmp = QDir::tempPath() + QLatin1Char('/');
    for (const char *counterpart : {"lxqt.log", "xfce.log", "preferences.log", "browser.log"})
        QFile::remove(tmp + QLatin1String(counterpart));

    ProgramRun run;
    useDesktop(run, tmp + dataFolder);
    if (!currentDesktop.isEmpty())
        run.environment().insert(QStringLiteral("XDG_CURRENT_DESKTOP"), currentDesktop);
    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/counterparts.json")),
                             kHangGuardMs);
    run.stop();
    QVERIFY(run.start());
    QVERIFY(enter(line));
    if (log.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(run.log().contains("such as https://www.bing.com/search?q=" + line.toUtf8()),
                                 kHangGuardMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(tmp + log).startsWith(logged), kHangGuardMs);
    }
    QVERIFY(!QFileInfo::exists(tmp + QStringLiteral("preferences.log")));
}

void TestDesktopApplicationsX11::fileOfCdOpensWithDefaultApplication_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("type"); // the type nothing opens; empty: the editor opens it
    QTest::newRow("text") << "notes.txt" << QByteArray("some notes\n") << QByteArray();
    QTest::newRow("type without an application") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n", 8)
                                                 << QByteArray("image/png");
}

// A desktop without xdg-open whose default for plain text is a text editor: Enter on a file's
// row in the listing of "cd" opens it with the editor, given the file.
void TestDesktopApplicationsX11::fileOfCdOpensWithDefaultApplication()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, type);
    QFile::remove(m_started);
    ProgramRun run;
    useDesktop(run, QDir::tempPath() + QStringLiteral("/with-editor"));
    QVERIFY(writeFile(run.folder("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ntext/plain=editor.desktop\n"));
    const QString folder = run.folder("HOME") + QStringLiteral("/papers");
    const QString file = folder + QLatin1Char('/') + name;
    QVERIFY(writeFile(file, content));
    QVERIFY(run.start());

    // The listing's first row opens the folder itself; the file's row follows.
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QVERIFY(typeText(QStringLiteral("cd ") + folder));
    QTest::qWait(300);
    QVERIFY(pressKey(QStringLiteral("Down")));
    QVERIFY(pressKey(QStringLiteral("Return")));
    if (type.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(logLines(m_started), QStringList{cleanStart(run, file, run.folder("HOME"))},
                                  kHangGuardMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(run.log().contains("No application on this desktop opens " + QFile::encodeName(file)
                                                    + " of the type " + type),
                                 kHangGuardMs);
        QVERIFY(!QFileInfo::exists(m_started));
    }
}

void TestDesktopApplicationsX11::startedProgramsStartClean_data()
{
    QTest::addColumn<QString>("name");     // of the user's shortcut
    QTest::addColumn<QByteArray>("path");   // the desktop entry's Path=, if it is one
    QTest::addColumn<QString>("folder");    // where the program begins: empty for the home folder,
                                            // "project" for the launcher's own working folder
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM as the user set it; null: unset
    // The home folder: "gone" (a network share not mounted), "closed" (there, but its mode lets
    // no one in; the launcher then runs without root's power to enter any folder), else there.
    QTest::addColumn<QString>("homeFolder");
    // Unset, the launcher chooses X11 for itself alone; a platform the user chose is the
    // user's for every program.
    const QString chosen = QStringLiteral("wayland;xcb");
    QTest::newRow("program") << "AlphaProgram" << QByteArray() << QString() << QString() << QString();
    QTest::newRow("program, platform chosen") << "AlphaProgram" << QByteArray() << QString() << chosen << QString();
    QTest::newRow("desktop entry") << "BetaEntry" << QByteArray() << QString() << QString() << QString();
    QTest::newRow("desktop entry, platform chosen") << "BetaEntry" << QByteArray() << QString() << chosen << QString();
    QTest::newRow("desktop entry with a folder of its own")
        << "GammaEntry" << QByteArray("/usr") << "/usr" << QString() << QString();
    // The program begins where the launcher is, and PWD names that folder, not the home folder.
    QTest::newRow("program, home folder gone") << "AlphaProgram" << QByteArray() << "project" << QString() << "gone";
    QTest::newRow("desktop entry, home folder gone") << "BetaEntry" << QByteArray() << "project" << QString() << "gone";
    QTest::newRow("program, home folder closed") << "AlphaProgram" << QByteArray() << "project" << QString() << "closed";
    QTest::newRow("desktop entry, home folder closed")
        << "BetaEntry" << QByteArray() << "project" << QString() << "closed";
}

// The program is started from a terminal in some project folder, with a descriptor it
// inherited beside its own log and a signal left ignored (as nohup leaves one); a user shortcut
// to a program or to a desktop entry starts a probe that tells what it began with.
void TestDesktopApplicationsX11::startedProgramsStartClean()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, path);
    QFETCH(QString, folder);
    QFETCH(QString, platform);
    QFETCH(QString, homeFolder);
    QFile::remove(m_started);
    ProgramRun run;
    const QString home = run.folder("HOME");
    useDesktop(run, QDir::tempPath() + QStringLiteral("/without-browser"));
    if (platform.isNull())
        run.environment().remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        run.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const QString shortcut = run.dataFile(QStringLiteral("Start Menu/Programs/") + name + QStringLiteral(".lnk"));
    QVERIFY(QDir().mkpath(QFileInfo(shortcut).path()));
    if (name == QLatin1String("AlphaProgram")) {
        QVERIFY(QFile::link(QStringLiteral(START_PROBE), shortcut));
    } else {
        const QString entry = writeDesktopEntry(home + QStringLiteral("/entries"), name.toLower(),
                                                "Name=" + name.toUtf8() + "\nExec=\"" + QByteArray(START_PROBE)
                                                    + "\" entry\n" + (path.isEmpty() ? QByteArray() : "Path=" + path + '\n'));
        QVERIFY(QFile::link(entry, shortcut));
    }
    const QString project = home + QStringLiteral("/project");
    QVERIFY(QDir().mkpath(project));
    run.program().setWorkingDirectory(project);
    run.environment().insert(QStringLiteral("PWD"), project); // as the terminal's shell keeps it
    if (!homeFolder.isEmpty()) {
        const QString given = home + QLatin1Char('/') + homeFolder;
        if (homeFolder == QLatin1String("closed"))
            QVERIFY(QDir().mkpath(given) && QFile::setPermissions(given, QFileDevice::Permissions()));
        run.environment().insert(QStringLiteral("HOME"), given);
    }
    const int inherited = ::open("/dev/null", O_RDONLY); // handed on to the program's process
    QVERIFY(inherited >= 0);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction previous {};
    QCOMPARE(::sigaction(SIGUSR1, &ignored, &previous), 0);
    const bool started = run.start(homeFolder == QLatin1String("closed"));
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::close(inherited);
    QVERIFY(started);

    QVERIFY(enter(name));
    const QString argument = name == QLatin1String("AlphaProgram") ? QStringLiteral("-") : QStringLiteral("entry");
    const QString begunIn = folder.isEmpty() ? home : folder == QLatin1String("project") ? project : folder;
    QTRY_COMPARE_WITH_TIMEOUT(logLines(m_started), QStringList{cleanStart(run, argument, begunIn)}, kHangGuardMs);
}

void TestDesktopApplicationsX11::startKnowingTheDesktop(ProgramRun &run, const QString &dataFolder) const
{
    useDesktop(run, dataFolder);
    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/counterparts.json")),
                             kHangGuardMs);
    run.stop();
    QVERIFY(run.start());
}

void TestDesktopApplicationsX11::namesakesAreEachListed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("started"); // the application whose log the start reaches
    // Of two of one name, the second by desktop id carries its program's name, in the same
    // category as in another; the first keeps the name alone, here found by its category. (A
    // line of two words would be a command and its argument.)
    QTest::newRow("second in the same category") << "xfce4-taskmanager" << "xfce4-taskmanager";
    QTest::newRow("second in another category") << "evince" << "evince";
    QTest::newRow("first, in a category of its own") << "Office" << "atril";
}

// Two task managers and two document viewers, each pair of one name, as desktops of two
// families installed side by side have them.
void TestDesktopApplicationsX11::namesakesAreEachListed()
{
    QFETCH(QString, line);
    QFETCH(QString, started);
    const QString desktop = QDir::tempPath() + QStringLiteral("/namesakes");
    const QString log = QDir::tempPath() + QStringLiteral("/namesakes-") + started + QStringLiteral(".log");
    const struct
    {
        const char *id;
        const char *program;
        const char *keys;
    } namesakes[] = {
        {"lxtask", "lxtask", "Name=Task Manager\nCategories=System;Monitor;\n"},
        {"xfce4-taskmanager", "xfce4-taskmanager", "Name=Task Manager\nCategories=System;Monitor;\n"},
        {"atril", "atril", "Name=Document Viewer\nCategories=Office;Viewer;\n"},
        {"org.gnome.Evince", "evince", "Name=Document Viewer\nCategories=Graphics;Viewer;\n"},
    };
    for (const auto &namesake : namesakes) {
        const QString program = m_bin + QLatin1Char('/') + QLatin1String(namesake.program);
        QVERIFY(QFileInfo::exists(program) || QFile::link(QStringLiteral(OPEN_PROBE), program));
        const QString itsLog =
            QDir::tempPath() + QStringLiteral("/namesakes-") + QLatin1String(namesake.program) + QStringLiteral(".log");
        QFile::remove(itsLog);
        writeDesktopEntry(desktop, QLatin1String(namesake.id),
                          QByteArray(namesake.keys) + "Exec=" + namesake.program + " \"" + QFile::encodeName(itsLog)
                              + "\" %F\n");
    }

    ProgramRun run;
    startKnowingTheDesktop(run, desktop);
    QVERIFY(enter(line));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).startsWith("ID="), kHangGuardMs);
}

void TestDesktopApplicationsX11::shortcutToAFolderOpensItInTheFileManager()
{
    // A desktop whose file manager says only its category; the user's shortcut to a folder.
    const QString desktop = QDir::tempPath() + QStringLiteral("/file-manager");
    const QString log = QDir::tempPath() + QStringLiteral("/file-manager.log");
    QFile::remove(log);
    writeDesktopEntry(desktop, QStringLiteral("files"),
                      "Name=Files\nCategories=System;FileManager;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), log, "%U"));
    ProgramRun run;
    useDesktop(run, desktop);
    const QString folder = run.folder("HOME") + QStringLiteral("/Papers");
    QVERIFY(QDir().mkpath(folder));
    const QString shortcut = run.dataFile(QStringLiteral("Start Menu/Programs/Papers.lnk"));
    QVERIFY(QDir().mkpath(QFileInfo(shortcut).path()));
    QVERIFY(QFile::link(folder, shortcut));
    QVERIFY(run.start());

    QVERIFY(enter(QStringLiteral("Papers")));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).startsWith(QFile::encodeName(folder) + '\t'), kHangGuardMs);
}

namespace {

// The icons of one colour on show in the area of the screen, as the X server shows it: each a
// square with one top left corner.
int iconsOf(const QColor &colour, const QRect &area)
{
    QProcess shot;
    shot.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | /usr/bin/convert xwd:- png:-")});
    shot.waitForFinished(kHangGuardMs);
    const QImage screen = QImage::fromData(shot.readAllStandardOutput(), "PNG");
    const auto coloured = [&](int x, int y) { return screen.valid(x, y) && screen.pixelColor(x, y) == colour; };
    int corners = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            corners += coloured(x, y) && !coloured(x - 1, y) && !coloured(x, y - 1);
    }
    return corners;
}

} // namespace

void TestDesktopApplicationsX11::browserShowsTheWebBrowsersIcon()
{
    // A web browser that names its icon by a theme name with the file's suffix, as NetSurf's
    // entry does; the built-in Browser entry is pinned.
    const QString desktop = QDir::tempPath() + QStringLiteral("/netsurf");
    const QColor colour(255, 0, 255);
    QVERIFY(writeThemeIcon(desktop, QStringLiteral("netsurf"), colour));
    writeDesktopEntry(desktop, QStringLiteral("netsurf"),
                      "Name=NetSurf\nCategories=Network;WebBrowser;\nIcon=netsurf.png\n"
                      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nExec=/bin/true %u\n");
    writeFile(desktop + QStringLiteral("/applications/mimeinfo.cache"),
              "[MIME Cache]\nx-scheme-handler/http=netsurf.desktop;\nx-scheme-handler/https=netsurf.desktop;\n");
    ProgramRun run;
    put(run.dataFile(QStringLiteral("pins.json")), R"([{"iconPath":"","name":"Browser","path":"https://www.bing.com"}])");
    startKnowingTheDesktop(run, desktop);

    // While the line is empty: the pin, the entry's row and the browser's own row; then the
    // entry's row alone.
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QTRY_COMPARE_WITH_TIMEOUT(iconsOf(colour, launcherGeometry()), 3, kHangGuardMs);
    QVERIFY(typeText(QStringLiteral("Browser")));
    QTRY_COMPARE_WITH_TIMEOUT(iconsOf(colour, launcherGeometry()), 1, kHangGuardMs);
}

QTEST_GUILESS_MAIN(TestDesktopApplicationsX11)
#include "test_desktopapplications_x11.moc"
