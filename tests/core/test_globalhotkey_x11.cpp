#include "globalhotkey.h"
#include "hangguard.h"
#include "x11testclient.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The main hotkey Ctrl+Alt+Space and the plugin hotkey Ctrl+Alt+T of "todo", with what they
// report.
struct BoundHotkeys
{
    bool bind()
    {
        return hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+Space"))
               && hotkeys.registerPluginHotkey(QStringLiteral("todo"), QStringLiteral("Ctrl+Alt+T"));
    }

    GlobalHotkey hotkeys;
    QSignalSpy main{&hotkeys, &GlobalHotkey::activated};
    QSignalSpy commands{&hotkeys, &GlobalHotkey::commandActivated};
};

} // namespace

// GlobalHotkey with real grabs and real presses on a private X server.
class TestGlobalHotkeyX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pressesReachTheirSignals();
    void setHotkeyDropsThePreviousBinding();
    void clearedPluginHotkeysAreSilentAndFree();
    void suspensionLetsGoOfEveryKey();

private:
    X11TestClient m_other;
};

void TestGlobalHotkeyX11::initTestCase()
{
    QVERIFY(m_other.isConnected());
}

void TestGlobalHotkeyX11::pressesReachTheirSignals()
{
    BoundHotkeys bound;
    auto &[hotkeys, main, commands] = bound;
    QVERIFY(bound.bind());
    // Registered again under the same word: still one signal per press.
    QVERIFY(hotkeys.registerPluginHotkey(QStringLiteral("todo"), QStringLiteral("Ctrl+Alt+T")));

    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+t")));
    QTRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, kHangGuardMs);
    QCOMPARE(commands.first().first().toString(), QStringLiteral("todo"));

    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(main.count(), 1, kHangGuardMs);
    QCOMPARE(commands.count(), 1);
}

void TestGlobalHotkeyX11::setHotkeyDropsThePreviousBinding()
{
    using namespace XKeys;
    GlobalHotkey hotkeys;
    QVERIFY(hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+Space")));
    // The same text again is unregistered and registered anew.
    QVERIFY(hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+Space")));

    QVERIFY(!hotkeys.setHotkey(QString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt), kHangGuardMs);

    // A refused new binding still leaves the old keys free.
    QVERIFY(hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+Space")));
    QVERIFY(m_other.grab(F5, Control | Alt));
    QVERIFY(!hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+F5")));
    m_other.ungrabAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt), kHangGuardMs);
}

void TestGlobalHotkeyX11::clearedPluginHotkeysAreSilentAndFree()
{
    using namespace XKeys;
    BoundHotkeys bound;
    auto &[hotkeys, main, commands] = bound;
    QVERIFY(bound.bind());
    QVERIFY(hotkeys.registerPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+F1")));

    hotkeys.clearPluginHotkeys();
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(T, Control | Alt), kHangGuardMs);
    QVERIFY(m_other.canGrab(F1, Control));

    // X delivers in order: once the main hotkey has arrived, the others would have too.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+t")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+F1")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(main.count(), 1, kHangGuardMs);
    QCOMPARE(commands.count(), 0);
}

// While suspended the keys are free for the window that has the focus; afterwards every hotkey
// holds its keys again, those bound meanwhile included, and fires.
void TestGlobalHotkeyX11::suspensionLetsGoOfEveryKey()
{
    using namespace XKeys;
    BoundHotkeys bound;
    auto &[hotkeys, main, commands] = bound;
    QVERIFY(bound.bind());

    hotkeys.setSuspended(true);
    QVERIFY(m_other.canGrab(Space, Control | Alt));
    QVERIFY(m_other.canGrab(T, Control | Alt));
    QVERIFY(!hotkeys.registerPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+F1")));
    QVERIFY(m_other.canGrab(F1, Control));

    hotkeys.setSuspended(false);
    QVERIFY(!m_other.canGrab(Space, Control | Alt));
    QVERIFY(!m_other.canGrab(T, Control | Alt));
    QVERIFY(!m_other.canGrab(F1, Control));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+t")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+F1")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(main.count(), 1, kHangGuardMs);
    QCOMPARE(commands.count(), 2);

    // A hotkey dropped while suspended stays dropped.
    hotkeys.setSuspended(true);
    QVERIFY(!hotkeys.setHotkey(QString()));
    hotkeys.clearPluginHotkeys();
    hotkeys.setSuspended(false);
    QVERIFY(m_other.canGrab(Space, Control | Alt));
    QVERIFY(m_other.canGrab(T, Control | Alt));
}

QTEST_MAIN(TestGlobalHotkeyX11)
#include "test_globalhotkey_x11.moc"
