// The real program under a window manager with several workspaces and a tray host: the window
// left shown on one workspace is brought to the workspace the user switched to by the first
// press of the hotkey, a click on the floating icon or on the tray icon, or the tray menu's
// "Show"; a press hides it only where it is shown. Input goes through the X server (xdotool).
#include "hangguard.h"
#include "programrun.h"
#include "programwindows.h"
#include "userinput.h"

class TestWorkspacesWm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstPressBringsTheWindow_data();
    void firstPressBringsTheWindow();

private:
    // The press of the given kind, as a user makes it; clicks on the tray icon go to its upper
    // half first, then to its lower one, as two clicks close together in time and place would
    // make a double click.
    bool press(const QString &kind, bool again = false);
    QRect floatingIcon() const;

    QProcess m_trayer;
    QRect m_panel;
    ProgramRun m_run;
};

void TestWorkspacesWm::initTestCase()
{
    QVERIFY(xdotoolOutput({QStringLiteral("get_num_desktops")}).toInt() >= 2);
    startTrayHost(m_trayer);
    QVERIFY(m_trayer.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(!trayPanel().isNull(), kHangGuardMs);
    m_panel = trayPanel();
    QVERIFY(m_run.start());
    QTRY_VERIFY_WITH_TIMEOUT(!floatingIcon().isNull(), kHangGuardMs);
    QVERIFY(trayIconOf(m_run.program().processId(), m_panel).pid != 0);
}

void TestWorkspacesWm::cleanupTestCase()
{
    m_run.stop();
    m_trayer.terminate();
    m_trayer.waitForFinished(kHangGuardMs);
}

QRect TestWorkspacesWm::floatingIcon() const
{
    for (const XWindow &window : programWindows())
        if (!isLauncher(window) && window.geometry.height() == 48 && !m_panel.contains(window.geometry))
            return window.geometry;
    return {};
}

bool TestWorkspacesWm::press(const QString &kind, bool again)
{
    const qint64 pid = m_run.program().processId();
    if (kind == QLatin1String("hotkey"))
        return pressKey(QStringLiteral("ctrl+alt+space"));
    if (kind == QLatin1String("floating icon"))
        return xdotool(QStringList{QStringLiteral("mousemove"), QString::number(floatingIcon().center().x()),
                                   QString::number(floatingIcon().center().y()), QStringLiteral("click"), QStringLiteral("1")});
    if (kind == QLatin1String("tray icon")) {
        const QPoint at = trayIconOf(pid, m_panel).geometry.center() + QPoint(0, again ? 8 : -8);
        return xdotool(QStringList{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("1")});
    }
    return chooseFromTrayMenu(pid, m_panel, 1);
}

void TestWorkspacesWm::firstPressBringsTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("toggles"); // a second press hides the window again
    QTest::newRow("hotkey") << "hotkey" << true;
    QTest::newRow("floating icon") << "floating icon" << true;
    QTest::newRow("tray icon") << "tray icon" << true;
    QTest::newRow("tray menu Show") << "tray menu" << false;
}

void TestWorkspacesWm::firstPressBringsTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(bool, toggles);
    // Shown on the first workspace, away from where the window manager would place it.
    QVERIFY(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    if (!launcherShown())
        QVERIFY(pressKey(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    const QString window = shownLauncherId();
    QVERIFY(xdotool({QStringLiteral("windowmove"), window, QStringLiteral("300"), QStringLiteral("200")}));
    QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(window).topLeft(), QPoint(300, 200), kHangGuardMs);
    const QRect placed = windowGeometry(window);

    QVERIFY(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QVERIFY(press(kind));
    // It comes to the second workspace, in its place, with the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QCOMPARE(shownLauncherId(), window);
    QTRY_COMPARE_WITH_TIMEOUT(xdotoolOutput({QStringLiteral("get_desktop_for_window"), window}), QStringLiteral("1"),
                              kHangGuardMs);
    QVERIFY(waitForKeyboardFocus(window.toULongLong()));
    QCOMPARE(windowGeometry(window), placed);

    if (toggles) {
        QVERIFY(press(kind, true));
        QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    }
}

QTEST_GUILESS_MAIN(TestWorkspacesWm)
#include "test_workspaces_wm.moc"
