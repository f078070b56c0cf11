// What the real program hands to the desktop's applications, on fixture desktops: a line is
// typed and Enter pressed through xdotool, as a user does. Fixture data folders stand in for
// the installed applications, and a fixture xdg-open (the desktop's opener, which Qt hands web
// addresses to) logs what it gets, as the probe logs each start of a fixture application.
#include "filecontent.h"
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

#include <QDate>
#include <QProcessEnvironment>

using namespace shellfixture;

class TestDesktopApplicationsX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void enterOpens_data();
    void enterOpens();

private:
    QString m_bin;
};

void TestDesktopApplicationsX11::initTestCase()
{
    const QString tmp = QDir::tempPath();
    m_bin = tmp + QStringLiteral("/bin");
    const QString opener = m_bin + QStringLiteral("/xdg-open");
    QVERIFY(writeFile(opener,
                      "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(tmp) + "/xdg-open.log'\n"));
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
    const QString dailyLog = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/Kavrik_")
                             + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    const QString started = QDir::tempPath() + QLatin1Char('/') + log;
    QFile::remove(dailyLog);
    QFile::remove(started);

    // Nothing of this machine's: its applications, programs and browser settings stay out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QDir::tempPath() + QLatin1Char('/') + dataFolder);
    environment.insert(QStringLiteral("PATH"), m_bin);
    for (const char *variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        environment.remove(QLatin1String(variable));
    QProcess kavrik;
    kavrik.setProcessEnvironment(environment);
    kavrik.setStandardOutputFile(QProcess::nullDevice());
    kavrik.setStandardErrorFile(QProcess::nullDevice());
    kavrik.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(kavrik.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), 10000);

    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QVERIFY(typeText(line));
    QVERIFY(pressKey(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(started).startsWith(logged), 10000);
    // A warning is written before the address is handed on, and every log line at once.
    QCOMPARE(contentOf(dailyLog).contains("No application on this desktop opens web addresses"), noBrowserWarning);

    kavrik.terminate();
    QVERIFY(kavrik.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestDesktopApplicationsX11)
#include "test_desktopapplications_x11.moc"
