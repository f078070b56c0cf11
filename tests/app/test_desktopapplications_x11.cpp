// What the real program hands to the desktop's applications, on fixture desktops: a line is
// typed and Enter pressed through xdotool, as a user does. Fixture data folders stand in for
// the installed applications, and a fixture xdg-open (the desktop's opener, which Qt hands web
// addresses to) logs what it gets, as the probe logs each start of a fixture application. Each
// run is a user of its own, whose first start it is unless the test starts the program again.
#include "filecontent.h"
#include "programrun.h"
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

using namespace shellfixture;

class TestDesktopApplicationsX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void enterOpens_data();
    void enterOpens();
    void builtinEntryFollowsItsCounterpart();

private:
    // Nothing of this machine's: its applications, programs and browser settings stay out.
    void useDesktop(ProgramRun &run, const QString &dataFolder) const;
    // Types the line into the shown window and presses Enter.
    static bool enter(const QString &line);

    QString m_bin;
    QString m_opened; // the fixture xdg-open's log
};

void TestDesktopApplicationsX11::initTestCase()
{
    const QString tmp = QDir::tempPath();
    m_bin = tmp + QStringLiteral("/bin");
    m_opened = tmp + QStringLiteral("/xdg-open.log");
    const QString opener = m_bin + QStringLiteral("/xdg-open");
    QVERIFY(writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(m_opened) + "'\n"));
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString browser = tmp + QStringLiteral("/with-browser");
    writeDesktopEntry(browser, QStringLiteral("browser"),
                      "Name=Browser\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\nExec=/bin/true %u\n");
    // The index of types that installing a package makes (update-desktop-database).
    QVERIFY(writeFile(browser + QStringLiteral("/applications/mimeinfo.cache"),
                      "[MIME Cache]\ntext/html=browser.desktop;\nx-scheme-handler/http=browser.desktop;\n"
                      "x-scheme-handler/https=browser.desktop;\n"));
    // No browser; a calculator that files itself under "Utility" alone, as galculator does.
    writeDesktopEntry(tmp + QStringLiteral("/without-browser"), QStringLiteral("galculator"),
                      "Name=Scientific Calc\nCategories=Utility;\n"
                          + quotedExec(QStringLiteral(OPEN_PROBE), tmp + QStringLiteral("/galculator.log"), "%F"));
}

void TestDesktopApplicationsX11::useDesktop(ProgramRun &run, const QString &dataFolder) const
{
    QProcessEnvironment &environment = run.environment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataFolder);
    environment.insert(QStringLiteral("PATH"), m_bin);
    for (const char *variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        environment.remove(QLatin1String(variable));
}

bool TestDesktopApplicationsX11::enter(const QString &line)
{
    return waitForKeyboardFocus(shownLauncherId().toULongLong()) && typeText(line) && pressKey(QStringLiteral("Return"));
}

void TestDesktopApplicationsX11::enterOpens_data()
{
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("log");           // what was started logs here
    QTest::addColumn<QByteArray>("logged");     // its first line starts so
    QTest::addColumn<bool>("noBrowserWarning"); // the daily log says no browser is installed
    // A line that matches no application leaves the web-search row alone.
    const QByteArray search = "https://www.bing.com/search?q=zqxj";
    QTest::newRow("web search without a browser") << "without-browser" << "zqxj" << "xdg-open.log" << search << true;
    QTest::newRow("web search with a browser") << "with-browser" << "zqxj" << "xdg-open.log" << search << false;
    // The built-in entry comes first.
    QTest::newRow("Calculator") << "without-browser" << "Calculator" << "galculator.log" << QByteArray("ID=") << false;
}

void TestDesktopApplicationsX11::enterOpens()
{
    QFETCH(QString, dataFolder);
    QFETCH(QString, line);
    QFETCH(QString, log);
    QFETCH(QByteArray, logged);
    QFETCH(bool, noBrowserWarning);
    const QString started = QDir::tempPath() + QLatin1Char('/') + log;
    QFile::remove(started);

    ProgramRun run;
    useDesktop(run, QDir::tempPath() + QLatin1Char('/') + dataFolder);
    QVERIFY(run.start());
    // A first start knows which built-in entries the desktop has once it has read the
    // installed applications: then it pins the calculator, where there is one.
    if (line == QLatin1String("Calculator"))
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(run.dataFile(QStringLiteral("pins.json"))).contains("\"calc\""), 10000);

    QVERIFY(enter(line));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(started).startsWith(logged), 10000);
    // A warning is written before the address is handed on, and every log line at once.
    QCOMPARE(run.log().contains("No application on this desktop opens web addresses"), noBrowserWarning);
}

void TestDesktopApplicationsX11::builtinEntryFollowsItsCounterpart()
{
    // A desktop without an image editor and without a calculator, and then with both: the
    // built-in entry "Paint" is offered only where something stands in for it, and a first
    // run pins the calculator only where there is one.
    const QString desktop = QDir::tempPath() + QStringLiteral("/installing");
    const QString painted = QDir::tempPath() + QStringLiteral("/drawing.log");
    const QByteArray webSearch = "https://www.bing.com/search?q=Paint";
    ProgramRun run;
    useDesktop(run, desktop);
    writeDesktopEntry(desktop, QStringLiteral("viewer"),
                      "Name=Picture Viewer\nCategories=Graphics;RasterGraphics;Viewer;\nExec=/bin/true\n");
    const QString pins = run.dataFile(QStringLiteral("pins.json"));
    const QString counterparts = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/counterparts.json");

    // The first start, before and after it has read the installed applications, and the
    // next start, which knows them from the first.
    for (int start = 0; start < 2; ++start) {
        QFile::remove(m_opened);
        QVERIFY(run.start());
        QVERIFY(enter(QStringLiteral("Paint")));
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(m_opened).startsWith(webSearch), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(counterparts), 10000);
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
                              10000);
    QVERIFY(enter(QStringLiteral("Paint")));
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(painted).left(3), QByteArray("ID="), 10000);
}

QTEST_GUILESS_MAIN(TestDesktopApplicationsX11)
#include "test_desktopapplications_x11.moc"
