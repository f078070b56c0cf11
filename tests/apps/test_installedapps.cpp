// The installed applications reach the index through the all-users folder: localised names
// with their pinyin, categories as descriptions, the entries' own icons.
#include "applauncher.h"
#include "hangguard.h"
#include "iconcache.h"
#include "shell.h"
#include "shellfixture.h"
#include "workerthread.h"

#include <QImage>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <sched.h>
#include <thread>

using namespace shellfixture;

class TestInstalledApps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void installedApplicationsAreIndexed();
    void quitWhileWorkIsUnderWay();
};

namespace {

constexpr int kFillers = 400;
constexpr int kHidden = 20000;

// One processor kept busy at normal priority, and the calling thread, with the threads it starts
// meanwhile, held to it: a machine with more work than processors, where work at a lower
// priority gets a tenth of a processor.
class BusyProcessor
{
public:
    BusyProcessor()
    {
        ::sched_getaffinity(0, sizeof m_allowed, &m_allowed);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(0, sizeof one, &one);
        m_spinner = std::thread([this] {
            while (!m_done.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~BusyProcessor()
    {
        m_done = true;
        m_spinner.join();
        ::sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }

private:
    cpu_set_t m_allowed;
    std::atomic_bool m_done = false;
    std::thread m_spinner;
};

QString iconOf(const AppLauncher &launcher, const QString &query)
{
    return launcher.search(query).value(0).toMap().value(QStringLiteral("icon")).toString();
}

QString fixtureData()
{
    return QDir::tempPath() + QStringLiteral("/fixture-data");
}

} // namespace

void TestInstalledApps::initTestCase()
{
    const QString data = fixtureData();
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qputenv("LANGUAGE", "zh_CN");
    QVERIFY(writeThemeIcon(data, QStringLiteral("kavrik-calc"), Qt::blue));
    writeDesktopEntry(data, QStringLiteral("calc"),
                      "Name=Calculator\nName[zh_CN]=\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8\nCategories=Utility;\n"
                      "Icon=kavrik-calc\nExec=/bin/true\n");
    writeDesktopEntry(data, QStringLiteral("invisible"), "Name=Invisible\nNoDisplay=true\nExec=/bin/true\n");
    QVERIFY(writeIcon(data + QStringLiteral("/filler.png"), Qt::red));
    for (int i = 0; i < kFillers; ++i)
        writeDesktopEntry(data, QStringLiteral("filler-%1").arg(i),
                          "Name=Filler " + QByteArray::number(i) + "\nCategories=Office;\nExec=/bin/true\nIcon="
                              + QFile::encodeName(data) + "/filler.png\n");
}

void TestInstalledApps::cleanupTestCase()
{
    Shell::setOpenHandler({});
}

void TestInstalledApps::installedApplicationsAreIndexed()
{
    // A start finds the mirror as the last one left it (here: none) and brings it up to date
    // afterwards; icon extraction, started before, takes in the entries that came with it.
    AppLauncher launcher;
    QCOMPARE(launcher.search(QStringLiteral("jsq")), QVariantList());
    launcher.extractMissingIcons();
    QTest::qWait(100);
    QSignalSpy changed(&launcher, &AppLauncher::applicationsChanged);
    launcher.updateInstalledApplications();
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kBackgroundWorkGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(launcher, QStringLiteral("jsq")).isEmpty(), kBackgroundWorkGuardMs);
    QCOMPARE(launcher.search(QStringLiteral("invisible")), QVariantList());

    const QVariantList found = launcher.search(QStringLiteral("jsq"));
    QCOMPARE(found.size(), 1);
    const QVariantMap row = found.first().toMap();
    QCOMPARE(row.value(QStringLiteral("name")).toString(), QStringLiteral("计算器"));
    QCOMPARE(row.value(QStringLiteral("desc")).toString(), QStringLiteral("Start Menu / Accessories"));
    const QString path = row.value(QStringLiteral("path")).toString();
    QCOMPARE(path, Shell::programsFolder(Shell::ProgramsFolder::AllUsers) + QStringLiteral("/Accessories/计算器.lnk"));
    QCOMPARE(QImage(row.value(QStringLiteral("icon")).toString()).pixelColor(16, 16), QColor(Qt::blue));

    QStringList opened;
    Shell::setOpenHandler([&opened](const QString &target) {
        opened.append(target);
        return true;
    });
    QVERIFY(launcher.launch(path));
    QCOMPARE(opened, QStringList{path});
}

void TestInstalledApps::quitWhileWorkIsUnderWay()
{
    // A first start ends while the installed applications are read and their icons made, on a
    // busy machine: the quit does not wait for that, nothing half made stays, and the next
    // start finishes the work. How soon the quit comes, bench/measure-quit --busy measures.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kavrik"))
                .removeRecursively());
    // Enough for the work to take a while; entries that are not shown are read all the same,
    // and with many of them the reading takes seconds on a busy machine.
    const QString hidden = fixtureData() + QStringLiteral("/applications/hidden");
    for (int i = 0; i < kHidden; ++i)
        writeDesktopEntry(fixtureData(), QStringLiteral("hidden/hidden-%1").arg(i),
                          "Name=Hidden\nNoDisplay=true\nExec=/bin/true\n");
    {
        const BusyProcessor busy;
        AppLauncher launcher;
        launcher.updateInstalledApplications();
        launcher.extractMissingIcons();
        // Into the reading, which takes far longer on this busy processor.
        QTest::qWait(2000);
    }
    // What was abandoned ends on its own, and a save it was making is finished whole.
    QTRY_VERIFY_WITH_TIMEOUT(!WorkerThread::abandonedWorkRuns(), kBackgroundWorkGuardMs);
    const QStringList leftBehind =
        QDir(IconCache::folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("saving"));
    QCOMPARE(leftBehind, QStringList());

    // The hidden entries have served: the next start need not read them again, which at the
    // program's background priority takes minutes on a busy machine.
    QVERIFY(QDir(hidden).removeRecursively());

    AppLauncher next;
    next.updateInstalledApplications();
    next.extractMissingIcons();
    QTRY_COMPARE_WITH_TIMEOUT(next.search(QStringLiteral("filler")).size(), kFillers, kBackgroundWorkGuardMs);
    const QString last = QStringLiteral("Filler %1").arg(kFillers - 1);
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(next, last).isEmpty(), kBackgroundWorkGuardMs);
    QCOMPARE(QImage(iconOf(next, last)).pixelColor(16, 16), QColor(Qt::red));
}

QTEST_MAIN(TestInstalledApps)
#include "test_installedapps.moc"
