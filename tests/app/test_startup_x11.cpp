// The real program on a private X server, each run as a user of its own, over what would block
// it or end it on the spot: a settings file that is no readable regular file or cannot be
// written, a settings lock that another process holds, a file-size limit that a save goes past,
// folders of desktop entries that take long to read or that links lead round in loops, and the
// signals a session ends its programs with.
#include "filecontent.h"
#include "hangguard.h"
#include "oversizedsettings.h"
#include "programrun.h"
#include "programwindows.h"
#include "settingslock.h"
#include "shellfixture.h"
#include "userinput.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A picture well within the size of an icon file that takes minutes to draw: thousands of circles, each
// stroked with thousands of dashes.
QByteArray slowPicture()
{
    QByteArray picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)";
    for (int i = 0; i < 20000; ++i)
        picture += R"(<circle cx="16" cy="16" r="12" fill="none" stroke="red" stroke-width="4" stroke-dasharray="0.01"/>)";
    return picture + "</svg>";
}

// The program's floating icon: the one window of it that is not the launcher.
QPoint floatingIconCenter()
{
    for (const XWindow &window : programWindows())
        if (!isLauncher(window))
            return window.geometry.center();
    return {};
}

// Drags the floating icon, once it is on screen, which stores its place.
bool dragFloatingIcon()
{
    QPoint icon;
    return QTest::qWaitFor([&] { return !(icon = floatingIconCenter()).isNull(); },
                           kHangGuardMs) && drag(icon, QPoint(-60, -40));
}

} // namespace

class TestStartupX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unusableSettingsFile_data();
    void unusableSettingsFile();
    void settingsFileThatCannotBeMovedAside();
    void settingsLockHeldByAnother_data();
    void settingsLockHeldByAnother();
    void settingsThatCannotBeWritten_data();
    void settingsThatCannotBeWritten();
    void oversizedSettingsFile_data();
    void oversizedSettingsFile();
    void derivedFileReplacesALinkInItsPlace_data();
    void derivedFileReplacesALinkInItsPlace();
    void saveBeyondTheFileSizeLimit();
    void quitSignals_data();
    void quitSignals();
    void quitWhileApplicationsAreRead();
    void quitWhileAnIconIsDrawn();
    void linkLoopsAmongApplications();
};

void TestStartupX11::unusableSettingsFile_data()
{
    // What stands in place of a file that the store reads, or of the lock it takes to write,
    // relative to the configuration folder; there before the start or made while it runs.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("FIFO") << "Kavrik/Kavrik.conf" << "fifo" << true;
    QTest::newRow("link to a FIFO") << "Kavrik/Kavrik.conf" << "link" << true;
    QTest::newRow("folder") << "Kavrik/Kavrik.conf" << "folder" << true;
    QTest::newRow("unreadable file") << "Kavrik/Kavrik.conf" << "unreadable" << true;
    QTest::newRow("organisation-wide FIFO") << "Kavrik.conf" << "fifo" << true;
    QTest::newRow("FIFO made while running") << "Kavrik/Kavrik.conf" << "fifo" << false;
    QTest::newRow("lock FIFO") << "Kavrik/Kavrik.conf.lock" << "fifo" << true;
    QTest::newRow("lock folder") << "Kavrik/Kavrik.conf.lock" << "folder" << true;
    QTest::newRow("lock link to a FIFO") << "Kavrik/Kavrik.conf.lock" << "link" << true;
    QTest::newRow("lock FIFO made while running") << "Kavrik/Kavrik.conf.lock" << "fifo" << false;
    // As a lock left by an earlier run of the program whose process id the running one has.
    QTest::newRow("lock of the running program") << "Kavrik/Kavrik.conf.lock" << "own lock" << false;
}

void TestStartupX11::unusableSettingsFile()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, beforeStart);
    ProgramRun run;
    const QString path = run.folder("XDG_CONFIG_HOME") + QLatin1Char('/') + file;
    const auto makeUnusable = [&] {
        if (kind == QLatin1String("fifo")) {
            makeFifo(path);
        } else if (kind == QLatin1String("link")) {
            const QString fifo = run.folder("HOME") + QStringLiteral("/settings-fifo");
            makeFifo(fifo);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("own lock")) {
            putLock(path, run.program().processId(), QStringLiteral("kavrik"), QSysInfo::machineHostName());
        } else {
            put(path, "[General]\ntheme=dark\n");
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
    };

    // The window comes up with the defaults, and what stood there is kept aside.
    if (beforeStart)
        makeUnusable();
    QVERIFY(run.start(kind == QLatin1String("unreadable")));
    if (beforeStart)
        QCOMPARE(copiesBeside(path).size(), 1);
    else
        makeUnusable();

    // A click on the floating icon stores its place: the settings land in a regular file.
    QPoint icon; // shown once the window is on screen
    QVERIFY(QTest::qWaitFor([&] { return !(icon = floatingIconCenter()).isNull(); }, kHangGuardMs));
    QVERIFY(clickAt(icon, 1));
    const QString settings = run.settingsFile();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(settings).isFile() && !QFileInfo(settings).isSymLink()
                                 && QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("floatIconX")),
                             kHangGuardMs);
    // A lock file is kept aside as any other; only one of the program's own is of no use.
    QCOMPARE(copiesBeside(path).size(), kind == QLatin1String("own lock") ? 0 : 1);
    QCOMPARE(run.program().state(), QProcess::Running);
}

void TestStartupX11::settingsFileThatCannotBeMovedAside()
{
    // A FIFO in the settings file's place, in a folder where it cannot be moved: the store never
    // opens it. The window comes up with the defaults, a setting is refused with a warning, and
    // the program goes on answering.
    ProgramRun run;
    const QString settings = run.settingsFile();
    makeFifo(settings);
    const QString folder = QFileInfo(settings).path();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(run.start(true));
    QPoint icon;
    QVERIFY(QTest::qWaitFor([&] { return !(icon = floatingIconCenter()).isNull(); }, kHangGuardMs));
    QVERIFY(clickAt(icon, 1));
    QTRY_VERIFY_WITH_TIMEOUT(
        run.log().contains("Setting not saved: floatIconX - the settings files cannot be used in this run"), kHangGuardMs);
    // The window still answers: a click on the icon shows or hides it.
    const bool shown = !shownLauncherId().isEmpty();
    QVERIFY(clickAt(icon, 1));
    QTRY_COMPARE_WITH_TIMEOUT(!shownLauncherId().isEmpty(), !shown, kHangGuardMs);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(settings).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestStartupX11::settingsLockHeldByAnother_data()
{
    // Who holds the settings lock, a regular file, and whether it comes free while the program runs.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("freed");
    // A home folder shared with another machine, where the program crashed.
    QTest::newRow("another machine") << "host" << false;
    QTest::newRow("a live process called kavrik, which ends") << "process" << true;
    QTest::newRow("a link to a file that grows every second") << "appender" << false;
}

// No lock holds the window or the quit: the setting waits without the window waiting, the log
// names the lock, and the setting lands once the lock is free, or the log says it was not saved.
void TestStartupX11::settingsLockHeldByAnother()
{
    QFETCH(QString, holder);
    QFETCH(bool, freed);
    ProgramRun run;
    const QString lock = run.settingsFile() + QStringLiteral(".lock");
    QProcess holderProcess;
    const auto stopHolder = qScopeGuard([&] {
        holderProcess.kill();
        holderProcess.waitForFinished(kHangGuardMs);
    });
    std::unique_ptr<KeptYoung> heldThroughout;
    if (holder == QLatin1String("host")) {
        putLockOfAnotherMachine(lock);
        // Another machine's lock counts as left behind after half a minute, which this test can
        // take on a busy machine.
        heldThroughout = std::make_unique<KeptYoung>(lock);
    } else if (holder == QLatin1String("process")) {
        putLockOfLiveKavrik(lock, run.folder("HOME"), holderProcess);
    } else {
        const QString growing = run.folder("HOME") + QStringLiteral("/growing.log");
        put(growing, "started\n");
        holderProcess.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                   QStringLiteral("while :; do echo more >> \"$0\"; sleep 1; done"), growing});
        QVERIFY(holderProcess.waitForStarted(kHangGuardMs));
        QVERIFY(QDir().mkpath(QFileInfo(lock).path()));
        QVERIFY(QFile::link(growing, lock));
    }
    QVERIFY(run.start());
    QVERIFY(dragFloatingIcon());
    const QByteArray lockNamed = "Settings are saved once the lock " + QFile::encodeName(lock) + " is free";
    QTRY_VERIFY_WITH_TIMEOUT(run.log().contains(lockNamed), kHangGuardMs);

    // The window still answers: a click on the icon shows or hides it.
    const bool shown = !shownLauncherId().isEmpty();
    QVERIFY(clickAt(floatingIconCenter(), 1));
    QTRY_COMPARE_WITH_TIMEOUT(!shownLauncherId().isEmpty(), !shown, kHangGuardMs);

    const QString settings = run.settingsFile();
    if (freed) {
        holderProcess.kill();
        QVERIFY(holderProcess.waitForFinished(kHangGuardMs));
        QTRY_VERIFY_WITH_TIMEOUT(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("floatIconX")),
                                 kHangGuardMs);
    }
    QVERIFY(run.quitsInOrder());
    QCOMPARE(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("floatIconX")), freed);
    const QByteArray notSaved = "Setting not saved: floatIconX - the lock " + QFile::encodeName(lock)
        + " is held by another process";
    QCOMPARE(run.log().contains(notSaved), !freed);
}

void TestStartupX11::settingsThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only file") << "file" << "is not writable";
    QTest::newRow("read-only folder") << "folder" << "Permission denied";
    QTest::newRow("full disk") << "disk" << "File too large";
}

// A setting that cannot be written is said: drag the floating icon, quit, and the log names the
// setting and the cause, while the file stays as it was.
void TestStartupX11::settingsThatCannotBeWritten()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, cause);
    constexpr rlim_t kLimit = 32 * 1024;
    ProgramRun run;
    const QString settings = run.settingsFile();
    const QString folder = QFileInfo(settings).path();
    // Larger than the file-size limit of the full disk's row, smaller than a settings file may be.
    const QByteArray before = "[General]\ntheme=dark\n; " + QByteArray(2 * kLimit, 'x') + '\n';
    put(settings, before);
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    if (obstacle == QLatin1String("file")) {
        QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner));
    } else if (obstacle == QLatin1String("folder")) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else {
        run.program().setChildProcessModifier([] {
            const rlimit limit{kLimit, kLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        });
    }
    QVERIFY(run.start(true));
    QVERIFY(dragFloatingIcon());
    const QRegularExpression said(QStringLiteral("Setting not saved: floatIconY - [^\\n]*")
                                  + QRegularExpression::escape(cause));
    QTRY_VERIFY_WITH_TIMEOUT(said.match(QString::fromUtf8(run.log())).hasMatch(), kHangGuardMs);
    QVERIFY(run.quitsInOrder());
    QCOMPARE(contentOf(settings), before);
}

void TestStartupX11::oversizedSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("2 MB of lines that go on") << "continued";
    QTest::newRow("sparse file of 1 GB") << "sparse";
}

// A settings file far larger than any real one: the window comes up on the defaults, a drag of
// the floating icon is saved in a new file while the hotkey still answers, the end comes in
// order, and the file is kept aside as it was (a sparse file stays sparse).
void TestStartupX11::oversizedSettingsFile()
{
    QFETCH(QString, kind);
    ProgramRun run;
    const QString settings = run.settingsFile();
    qint64 size = 0;
    putOversizedSettings(settings, kind, size);

    QVERIFY(run.start());
    QVERIFY(dragFloatingIcon());
    QTRY_VERIFY_WITH_TIMEOUT(QSettings(settings, QSettings::IniFormat).contains(QStringLiteral("floatIconX")),
                             kHangGuardMs);
    const bool shown = !shownLauncherId().isEmpty();
    QVERIFY(pressKey(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(!shownLauncherId().isEmpty(), !shown, kHangGuardMs);
    QVERIFY(run.quitsInOrder());

    QVERIFY(QFileInfo(settings).size() < 1024);
    verifyMovedAsideWhole(settings, size);
    QVERIFY(run.log().contains("Cannot use the settings file " + QFile::encodeName(settings) + " - it is larger than 128 KiB"));
}

void TestStartupX11::derivedFileReplacesALinkInItsPlace_data()
{
    // Files the program makes again from the installed applications, relative to the cache
    // folder.
    QTest::addColumn<QString>("file");
    QTest::newRow("counterparts") << "Kavrik/counterparts.json";
    QTest::newRow("mirror stamp") << "Kavrik/Start Menu/Programs/.applications-stamp";
}

void TestStartupX11::derivedFileReplacesALinkInItsPlace()
{
    // A link in a derived file's place, to a file of the user's: the program writes its file in
    // the link's place, never into what the link points to.
    QFETCH(QString, file);
    ProgramRun run;
    const QString path = run.folder("XDG_CACHE_HOME") + QLatin1Char('/') + file;
    const QString own = run.folder("HOME") + QStringLiteral("/notes.txt");
    put(own, "the user's own text");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::link(own, path));

    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), kHangGuardMs);
    QCOMPARE(contentOf(own), QByteArray("the user's own text"));
}

void TestStartupX11::saveBeyondTheFileSizeLimit()
{
    // A task list larger than the limit can be read, but not saved again: the save fails and
    // the previous file stays as it was, and the program runs on.
    constexpr rlim_t kLimit = 512 * 1024;
    ProgramRun run;
    const QByteArray tasks = "[{\"id\":\"big\",\"title\":\"Big\",\"note\":\"" + QByteArray(2 * kLimit, 'n') + "\"}]";
    put(run.dataFile(QStringLiteral("todo.json")), tasks);
    run.program().setChildProcessModifier([] {
        // As a shell's "ulimit -f" leaves it: the limit, and the signal at its default.
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    QVERIFY(run.start());

    // The task page, and a task added on it, typed once the window has the keyboard.
    QTRY_COMPARE_WITH_TIMEOUT(xdotoolOutput({QStringLiteral("getwindowfocus")}), shownLauncherId(), kHangGuardMs);
    for (const QStringList &keys : {QStringList{"type", "--delay", "40", "todo"}, QStringList{"key", "Return"},
                                    QStringList{"type", "--delay", "40", "Task"}, QStringList{"key", "Return"}}) {
        QVERIFY(xdotool(keys));
        QTest::qWait(400);
    }
    const QRegularExpression refusal(QStringLiteral("Cannot save [^\\n]*todo\\.json - .* - the previous file is kept"));
    const auto saveRefused = [&] { return refusal.match(QString::fromUtf8(run.log())).hasMatch(); };
    QTRY_VERIFY_WITH_TIMEOUT(saveRefused() || run.program().state() != QProcess::Running, kHangGuardMs);
    QCOMPARE(run.program().state(), QProcess::Running);
    QVERIFY(saveRefused());
    QCOMPARE(contentOf(run.dataFile(QStringLiteral("todo.json"))), tasks);
}

void TestStartupX11::quitSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStartupX11::quitSignals()
{
    QFETCH(int, signal);
    ProgramRun run;
    QVERIFY(run.start());
    // The instance lock and its socket, which the program removes as it shuts down.
    const QDir runtime(run.folder("XDG_RUNTIME_DIR"));
    QVERIFY(!runtime.entryList({QStringLiteral("kavrik-*")}, QDir::AllEntries | QDir::System).isEmpty());

    QCOMPARE(::kill(pid_t(run.program().processId()), signal), 0);

    QVERIFY(run.program().waitForFinished(kHangGuardMs));
    QCOMPARE(run.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program().exitCode(), 0);
    QCOMPARE(runtime.entryList({QStringLiteral("kavrik-*")}, QDir::AllEntries | QDir::System), QStringList());
}

void TestStartupX11::quitWhileApplicationsAreRead()
{
    // A first start with a great many installed applications reads them for seconds after its
    // window is shown (far longer on a busy machine); a session that ends meanwhile does not
    // wait for that, and nothing is left half made.
    constexpr int kApplications = 50000;
    ProgramRun run;
    const QString data = run.folder("XDG_DATA_DIRS");
    for (int i = 0; i < kApplications; ++i)
        shellfixture::writeDesktopEntry(data, QStringLiteral("generated-%1").arg(i),
                                        "Name=Generated " + QByteArray::number(i) + "\nExec=/bin/true\n");
    QVERIFY(run.start());
    QTest::qWait(500);
    QVERIFY(run.quitsInOrder());

    // The mirror's stamp stands only for a mirror that is complete, and no save was cut off.
    const QString cache = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik");
    const QString mirror = cache + QStringLiteral("/Start Menu/Programs");
    if (QFileInfo::exists(mirror + QStringLiteral("/.applications-stamp"))) {
        int links = 0;
        QDirIterator it(mirror, {QStringLiteral("*.lnk")}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++links;
        QCOMPARE(links, kApplications);
    }
    for (QDirIterator it(cache, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        QVERIFY2(!it.next().contains(QStringLiteral(".saving-")), qPrintable(it.filePath()));
}

void TestStartupX11::quitWhileAnIconIsDrawn()
{
    // The icons are made off the GUI thread, in the order of the rows; the second one is drawn
    // for minutes, in a call that never asks whether it should stop. A session that ends
    // meanwhile does not wait for it, neither while the window goes nor as the process ends.
    ProgramRun run;
    const QString data = run.folder("XDG_DATA_DIRS");
    const QString plain = data + QStringLiteral("/plain.png");
    QVERIFY(shellfixture::writeIcon(plain, Qt::blue));
    const QString slow = data + QStringLiteral("/slow.svg");
    put(slow, slowPicture());
    shellfixture::writeDesktopEntry(data, QStringLiteral("plain"),
                                    "Name=Plain Picture\nExec=/bin/true\nIcon=" + QFile::encodeName(plain) + '\n');
    shellfixture::writeDesktopEntry(data, QStringLiteral("slow"),
                                    "Name=Slow Picture\nExec=/bin/true\nIcon=" + QFile::encodeName(slow) + '\n');
    const QDir icons(run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/icons"));
    const auto madeIcons = [&] { return icons.entryList({QStringLiteral("*.png")}, QDir::Files).size(); };
    QVERIFY(run.start());
    QTRY_COMPARE_WITH_TIMEOUT(madeIcons(), 1, kHangGuardMs);
    QTest::qWait(500);
    QVERIFY(run.quitsInOrder());
    QCOMPARE(madeIcons(), 1); // the slow one was still being drawn
}

void TestStartupX11::linkLoopsAmongApplications()
{
    // Two links that lead back up among the desktop entries: the applications are read, each
    // once, and what would have GIO read those folders itself is refused with a warning that
    // names the link, while the program goes on and quits at once.
    ProgramRun run;
    const QString data = run.folder("XDG_DATA_DIRS");
    const QString one = shellfixture::writeDesktopEntry(data, QStringLiteral("one"), "Name=Looped One\nExec=/bin/true\n");
    const QString two = shellfixture::writeDesktopEntry(data, QStringLiteral("sub/two"), "Name=Looped Two\nExec=/bin/true\n");
    QVERIFY(QFile::link(QStringLiteral("."), data + QStringLiteral("/applications/loopself")));
    QVERIFY(QFile::link(QStringLiteral(".."), data + QStringLiteral("/applications/sub/loop")));
    QVERIFY(run.start());

    const QString mirror = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/Start Menu/Programs");
    const auto mirrored = [&] {
        QStringList links;
        QDirIterator it(mirror, {QStringLiteral("*.lnk")}, QDir::Files | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo link(it.next());
            links.append(link.filePath().mid(mirror.size() + 1) + QStringLiteral(" -> ") + link.symLinkTarget());
        }
        links.sort();
        return links;
    };
    QTRY_COMPARE_WITH_TIMEOUT(mirrored(), QStringList({QStringLiteral("Other/Looped One.lnk -> ") + one,
                                                       QStringLiteral("Other/Looped Two.lnk -> ") + two}),
                              kHangGuardMs);

    // The next start lists them from the moment it is up; the first takes them in beside its
    // window, and a line typed before that would find only its web search.
    run.stop();
    QVERIFY(run.start());
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QVERIFY(typeText(QStringLiteral("Looped One")));
    QTest::qWait(300);
    QVERIFY(pressKey(QStringLiteral("Return")));
    const QByteArray refusal = "The link " + QFile::encodeName(data) + "/applications/loopself leads back";
    QTRY_VERIFY_WITH_TIMEOUT(run.log().contains(refusal), kHangGuardMs);
    QCOMPARE(run.program().state(), QProcess::Running);
    QVERIFY(run.quitsInOrder());
}

QTEST_GUILESS_MAIN(TestStartupX11)
#include "test_startup_x11.moc"
