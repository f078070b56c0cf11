// The real program on a private X server with a tray host, driven the way a user would:
// global hotkeys pressed with xdotool, clicks on the tray icon and its menu, second starts
// and restarts. What the program shows is read back from the server.
#include "hangguard.h"
#include "instanceguard.h"
#include "programwindows.h"
#include "x11testclient.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// The processes that have a launcher window, shown or not: one per running instance.
QSet<qint64> runningInstances()
{
    QSet<qint64> pids;
    for (const XWindow &window : programWindows(false))
        if (isLauncher(window))
            pids.insert(window.pid);
    return pids;
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Whether today's log of the program holds the text.
bool logSays(const QByteArray &text)
{
    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/Kavrik_")
              + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
}

// Starts the program and waits until its window is on screen.
bool startsWithWindow(QProcess &kavrik)
{
    kavrik.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    return kavrik.waitForStarted(kHangGuardMs) && QTest::qWaitFor(launcherShown, kHangGuardMs);
}

} // namespace

class TestDesktopX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void trayFloatingIconAndHotkeysFollowTheWindow();
    void mainHotkeyToggles_data();
    void mainHotkeyToggles();
    void pluginHotkeyShowsTheWindow();
    void secondStartShowsTheRunningWindow();
    void trayClicks();
    void trayMenuShowsTheWindow_data();
    void trayMenuShowsTheWindow();
    void restartLeavesOneInstance();
    void quitEndsTheProgram();
    void mainHotkeyHeldElsewhere();
    void typingKeysAreNeverTaken_data();
    void typingKeysAreNeverTaken();
    void pluginOnTheMainHotkeysKeys();

private:
    // The tray icon of the given instance, once the tray host has taken it in.
    XWindow trayIcon(qint64 pid);
    // Opens the tray menu and chooses its n-th item (1: "Show" ... 4: "Quit").
    bool chooseFromTrayMenu(int item);
    bool hideWithHotkey();
    qint64 onlyInstance();

    QProcess m_trayer;
    QProcess m_first;
    QRect m_panel;
};

void TestDesktopX11::initTestCase()
{
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    store.setValue(QStringLiteral("pluginHotkeys/calc"), QStringLiteral("Ctrl+Alt+C"));
    // An empty line lists nothing, so the window is only as tall as a page when one is open.
    store.setValue(QStringLiteral("showAllAppsWhenSearchEmpty"), false);
    store.sync();

    startTrayHost(m_trayer);
    QVERIFY(m_trayer.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(!trayPanel().isNull(), kHangGuardMs);
    m_panel = trayPanel();

    // A restarted copy inherits the output channels and would die writing its log to a pipe
    // that nobody reads once the first process has gone.
    m_first.setStandardOutputFile(QProcess::nullDevice());
    m_first.setStandardErrorFile(QProcess::nullDevice());
    QVERIFY(startsWithWindow(m_first));
}

void TestDesktopX11::trayFloatingIconAndHotkeysFollowTheWindow()
{
    // The start shows the window first and puts the rest off until it is on screen; all of
    // it is there shortly after.
    const qint64 pid = m_first.processId();
    const auto floatingIconShown = [&] {
        for (const XWindow &window : programWindows())
            if (window.pid == pid && !isLauncher(window) && !m_panel.contains(window.geometry))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(floatingIconShown(), kHangGuardMs);
    QVERIFY(trayIcon(pid).pid != 0);
    QVERIFY(hideWithHotkey());
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
}

void TestDesktopX11::cleanupTestCase()
{
    for (qint64 pid : runningInstances())
        ::kill(pid_t(pid), SIGTERM);
    m_first.waitForFinished(kHangGuardMs);
    m_trayer.terminate();
    m_trayer.waitForFinished(kHangGuardMs);
}

XWindow TestDesktopX11::trayIcon(qint64 pid)
{
    return trayIconOf(pid, m_panel);
}

bool TestDesktopX11::chooseFromTrayMenu(int item)
{
    return ::chooseFromTrayMenu(onlyInstance(), m_panel, item);
}

bool TestDesktopX11::hideWithHotkey()
{
    return launcherShown() && pressKeys(QStringLiteral("ctrl+alt+space"))
           && QTest::qWaitFor([] { return !launcherShown(); }, kHangGuardMs);
}

qint64 TestDesktopX11::onlyInstance()
{
    const QSet<qint64> pids = runningInstances();
    return pids.size() == 1 ? *pids.begin() : 0;
}

void TestDesktopX11::mainHotkeyToggles_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("no lock") << "";
    QTest::newRow("num lock") << "Num_Lock";
    QTest::newRow("caps lock") << "Caps_Lock";
}

void TestDesktopX11::mainHotkeyToggles()
{
    QFETCH(QString, lock);
    if (!lock.isEmpty())
        QVERIFY(pressKeys(lock));
    const bool hidden = pressKeys(QStringLiteral("ctrl+alt+space")) && QTest::qWaitFor([] { return !launcherShown(); },
                                                                                       kHangGuardMs);
    const bool shownAgain = pressKeys(QStringLiteral("ctrl+alt+space")) && QTest::qWaitFor(launcherShown, kHangGuardMs);
    if (!lock.isEmpty())
        QVERIFY(pressKeys(lock)); // off again before anything can fail
    QVERIFY(hidden);
    QVERIFY(shownAgain);
}

void TestDesktopX11::pluginHotkeyShowsTheWindow()
{
    QVERIFY(hideWithHotkey());
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+c")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    // It brings the window up; it never hides it.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+c")));
    QTest::qWait(200);
    QVERIFY(launcherShown());
}

void TestDesktopX11::secondStartShowsTheRunningWindow()
{
    QVERIFY(hideWithHotkey());
    QByteArray said;
    QVERIFY2(startHandsOver(QStringLiteral(KAVRIK_EXECUTABLE), QProcessEnvironment::systemEnvironment(), said),
             said.constData());
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QCOMPARE(runningInstances(), QSet<qint64>{m_first.processId()});
}

void TestDesktopX11::trayClicks()
{
    const XWindow tray = trayIcon(onlyInstance());
    QVERIFY(tray.pid != 0);
    // Clicks of one button close together in time and place would make a double click.
    const QPoint center = tray.geometry.center();
    const auto clickAt = [](const QPoint &at, int button) {
        return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
    };
    const QPoint upper = center - QPoint(0, 8);
    const QPoint lower = center + QPoint(0, 8);

    QVERIFY(launcherShown());
    QVERIFY(clickAt(upper, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QVERIFY(clickAt(lower, 1));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);

    // A right click opens the menu and toggles nothing; the middle button does nothing.
    QVERIFY(clickAt(center, 3));
    QTRY_VERIFY_WITH_TIMEOUT(!shownTrayMenu().isEmpty(), kHangGuardMs);
    QVERIFY(xdotool({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(shownTrayMenu().isEmpty(), kHangGuardMs);
    QVERIFY(clickAt(center, 2));
    QTest::qWait(200);
    QVERIFY(launcherShown());
}

void TestDesktopX11::trayMenuShowsTheWindow_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("hideFirst");
    QTest::addColumn<bool>("settingsPage");
    QTest::newRow("Show while hidden") << 1 << true << false;
    QTest::newRow("Show while shown") << 1 << false << false;
    QTest::newRow("Settings while hidden") << 2 << true << true;
}

void TestDesktopX11::trayMenuShowsTheWindow()
{
    QFETCH(int, item);
    QFETCH(bool, hideFirst);
    QFETCH(bool, settingsPage);
    if (hideFirst)
        QVERIFY(hideWithHotkey());
    QVERIFY(chooseFromTrayMenu(item));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QTest::qWait(200);
    QVERIFY(launcherShown());
    // A page makes the window 460 pixels tall; with no rows it is far shorter.
    constexpr int pageHeight = 460;
    if (settingsPage)
        QTRY_COMPARE_WITH_TIMEOUT(launcherGeometry().height(), pageHeight, kHangGuardMs);
    else
        QVERIFY(launcherGeometry().height() < pageHeight);
}

void TestDesktopX11::restartLeavesOneInstance()
{
    for (int round = 0; round < 3; ++round) {
        const qint64 before = onlyInstance();
        QVERIFY(before != 0);
        QVERIFY(chooseFromTrayMenu(3));
        // Two copies start and end here; under a sanitizer on a busy machine that takes its time.
        qint64 restarted = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (restarted = onlyInstance()) != 0 && restarted != before; },
                                 kHangGuardMs),
                 "no single new instance runs after the restart");
        if (round == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(m_first.state(), QProcess::NotRunning, kHangGuardMs);
            QCOMPARE(m_first.exitStatus(), QProcess::NormalExit);
            QCOMPARE(m_first.exitCode(), 0);
        }
        // The new copy is the running instance: it shows itself, owns the hotkeys and the tray,
        // and a later start hands over to it.
        QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
        QVERIFY(trayIcon(restarted).pid != 0);
        QVERIFY(hideWithHotkey());
        QByteArray said;
        QVERIFY2(startHandsOver(QStringLiteral(KAVRIK_EXECUTABLE), QProcessEnvironment::systemEnvironment(), said),
                 said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
        QVERIFY(onlyInstance() != 0);
    }
}

void TestDesktopX11::quitEndsTheProgram()
{
    const qint64 pid = onlyInstance();
    QVERIFY(pid != 0);
    QVERIFY(chooseFromTrayMenu(4));
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, kHangGuardMs);
    QVERIFY(runningInstances().isEmpty());
}

void TestDesktopX11::mainHotkeyHeldElsewhere()
{
    X11TestClient other;
    QVERIFY(other.grab(XKeys::Space, XKeys::Control | XKeys::Alt));

    QProcess kavrik;
    QVERIFY(startsWithWindow(kavrik));
    // The program runs on without its main hotkey and says why in its log.
    QTRY_VERIFY_WITH_TIMEOUT(
        logSays("The main hotkey \"Ctrl+Alt+Space\" is not registered: another program holds these keys"),
        kHangGuardMs);
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTest::qWait(200);
    QVERIFY(launcherShown());
    QCOMPARE(kavrik.state(), QProcess::Running);

    kavrik.terminate();
    QVERIFY(kavrik.waitForFinished(kHangGuardMs));
}

void TestDesktopX11::typingKeysAreNeverTaken_data()
{
    QTest::addColumn<QString>("key");      // in the settings file
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<int>("modifiers");    // X modifier bits of the key as typed
    QTest::addColumn<QString>("named");    // how the log names the hotkey
    QTest::newRow("plugin hotkey") << "pluginHotkeys/calc" << "A" << 0 << "The hotkey \"A\" of plugin \"calc\"";
    QTest::newRow("main hotkey") << "globalHotkey" << "Shift+A" << int(XKeys::Shift) << "The main hotkey \"Shift+A\"";
}

// A hotkey without Ctrl, Alt or Super in the settings file is not grabbed: its key still types
// in every other program, and the log says why.
void TestDesktopX11::typingKeysAreNeverTaken()
{
    QFETCH(QString, key);
    QFETCH(QString, hotkey);
    QFETCH(int, modifiers);
    QFETCH(QString, named);

    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    store.setValue(key, hotkey);
    store.sync();
    QProcess kavrik;
    QVERIFY(startsWithWindow(kavrik));
    const bool refused = QTest::qWaitFor(
        [&] { return logSays(named.toUtf8() + " is not registered: without Ctrl, Alt or Super"); },
        kHangGuardMs);
    // Another client can take the key only while no one holds it: while it reaches the window
    // that has the keyboard focus, as typing does.
    X11TestClient other;
    const bool free = other.canGrab(XKeys::A, uint16_t(modifiers));
    kavrik.terminate();
    QVERIFY(kavrik.waitForFinished(kHangGuardMs));
    store.remove(key);
    QVERIFY(free);
    QVERIFY(refused);
}

// A plugin hotkey on the main hotkey's keys in the settings file is not registered: the main
// hotkey goes on hiding and showing the window, and the log says why the plugin's is not there.
void TestDesktopX11::pluginOnTheMainHotkeysKeys()
{
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    store.setValue(QStringLiteral("globalHotkey"), QStringLiteral("Ctrl+Alt+K"));
    store.setValue(QStringLiteral("pluginHotkeys/app"), QStringLiteral("Ctrl+Alt+K"));
    store.sync();
    QProcess kavrik;
    QVERIFY(startsWithWindow(kavrik));
    QTRY_VERIFY_WITH_TIMEOUT(
        logSays("The hotkey \"Ctrl+Alt+K\" of plugin \"app\" is not registered: the main hotkey has these keys"),
        kHangGuardMs);
    // Both ways round: a press that also opened the app plugin would keep the window shown or
    // bring it back at once.
    for (const bool shown : {false, true, false, true})
        QVERIFY(pressKeys(QStringLiteral("ctrl+alt+k"))
                && QTest::qWaitFor([shown] { return launcherShown() == shown; }, kHangGuardMs));
    kavrik.terminate();
    QVERIFY(kavrik.waitForFinished(kHangGuardMs));
    store.remove(QStringLiteral("globalHotkey"));
    store.remove(QStringLiteral("pluginHotkeys/app"));
}

QTEST_GUILESS_MAIN(TestDesktopX11)
#include "test_desktop_x11.moc"
