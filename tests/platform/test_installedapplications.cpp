// The installed applications among folders of desktop entries that links lead round in loops or
// that hold what cannot be read as an entry, and everything that would ask GIO for an
// application there: GIO reads those folders itself, following every link, and two loops keep
// it reading for good, its memory growing.
#include "counterparts.h"
#include "icontheme.h"
#include "installedapplications.h"
#include "launching.h"
#include "messagelog.h"
#include "shellfixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace shellfixture;

namespace {

// Runs the call to its end, or ends the whole test after ten seconds: a call that is still
// busy then never returns, and its memory grows on until none is left.
void toItsEnd(const char *what, const std::function<void()> &call)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            std::fprintf(stderr, "FAIL!  : %s never ends\n", what);
            std::abort();
        }
    });
    call();
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
}

} // namespace

class TestInstalledApplications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachEntryReadOnce();
    void unreadableEntryLeftOut_data();
    void unreadableEntryLeftOut();
    void noApplicationAskedOfGio_data();
    void noApplicationAskedOfGio();

private:
    // The user's folder and the system's folder of desktop entries from now on.
    static void useDataFolders(const QString &user, const QString &system);
    void useLoopedFolders() const { useDataFolders(m_user, m_system); }

    QString m_user;
    QString m_system;
    QString m_own; // a desktop entry of the user's
};

void TestInstalledApplications::useDataFolders(const QString &user, const QString &system)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(user));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
}

void TestInstalledApplications::initTestCase()
{
    // The user's folder of desktop entries, with two links that lead back up, a sub-folder, a
    // link to a folder elsewhere, and entries that hide the system's of the same name.
    m_user = QDir::tempPath() + QStringLiteral("/user-data");
    m_system = QDir::tempPath() + QStringLiteral("/system-data");
    const QString elsewhere = QDir::tempPath() + QStringLiteral("/elsewhere");
    qputenv("PATH", QFile::encodeName(QDir::tempPath()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");

    m_own = writeDesktopEntry(m_user, QStringLiteral("own"), "Name=Own\nIcon=kavrik-own\nExec=/bin/true\n");
    writeDesktopEntry(m_user, QStringLiteral("masked"), "Name=Masked\nHidden=true\nExec=/bin/true\n");
    writeDesktopEntry(m_user, QStringLiteral("sub/two"), "Name=Two\nExec=/bin/true\n");
    writeDesktopEntry(elsewhere, QStringLiteral("three"), "Name=Three\nExec=/bin/true\n");
    const QString applications = m_user + QStringLiteral("/applications");
    QVERIFY(QFile::link(QStringLiteral("."), applications + QStringLiteral("/loopself")));
    QVERIFY(QFile::link(QStringLiteral(".."), applications + QStringLiteral("/sub/loop")));
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/applications"), applications + QStringLiteral("/linked")));

    writeDesktopEntry(m_system, QStringLiteral("own"), "Name=System's own\nExec=/bin/true\n");
    writeDesktopEntry(m_system, QStringLiteral("masked"), "Name=Masked\nExec=/bin/true\n");
    writeDesktopEntry(m_system, QStringLiteral("four"), "Name=Four\nExec=/bin/true\n");
}

void TestInstalledApplications::eachEntryReadOnce()
{
    // Every entry once, under the desktop id its path below its folder of entries gives; an
    // entry of the user's hides the system's of the same id, also where it is hidden itself.
    useLoopedFolders();
    QStringList found;
    toItsEnd("Reading the installed applications", [&] {
        InstalledApplications installed;
        for (const InstalledApplication &app : installed.applications())
            found.append(QString::fromUtf8(app.id) + QLatin1Char('=') + app.name);
    });
    found.sort();
    QCOMPARE(found, QStringList({QStringLiteral("four.desktop=Four"), QStringLiteral("linked-three.desktop=Three"),
                                 QStringLiteral("own.desktop=Own"), QStringLiteral("sub-two.desktop=Two")}));
}

void TestInstalledApplications::unreadableEntryLeftOut_data()
{
    // What stands under an entry's name beside an ordinary entry.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("larger than any entry") << "large";
}

void TestInstalledApplications::unreadableEntryLeftOut()
{
    // Reading the one would never end, or take gigabytes and minutes: it is left out, unread.
    QFETCH(QString, kind);
    const QString data = QDir::tempPath() + QStringLiteral("/unreadable-") + kind;
    writeDesktopEntry(data, QStringLiteral("ordinary"), "Name=Ordinary\nExec=/bin/true\n");
    const QString entry = data + QStringLiteral("/applications/unreadable.desktop");
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
    } else {
        QFile large(entry);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write("[Desktop Entry]\nType=Application\nExec=/bin/true\nName=") > 0);
        QVERIFY(large.resize(qint64(6) << 30)); // sparse: no room taken on the disk
    }
    useDataFolders(QDir::tempPath() + QStringLiteral("/no-user-data"), data);

    QStringList found;
    toItsEnd("Reading the installed applications", [&] {
        InstalledApplications installed;
        for (const InstalledApplication &app : installed.applications())
            found.append(QString::fromUtf8(app.id));
    });
    QCOMPARE(found, QStringList{QStringLiteral("ordinary.desktop")});
}

void TestInstalledApplications::noApplicationAskedOfGio_data()
{
    // What asks for an application, and what it gives without one.
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("given");
    QTest::newRow("start of a desktop entry") << "launch" << false;
    QTest::newRow("default application of a file") << "open" << false;
    QTest::newRow("web browser") << "browser" << false;
    QTest::newRow("counterpart of a Windows program") << "counterpart" << false;
    // Read without GIO, so the loop takes nothing from it.
    QTest::newRow("icon of a desktop entry") << "icon" << true;
}

void TestInstalledApplications::noApplicationAskedOfGio()
{
    QFETCH(QString, call);
    QFETCH(bool, given);
    useLoopedFolders();
    const QString file = QDir::tempPath() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(file, "notes"));
    const std::map<QString, std::function<bool()>> calls{
        {QStringLiteral("launch"), [&] { return Launching::launchDesktopEntry(m_own); }},
        {QStringLiteral("open"), [&] { return Launching::openWithDefaultApplication(file); }},
        {QStringLiteral("browser"), [] { return Launching::openAddress(QUrl(QStringLiteral("https://example.invalid/"))); }},
        {QStringLiteral("counterpart"), [] { return Counterparts::open(QStringLiteral("notepad")); }},
        {QStringLiteral("icon"),
         [&] { return IconTheme::sourceOfDesktopEntry(m_own).names.contains(QStringLiteral("kavrik-own")); }},
    };

    const MessageLog messages;
    bool result = !given;
    toItsEnd(qPrintable(call), [&] { result = calls.at(call)(); });
    QCOMPARE(result, given);
    // Where GIO is not asked, the log names the link that leads round.
    if (!given)
        QVERIFY(messages.lines().filter(QRegularExpression(QStringLiteral("/applications/(loopself|sub/loop)\\b"))).size() == 1);
}

QTEST_MAIN(TestInstalledApplications)
#include "test_installedapplications.moc"
