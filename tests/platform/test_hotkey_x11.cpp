#include "hotkey.h"
#include "x11testclient.h"

#include <QGuiApplication>
#include <QRegularExpression>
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

private:
    // Proves a press did not fire: a later press of this sentinel does, and X keeps order.
    void expectNoActivation(QSignalSpy &spy, const QString &pressed);

    X11TestClient m_other;
};

void TestHotkeyX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_other.isConnected());
}

void TestHotkeyX11::expectNoActivation(QSignalSpy &spy, const QString &pressed)
{
    Hotkey sentinel(keys("Ctrl+Alt+F12"), true);
    QVERIFY(sentinel.isRegistered());
    QSignalSpy sentinelSpy(&sentinel, &Hotkey::activated);
    QVERIFY(pressKeys(pressed));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+F12")));
    QTRY_COMPARE(sentinelSpy.count(), 1);
    QCOMPARE(spy.count(), 0);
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
    QTRY_COMPARE(spy.count(), 1);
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
    QTRY_COMPARE(spy.count(), 1);
}

void TestHotkeyX11::releasedKeysAreFreeAgain()
{
    using namespace XKeys;
    Hotkey hotkey(keys("Ctrl+Alt+Space"), true);
    QVERIFY(!m_other.canGrab(Space, Control | Alt));

    QVERIFY(hotkey.setRegistered(false));
    QTRY_VERIFY(m_other.canGrab(Space, Control | Alt | NumLock | Lock));

    QVERIFY(hotkey.setRegistered(true));
    QVERIFY(hotkey.setShortcut(keys("Ctrl+Alt+T"), true));
    QTRY_VERIFY(m_other.canGrab(Space, Control | Alt));
    QVERIFY(!m_other.canGrab(T, Control | Alt | Lock));

    auto doomed = std::make_unique<Hotkey>(keys("Ctrl+Alt+Space"), true);
    QVERIFY(doomed->isRegistered());
    doomed.reset();
    QTRY_VERIFY(m_other.canGrab(Space, Control | Alt | NumLock));
}

void TestHotkeyX11::combinationHeldElsewhereIsRefused()
{
    using namespace XKeys;
    QVERIFY(m_other.grab(F5, Control | Alt));
    Hotkey hotkey;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another program holds it"));
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+Alt+F5"), true));
    QVERIFY(!hotkey.isRegistered());
    m_other.ungrabAll();

    // Held only with NumLock on: the grabs that did succeed must not stay behind.
    QVERIFY(m_other.grab(F5, Control | Alt | NumLock));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another program holds it"));
    QVERIFY(!hotkey.setRegistered(true));
    m_other.ungrabAll();
    QTRY_VERIFY(m_other.canGrab(F5, Control | Alt));
    QVERIFY(m_other.canGrab(F5, Control | Alt | Lock));

    // Once the other program lets go, the same hotkey registers.
    QVERIFY(hotkey.setRegistered(true));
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
    QTRY_COMPARE(firstSpy.count(), 1);
    QTRY_COMPARE(secondSpy.count(), 1);

    // The grab stays while one user is left.
    first.reset();
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE(secondSpy.count(), 2);

    QVERIFY(second.setRegistered(false));
    QTRY_VERIFY(m_other.canGrab(Space, Control | Alt));
}

void TestHotkeyX11::unknownKeyNeverGrabs()
{
    using namespace XKeys;
    Hotkey hotkey;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown key"));
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+Foo"), true));
    QVERIFY(!hotkey.isRegistered());
    // A grab of "any key" would hold every Ctrl combination of the keyboard.
    QVERIFY(m_other.canGrab(A, Control));
    QVERIFY(m_other.canGrab(A, 0));

    // A key the keyboard cannot produce is refused as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no key produces it"));
    QVERIFY(!hotkey.setShortcut(keys("Ctrl+F35"), true));
}

QTEST_MAIN(TestHotkeyX11)
#include "test_hotkey_x11.moc"
