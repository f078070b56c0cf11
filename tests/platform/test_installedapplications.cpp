// The installed applications among folders of desktop entries that links lead round in loops or
// that hold what cannot be read as an entry, and everything that would ask GIO for an
// application there: GIO reads those folders itself, following every link, and two loops keep
// it reading for good, its memory growing.
#include "applicationfolders.h"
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
#include <unistd.h>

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
    void listedAsGioListsThem_data();
    void listedAsGioListsThem();
    void noApplicationAskedOfGio_data();
    void noApplicationAskedOfGio();
    void gioAskedWhereItsWalkEndsSoon_data();
    void gioAskedWhereItsWalkEndsSoon();

private:
    // The user's folder and the system's folder of desktop entries from now on.
    static void useDataFolders(const QString &user, const QString &system);
    void useLoopedFolders() const { useDataFolders(m_user, m_system); }
    // Folders of entries laid out as the layout says, made at its first use.
    void useLayout(const QString &layout) const;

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

void TestInstalledApplications::useLayout(const QString &layout) const
{
    QDir::setCurrent(QDir::tempPath());
    if (layout == QLatin1String("loops")) {
        useLoopedFolders();
        return;
    }
    const QString root = QDir::tempPath() + QStringLiteral("/layout-") + QString(layout).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString user = root + QStringLiteral("/user");
    const QString system = root + QStringLiteral("/system");
    const QString working = root + QStringLiteral("/working");
    useDataFolders(user, system);
    // XDG_DATA_DIRS=":<system>", as "export XDG_DATA_DIRS=$XDG_DATA_DIRS:<system>" leaves it
    // where it was unset: GLib reads the working folder's "applications" too.
    if (layout == QLatin1String("empty data folder") || layout == QLatin1String("working folder loop")) {
        QVERIFY(QDir().mkpath(working));
        QDir::setCurrent(working);
        qputenv("XDG_DATA_DIRS", ':' + QFile::encodeName(system));
    }
    if (QFileInfo::exists(user) || QFileInfo::exists(system + QStringLiteral("/applications")))
        return;
    const QByteArray exec = "Exec=/bin/true\n";
    writeDesktopEntry(system, QStringLiteral("plain"), "Name=Plain\n" + exec);
    if (layout == QLatin1String("second name")) {
        // The user's kde4, also reached as aaa, over the system's kde4.
        writeDesktopEntry(user, QStringLiteral("kde4/masked"), "Name=Masked\nHidden=true\n" + exec);
        writeDesktopEntry(user, QStringLiteral("kde4/own"), "Name=Own\n" + exec);
        QVERIFY(QFile::link(QStringLiteral("kde4"), user + QStringLiteral("/applications/aaa")));
        writeDesktopEntry(system, QStringLiteral("kde4/masked"), "Name=System's masked\n" + exec);
        writeDesktopEntry(system, QStringLiteral("kde4/own"), "Name=System's own\n" + exec);
    } else if (layout == QLatin1String("name not UTF-8")) {
        const QString plain = writeDesktopEntry(system, QStringLiteral("cafe"), "Name=Caf\xc3\xa9\n" + exec);
        const QByteArray latin1 = QFile::encodeName(system) + "/applications/caf\xe9.desktop";
        QCOMPARE(::rename(QFile::encodeName(plain).constData(), latin1.constData()), 0);
    } else if (layout == QLatin1String("empty data folder")) {
        writeDesktopEntry(working, QStringLiteral("here"), "Name=Here\n" + exec);
    } else if (layout == QLatin1String("working folder loop")) {
        QVERIFY(QDir().mkpath(working + QStringLiteral("/applications/sub")));
        QVERIFY(QFile::link(QStringLiteral(".."), working + QStringLiteral("/applications/sub/up")));
    } else if (layout.endsWith(QLatin1String("fan"))) {
        QVERIFY(QDir().mkpath(user + QStringLiteral("/applications")));
        const int levels = layout == QLatin1String("fan") ? 20 : 6;
        QVERIFY(QFile::link(linkFan(root + QStringLiteral("/fan"), levels), user + QStringLiteral("/applications/sub")));
    }
}

void TestInstalledApplications::listedAsGioListsThem_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("listed"); // "<desktop id>=<name>", sorted
    // The user's kde4 is read once, under the first of its names; every id either name gives
    // hides the system's entry of that id, as it does for GIO.
    QTest::newRow("folder under a second name") << "second name" << QStringList{"aaa-own.desktop=Own", "plain.desktop=Plain"};
    QTest::newRow("file name not UTF-8") << "name not UTF-8"
                                         << QStringList{QString::fromUtf8("caf\xe9.desktop") + QString::fromUtf8("=Caf\xc3\xa9"),
                                                        "plain.desktop=Plain"};
    QTest::newRow("empty element in XDG_DATA_DIRS") << "empty data folder" << QStringList{"here.desktop=Here", "plain.desktop=Plain"};
}

void TestInstalledApplications::listedAsGioListsThem()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, listed);
    useLayout(layout);
    QStringList found;
    InstalledApplications installed;
    for (const InstalledApplication &app : installed.applications()) {
        found.append(QString::fromUtf8(app.id) + QLatin1Char('=') + app.name);
        // The entry's own path, byte for byte.
        QVERIFY2(::access(app.entryFile.constData(), R_OK) == 0, app.entryFile.constData());
    }
    found.sort();
    QCOMPARE(found, listed);
}

void TestInstalledApplications::noApplicationAskedOfGio_data()
{
    // What asks for an application, and what it gives without one, where GIO's walk through
    // the folders would never end or take minutes; and the link the log names, as a pattern.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("link");
    const struct
    {
        const char *name;
        const char *link;
    } layouts[] = {
        {"loops", "/applications/(loopself|sub/loop)"},
        {"fan", "/fan/L19/b"},
        {"working folder loop", "/working/applications/sub/up"},
    };
    for (const auto &layout : layouts) {
        const auto row = [&](const char *what) { return QByteArray(layout.name) + ": " + what; };
        QTest::newRow(row("start of a desktop entry")) << layout.name << "launch" << false << layout.link;
        QTest::newRow(row("default application of a file")) << layout.name << "open" << false << layout.link;
        QTest::newRow(row("web browser")) << layout.name << "browser" << false << layout.link;
        QTest::newRow(row("counterpart of a Windows program")) << layout.name << "counterpart" << false << layout.link;
    }
    // Read without GIO, so the loop takes nothing from it.
    QTest::newRow("loops: icon of a desktop entry") << "loops" << "icon" << true << QString();
}

void TestInstalledApplications::noApplicationAskedOfGio()
{
    QFETCH(QString, layout);
    QFETCH(QString, call);
    QFETCH(bool, given);
    QFETCH(QString, link);
    useLayout(layout);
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
        QCOMPARE(messages.lines().filter(QRegularExpression(link + QStringLiteral("\\b"))).size(), 1);
}

void TestInstalledApplications::gioAskedWhereItsWalkEndsSoon_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("folder under a second name") << "second name";
    QTest::newRow("a small fan of links") << "small fan";
    QTest::newRow("empty element in XDG_DATA_DIRS") << "empty data folder";
}

void TestInstalledApplications::gioAskedWhereItsWalkEndsSoon()
{
    // A few ways to the same folders cost GIO little: it is asked, and nothing is logged.
    QFETCH(QString, layout);
    useLayout(layout);
    const MessageLog messages;
    QVERIFY(ApplicationFolders::gioMayReadThem());
    QCOMPARE(messages.lines(), QStringList());
}

QTEST_MAIN(TestInstalledApplications)
#include "test_installedapplications.moc"
