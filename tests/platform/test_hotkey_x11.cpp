// xcb first: its headers must not see Qt's keyword macros.
#include <xcb/xcb.h>

#include "hangguard.h"
#include "hotkey.h"
#include "x11testclient.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QKeySequence keys(const char *text)
{
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

} // namespace

// Real key presses on a private X server, sent by xdotool as a user's keyboard would.
class TestHotkeyX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pressFires_data();
    void pressFires();
    void firesWhateverTheLockKeys_data();
    void firesWhateverTheLockKeys();
    void releasedKeysAreFreeAgain();
    void combinationHeldElsewhereIsRefused();
    void sameCombinationIsShared();
    void unknownKeyNeverGrabs();
    void heldKeyFiresOnce();
    void firesAfterKeyboardMapChange();

private:
    // Proves that the events already sent fire nothing more: a later press of a sentinel does,
    // and X keeps their order.
    void expectNoMoreActivations(QSignalSpy &spy);

    X11TestClient m_other;
};

void TestHotkeyX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_other.isConnected());
}

void TestHotkeyX11::expectNoMoreActivations(QSignalSpy &spy)
{
    const qsizetype before = spy.count();
    // Not Ctrl+Alt with a function key: the server takes those for switching consoles.
    Hotkey sentinel(keys("Ctrl+Shift+F12"), true);
    QVERIFY(sentinel.isRegistered());
    QSignalSpy sentinelSpy(&sentinel, &Hotkey::activated);
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+F12")));
    QTRY_COMPARE_WITH_TIMEOUT(sentinelSpy.count(), 1, kHangGuardMs);
    QCOMPARE(spy.count(), before);
}

void TestHotkeyX11::pressFires_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("space") << "Ctrl+Alt+Space" << "ctrl+alt+space";
    QTest::newRow("letter with shift") << "Ctrl+Shift+K" << "ctrl+shift+k";
    QTest::newRow("digit") << "Alt+7" << "alt+7";
    QTest::newRow("function key") << "Ctrl+F1" << "ctrl+F1";
    QTest::newRow("return") << "Alt+Return" << "alt+Return";
    QTest::newRow("page down") << "Ctrl+PgDown" << "ctrl+Next";
    QTest::newRow("arrow with meta") << "Meta+Left" << "super+Left";
    QTest::newRow("punctuation") << "Ctrl+," << "ctrl+comma";
    QTest::newRow("keypad") << "Ctrl+Num+*" << "ctrl+KP_Multiply";
}

void TestHotkeyX11::pressFires()
{
    QFETCH(QString, sequence);
    QFETCH(QString, pressed);

    Hotkey hotkey(keys(qPrintable(sequence)), true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy spy(&hotkey, &Hotkey::activated);
    QVERIFY(pressKeys(pressed));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
}

void TestHotkeyX11::firesWhateverTheLockKeys_data()
{
    QTest::addColumn<QStringList>("locks");
    QTest::newRow("num lock") << QStringList{"Num_Lock"};
    QTest::newRow("caps lock") << QStringList{"Caps_Lock"};
    QTest::newRow("both") << QStringList{"Num_Lock", "Caps_Lock"};
}

void TestHotkeyX11::firesWhateverTheLockKeys()
{
    QFETCH(QStringList, locks);

    Hotkey hotkey(keys("Ctrl+Alt+Space"), true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy spy(&hotkey, &Hotkey::activated);
    for (const QString &lock : locks)
        QVERIFY(pressKeys(lock));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    for (const QString &lock : locks)
        QVERIFY(pressKeys(lock)); // the locks go off again before anything can fail
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
}

void TestHotkeyX11::releasedKeysAreFreeAgain()
{
    using namespace XKeys;
    Hotkey hotkey(keys("Ctrl+Alt+Space"), true);
    QVERIFY(!m_other.canGrab(Space, Control | Alt));

    QVERIFY(hotkey.setRegistered(false));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt | NumLock | Lock), kHangGuardMs);

    QVERIFY(hotkey.setRegistered(true));
    QVERIFY(hotkey.setShortcut(keys("Ctrl+Alt+T"), true));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt), kHangGuardMs);
    QVERIFY(!m_other.canGrab(T, Control | Alt | Lock));

    auto doomed = std::make_unique<Hotkey>(keys("Ctrl+Alt+Space"), true);
    QVERIFY(doomed->isRegistered());
    doomed.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt | NumLock), kHangGuardMs);
}

void TestHotkeyX11::combinationHeldElsewhereIsRefused()
{
    using namespace XKeys;
    QVERIFY(m_other.grab(F5, Control | Alt));
    Hotkey hotkey;
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+Alt+F5"), true));
    QVERIFY(!hotkey.isRegistered());
    QCOMPARE(hotkey.errorString(), QStringLiteral("another program holds these keys"));
    m_other.ungrabAll();

    // Held only with NumLock on: the grabs that did succeed must not stay behind.
    QVERIFY(m_other.grab(F5, Control | Alt | NumLock));
    QVERIFY(!hotkey.setRegistered(true));
    QCOMPARE(hotkey.errorString(), QStringLiteral("another program holds these keys"));
    m_other.ungrabAll();
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(F5, Control | Alt), kHangGuardMs);
    QVERIFY(m_other.canGrab(F5, Control | Alt | Lock));

    // Once the other program lets go, the same hotkey registers.
    QVERIFY(hotkey.setRegistered(true));
    QCOMPARE(hotkey.errorString(), QString());
}

void TestHotkeyX11::sameCombinationIsShared()
{
    using namespace XKeys;
    auto first = std::make_unique<Hotkey>(keys("Ctrl+Alt+Space"), true);
    Hotkey second(keys("Ctrl+Alt+Space"), true);
    QVERIFY(first->isRegistered());
    QVERIFY(second.isRegistered());
    QSignalSpy firstSpy(first.get(), &Hotkey::activated);
    QSignalSpy secondSpy(&second, &Hotkey::activated);

    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(firstSpy.count(), 1, kHangGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.count(), 1, kHangGuardMs);

    // The grab stays while one user is left.
    first.reset();
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.count(), 2, kHangGuardMs);

    QVERIFY(second.setRegistered(false));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(Space, Control | Alt), kHangGuardMs);
}

void TestHotkeyX11::unknownKeyNeverGrabs()
{
    using namespace XKeys;
    Hotkey hotkey;
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+Foo"), true));
    QVERIFY(!hotkey.isRegistered());
    QCOMPARE(hotkey.errorString(), QStringLiteral("its key is unknown"));
    // A grab of "any key" would hold every Ctrl combination of the keyboard.
    QVERIFY(m_other.canGrab(A, Control));
    QVERIFY(m_other.canGrab(A, 0));

    // A key the keyboard cannot produce is refused as well.
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+F35"), true));
    QCOMPARE(hotkey.errorString(), QStringLiteral("no key of the keyboard produces it"));
}

void TestHotkeyX11::heldKeyFiresOnce()
{
    Hotkey hotkey(keys("Ctrl+Alt+Space"), true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy spy(&hotkey, &Hotkey::activated);

    // Counts the key's presses as the server sends them, auto-repeats included; installed
    // after the hotkey's own filter, so it sees them first.
    struct PressCounter : QAbstractNativeEventFilter
    {
        bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
        {
            const auto *event = static_cast<const xcb_generic_event_t *>(message);
            presses += (event->response_type & ~0x80) == XCB_KEY_PRESS;
            return false;
        }
        int presses = 0;
    } counter;
    QCoreApplication::instance()->installNativeEventFilter(&counter);
    const auto removeCounter =
        qScopeGuard([&counter] { QCoreApplication::instance()->removeNativeEventFilter(&counter); });

    QVERIFY(holdKeys(QStringLiteral("ctrl+alt+space"), 1500));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
    QVERIFY2(counter.presses > 2, "the server sent no auto-repeat");
    expectNoMoreActivations(spy);

    // Pressed again after the release, it fires again.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kHangGuardMs);
}

void TestHotkeyX11::firesAfterKeyboardMapChange()
{
    using namespace XKeys;
    Hotkey hotkey(keys("Ctrl+Shift+F5"), true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy spy(&hotkey, &Hotkey::activated);

    // F5 now sits on the key that was F6: the hotkey follows it, and the old key is free.
    QVERIFY(m_other.swapKeys(F5, F6));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(F6, Control | Shift), kHangGuardMs);
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+F5")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kHangGuardMs);
    QVERIFY(!m_other.canGrab(F5, Control | Shift));

    QVERIFY(m_other.swapKeys(F5, F6));
    QTRY_VERIFY_WITH_TIMEOUT(m_other.canGrab(F6, Control | Shift), kHangGuardMs);
    QVERIFY(pressKeys(QStringLiteral("ctrl+shift+F5")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, kHangGuardMs);
}

QTEST_MAIN(TestHotkeyX11)
#include "test_hotkey_x11.moc"
