// Installs this build into temporary folders, as make install does, and checks what lands
// there, that uninstalling takes exactly that away again, and that the installed program runs
// as a desktop application: its menu entry reaches its own index, and launching it from there
// is a second start that the running instance answers.

// GLib's headers declare members named "signals", which Qt's keyword macro would break.
#include <gio/gdesktopappinfo.h>

#include "hangguard.h"
#include "installcheck.h"
#include "programwindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

const QString Manifest = QStringLiteral(KAVRIK_BUILD_DIR "/install_manifest_" KAVRIK_INSTALL_COMPONENT ".txt");

QProcessEnvironment withDestdir(const QString &destdir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), destdir);
    return environment;
}

ToolRun install(const QString &prefix, const QString &destdir = QString())
{
    return runTool(QStringLiteral("cmake"),
                   {"--install", KAVRIK_BUILD_DIR, "--component", KAVRIK_INSTALL_COMPONENT, "--prefix", prefix},
                   withDestdir(destdir));
}

ToolRun uninstall(const QString &destdir = QString())
{
    return runTool(QStringLiteral(KAVRIK_SOURCE_DIR "/scripts/uninstall"), {Manifest}, withDestdir(destdir));
}

// The program a desktop entry starts, read the way GLib launches it: the key file's unescaping,
// shell-style splitting of Exec, then "%%" standing for "%". Empty when GLib refuses the entry
// (as it does when that program does not exist).
QString entryProgram(const QString &entryPath)
{
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData());
    if (!info)
        return {};
    QString program;
    gchar **argv = nullptr;
    if (g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr)) {
        program = QFile::decodeName(argv[0]).replace(QStringLiteral("%%"), QStringLiteral("%"));
        g_strfreev(argv);
    }
    g_object_unref(info);
    return program;
}

// The running processes of a program, found by their executable.
QSet<qint64> processesOf(const QString &program)
{
    QSet<qint64> pids;
    const QString target = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == target)
            pids.insert(pid);
    }
    return pids;
}

// The launcher window (titled with the product name) of the given process, if it is shown.
QString shownLauncherWindow(qint64 pid)
{
    for (const QString &id : windowIds(QStringLiteral("--name"), QStringLiteral("^Kavrik$"))) {
        if (xdotoolOutput({QStringLiteral("getwindowpid"), id}).toLongLong() == pid)
            return id;
    }
    return {};
}

int windowHeight(const QString &window)
{
    return windowGeometry(window).height();
}

int countInLogs(const QString &text)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kavrik");
    int count = 0;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("Kavrik_*.log")}, QDir::Files)) {
        QFile log(folder + QLatin1Char('/') + name);
        if (log.open(QIODevice::ReadOnly))
            count += QString::fromUtf8(log.readAll()).count(text);
    }
    return count;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stagedInstall_data();
    void stagedInstall();
    void installedProgramRunsFromItsMenuEntry();
};

void TestInstall::stagedInstall_data()
{
    QTest::addColumn<int>("installs");
    QTest::addColumn<QString>("foreignFile");

    QTest::newRow("into an empty tree") << 1 << QString();
    QTest::newRow("installed twice") << 2 << QString();
    QTest::newRow("folders that were there stay") << 1 << QStringLiteral("usr/local/share/applications/other.desktop");
}

void TestInstall::stagedInstall()
{
    QFETCH(int, installs);
    QFETCH(QString, foreignFile);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString stage = temporary.filePath(QStringLiteral("stage"));
    QStringList before;
    if (!foreignFile.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(stage + QLatin1Char('/') + foreignFile).path()));
        QFile file(stage + QLatin1Char('/') + foreignFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        before = treeOf(stage);
    }

    for (int i = 0; i < installs; ++i) {
        const ToolRun run = install(QStringLiteral("/usr/local"), stage);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    }

    QStringList files;
    for (const QString &entry : treeOf(stage)) {
        if (!entry.endsWith(QLatin1Char('/')) && entry != foreignFile)
            files << entry;
    }
    QStringList expected;
    for (const QString &file : expectedInstalledFiles())
        expected << QStringLiteral("usr/local/") + file;
    QCOMPARE(files, expected);
    QVERIFY(QFileInfo(stage + QStringLiteral("/usr/local/bin/kavrik")).isExecutable());

    const QString entry = stage + QStringLiteral("/usr/local/share/applications/kavrik.desktop");
    const ToolRun validation = validateEntry(entry);
    QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), qPrintable(validation.output));
    QCOMPARE(entryValue(entry, QStringLiteral("Exec")), QStringLiteral("/usr/local/bin/kavrik"));

    const ToolRun removal = uninstall(stage);
    QVERIFY2(removal.exitCode == 0, qPrintable(removal.output));
    QCOMPARE(treeOf(stage), before);
    QVERIFY(!QFile::exists(Manifest));
}

void TestInstall::installedProgramRunsFromItsMenuEntry()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // A space in the path: the menu entry must quote the program.
    const QString prefix = temporary.filePath(QStringLiteral("my programs"));
    const ToolRun run = install(prefix);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const QString program = prefix + QStringLiteral("/bin/kavrik");
    const QString entry = prefix + QStringLiteral("/share/applications/kavrik.desktop");
    const ToolRun validation = validateEntry(entry);
    QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), qPrintable(validation.output));
    QCOMPARE(entryProgram(entry), program);

    // The desktop sees only this install; start at logon is on, so the program writes its own
    // start-at-logon entry when it starts. An empty command line lists nothing.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(prefix + QStringLiteral("/share")));
    {
        QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
        store.setValue(QStringLiteral("autoStart"), true);
        store.setValue(QStringLiteral("showAllAppsWhenSearchEmpty"), false);
    }

    QProcess first;
    first.setStandardOutputFile(QProcess::nullDevice());
    first.setStandardErrorFile(QProcess::nullDevice());
    const auto stop = qScopeGuard([&] {
        for (qint64 pid : processesOf(program))
            ::kill(pid_t(pid), SIGTERM);
        first.waitForFinished(kHangGuardMs);
    });
    // Starts the program and finds its launcher window once it is shown.
    QString window;
    const auto startsShown = [&] {
        first.start(program, QStringList());
        return first.waitForStarted(kHangGuardMs)
               && QTest::qWaitFor([&] { return !(window = shownLauncherWindow(first.processId())).isEmpty(); },
                                  kHangGuardMs);
    };
    QVERIFY(startsShown());

    // Desktops match the window to its menu entry by its class.
    const QString wmClass = toolOutput(QStringLiteral("xprop"), {"-id", window, "WM_CLASS"});
    QVERIFY2(wmClass.endsWith(QStringLiteral(", \"%1\"").arg(entryValue(entry, QStringLiteral("StartupWMClass")))),
             qPrintable(wmClass));

    const QString autostartEntry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                   + QStringLiteral("/autostart/Kavrik.desktop");
    QCOMPARE(entryProgram(autostartEntry), program);

    // The menu entry is in the program's own index ...
    const QString shortcut = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                             + QStringLiteral("/Kavrik/Start Menu/Programs/Accessories/Kavrik.lnk");
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(shortcut).symLinkTarget(), entry, kHangGuardMs);

    // ... which the next start lists from the moment it is up. (The start that wrote the index
    // lists the entry only once it has read the index again beside the window: a line typed
    // before that finds only its web search.)
    first.terminate();
    QVERIFY(first.waitForFinished(kHangGuardMs));
    QVERIFY(startsShown());
    const qint64 firstPid = first.processId();

    // Chosen there, the entry starts the program once more. The window hides once the launch
    // is handed on; that start hands over to the running instance, which shows the window
    // again, and ends.
    const int emptyHeight = windowHeight(window);
    QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "20", "Kavrik"}) == 0);
    // The window grows once the search has listed the entry, the only one of that name.
    QTRY_VERIFY_WITH_TIMEOUT(windowHeight(window) > emptyHeight, kHangGuardMs);
    const QString started = QStringLiteral("Logger initialized");
    QCOMPARE(countInLogs(started), 2);
    QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {"key", "Return"}) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(countInLogs(started), 3, kHangGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(processesOf(program), QSet<qint64>{firstPid}, kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(!shownLauncherWindow(firstPid).isEmpty(), kHangGuardMs);

    ::kill(pid_t(firstPid), SIGTERM);
    QVERIFY(first.waitForFinished(kHangGuardMs));
    const ToolRun removal = uninstall();
    QVERIFY2(removal.exitCode == 0, qPrintable(removal.output));
    QCOMPARE(treeOf(temporary.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
