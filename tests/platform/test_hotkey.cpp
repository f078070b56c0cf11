/*
 * Checks Hotkey where no X11 display exists: each attempt to register fails and leaves a reason in
 * errorString, while the shortcut is still stored and the object keeps answering. A second case
 * shows that a sequence of several combinations is cut to its first one, with a warning.
 */
#include "hotkey.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Without an X11 display (offscreen here, Wayland for a user) no hotkey can be grabbed:
// registration must fail cleanly, say why, and leave the object usable.
class TestHotkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registrationFailsWithoutX11();
    void onlyTheFirstCombinationIsKept();
};

void TestHotkey::registrationFailsWithoutX11()
{
    const QString noDisplay = QStringLiteral("global hotkeys need an X11 display");
    Hotkey constructed(QKeySequence(QStringLiteral("Ctrl+Alt+Space")), true);
    QVERIFY(!constructed.isRegistered());
    QCOMPARE(constructed.errorString(), noDisplay);

    Hotkey hotkey;
    QSignalSpy changes(&hotkey, &Hotkey::registeredChanged);
    // With no shortcut yet, the missing keys are reported rather than the missing display.
    QVERIFY(!hotkey.setRegistered(true));
    QCOMPARE(hotkey.errorString(), QStringLiteral("it has no keys"));
    QVERIFY(!hotkey.setShortcut(QKeySequence(QStringLiteral("Ctrl+F1")), true));
    QCOMPARE(hotkey.errorString(), noDisplay);
    QVERIFY(!hotkey.isRegistered());
    QVERIFY(!hotkey.property("registered").toBool());
    QCOMPARE(hotkey.shortcut(), QKeySequence(QStringLiteral("Ctrl+F1")));

    QVERIFY(!hotkey.setRegistered(true));
    // Unregistering a hotkey that was never registered succeeds; since the state never changed,
    // the spy sees no registeredChanged.
    QVERIFY(hotkey.setRegistered(false));
    QCOMPARE(changes.count(), 0);
}

void TestHotkey::onlyTheFirstCombinationIsKept()
{
    Hotkey hotkey;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Only the first key combination"));
    // Passing false stores the shortcut without trying to grab it, so this succeeds even here.
    QVERIFY(hotkey.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+K, Ctrl+B")), false));
    QCOMPARE(hotkey.shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    QVERIFY(!hotkey.isRegistered());
}

QTEST_MAIN(TestHotkey)
#include "test_hotkey.moc"
