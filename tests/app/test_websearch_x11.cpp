// The real program's web-search row, chosen with keys typed through xdotool, on a desktop with
// and without a web browser. Fixture data folders stand in for the installed applications, and
// a fixture xdg-open (the desktop's opener, which Qt hands web addresses to) logs what it gets.
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

#include <QDate>
#include <QProcessEnvironment>

using namespace shellfixture;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWebSearchX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutBrowserTheLogSaysSo_data();
    void withoutBrowserTheLogSaysSo();

private:
    QString m_bin;
    QString m_opened; // the fixture xdg-open's log
};

void TestWebSearchX11::initTestCase()
{
    m_bin = QDir::tempPath() + QStringLiteral("/bin");
    m_opened = QDir::tempPath() + QStringLiteral("/xdg-open.log");
    const QString opener = m_bin + QStringLiteral("/xdg-open");
    QVERIFY(writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(m_opened) + "'\n"));
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString browser = QDir::tempPath() + QStringLiteral("/with-browser");
    writeDesktopEntry(browser, QStringLiteral("browser"),
                      "Name=Browser\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\nExec=/bin/true %u\n");
    // The index of types that installing a package makes (update-desktop-database).
    QVERIFY(writeFile(browser + QStringLiteral("/applications/mimeinfo.cache"),
                      "[MIME Cache]\ntext/html=browser.desktop;\nx-scheme-handler/http=browser.desktop;\n"
                      "x-scheme-handler/https=browser.desktop;\n"));
    const QString others = QDir::tempPath() + QStringLiteral("/without-browser");
    writeDesktopEntry(others, QStringLiteral("editor"), "Name=Editor\nMimeType=text/plain;\nExec=/bin/true %F\n");
}

void TestWebSearchX11::withoutBrowserTheLogSaysSo_data()
{
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<bool>("warned");
    QTest::newRow("no browser") << "without-browser" << true;
    QTest::newRow("a browser") << "with-browser" << false;
}

void TestWebSearchX11::withoutBrowserTheLogSaysSo()
{
    QFETCH(QString, dataFolder);
    QFETCH(bool, warned);
    const QString logFile = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/Kavrik_")
                            + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QFile::remove(logFile);
    QFile::remove(m_opened);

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

    // A line that matches no application leaves the web-search row alone; Enter chooses it.
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QVERIFY(typeText(QStringLiteral("zqxj")));
    QVERIFY(pressKey(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(contentOf(m_opened).startsWith("https://www.bing.com/search?q=zqxj"), 10000);
    // The warning is written before the address is handed on, and every log line at once.
    QCOMPARE(contentOf(logFile).contains("No application on this desktop opens web addresses"), warned);

    kavrik.terminate();
    QVERIFY(kavrik.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestWebSearchX11)
#include "test_websearch_x11.moc"
