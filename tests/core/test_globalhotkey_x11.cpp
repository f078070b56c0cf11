#include "globalhotkey.h"
#include "hangguard.h"
#include "x11testclient.h"

#include <QRegularExpression>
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
    void oneCombinationOneAction_data();
    void oneCombinationOneAction();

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
    QTest::ignoreMessage(QtWarningMsg,
                         "The main hotkey \"Ctrl+Alt+F5\" is not registered: another program holds these keys");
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

void TestGlobalHotkeyX11::oneCombinationOneAction_data()
{
    QTest::addColumn<QStringList>("bindings"); // in this order: "main=<text>" or "<word>=<text>"
    QTest::addColumn<QString>("press");        // xdotool's keys; empty: nothing to press
    QTest::addColumn<QString>("fired");        // "main", a word, or empty
    QTest::addColumn<QStringList>("said");     // every hotkey the log names as not registered

    const QString heldByMain =
        QStringLiteral("The hotkey \"%1\" of plugin \"app\" is not registered: the main hotkey has these keys");
    QTest::newRow("a plugin on the main hotkey's keys")
        << QStringList{"main=Ctrl+Alt+K", "app=Ctrl+Alt+K"} << "ctrl+alt+k" << "main"
        << QStringList{heldByMain.arg("Ctrl+Alt+K")};
    QTest::newRow("the same keys written otherwise")
        << QStringList{"main=Ctrl+Alt+K", "app=alt+ctrl+k"} << "ctrl+alt+k" << "main"
        << QStringList{heldByMain.arg("alt+ctrl+k")};
    QTest::newRow("two signs of one key")
        << QStringList{"main=Ctrl+Shift+1", "app=Ctrl+Shift+!"} << "ctrl+shift+1" << "main"
        << QStringList{heldByMain.arg("Ctrl+Shift+!")};
    QTest::newRow("the main hotkey moved onto a plugin's keys")
        << QStringList{"main=Ctrl+Alt+Space", "app=Ctrl+Alt+K", "main=Ctrl+Alt+K"} << "ctrl+alt+k" << "main"
        << QStringList{heldByMain.arg("Ctrl+Alt+K")};
    QTest::newRow("and off them again")
        << QStringList{"main=Ctrl+Alt+K", "app=Ctrl+Alt+K", "main=Ctrl+Alt+Space"} << "ctrl+alt+k" << "app"
        << QStringList{heldByMain.arg("Ctrl+Alt+K")};
    const QString heldByApp = QStringLiteral(
        "The hotkey \"Ctrl+Alt+K\" of plugin \"todo\" is not registered: plugin \"app\" has these keys");
    QTest::newRow("two plugins") << QStringList{"main=Ctrl+Alt+Space", "app=Ctrl+Alt+K", "todo=Ctrl+Alt+K"}
                                 << "ctrl+alt+k" << "app" << QStringList{heldByApp};
    QTest::newRow("two plugins the other way round")
        << QStringList{"main=Ctrl+Alt+Space", "todo=Ctrl+Alt+K", "app=Ctrl+Alt+K"} << "ctrl+alt+k" << "app"
        << QStringList{heldByApp};
    QTest::newRow("an unknown key")
        << QStringList{"main=Ctrl+Alt+Nonsense", "todo=Ctrl+Alt+Nonsense"} << "" << ""
        << QStringList{"The main hotkey \"Ctrl+Alt+Nonsense\" is not registered: its key is unknown",
                       "The hotkey \"Ctrl+Alt+Nonsense\" of plugin \"todo\" is not registered: its key is unknown"};
    QTest::newRow("keys without a modifier")
        << QStringList{"main=Ctrl+Alt+Space", "calc=K"} << "k" << ""
        << QStringList{"The hotkey \"K\" of plugin \"calc\" is not registered: without Ctrl, Alt or Super (or a "
                       "function key) it would take its key from every program"};
}

// However two hotkeys come to share a combination, a press does one thing: the main hotkey
// keeps its keys, a plugin whose word sorts first keeps its own, and the log says which
// hotkey went without and why.
void TestGlobalHotkeyX11::oneCombinationOneAction()
{
    QFETCH(QStringList, bindings);
    QFETCH(QString, press);
    QFETCH(QString, fired);
    QFETCH(QStringList, said);

    for (const QString &line : std::as_const(said))
        QTest::ignoreMessage(QtWarningMsg, line.toUtf8().constData());
    QTest::failOnWarning(QRegularExpression(QStringLiteral("is not registered")));
    BoundHotkeys bound;
    auto &[hotkeys, main, commands] = bound;
    for (const QString &binding : std::as_const(bindings)) {
        const QString owner = binding.section(QLatin1Char('='), 0, 0);
        const QString text = binding.section(QLatin1Char('='), 1);
        if (owner == QLatin1String("main"))
            hotkeys.setHotkey(text);
        else
            hotkeys.registerPluginHotkey(owner, text);
    }
    if (press.isEmpty())
        return;

    // X delivers in order: once the sentinel's press has arrived, the other one has too.
    QVERIFY(hotkeys.registerPluginHotkey(QStringLiteral("sentinel"), QStringLiteral("Ctrl+F1")));
    QVERIFY(pressKeys(press));
    QVERIFY(pressKeys(QStringLiteral("ctrl+F1")));
    const bool mainFired = fired == QLatin1String("main");
    QStringList expected{QStringLiteral("sentinel")};
    if (!fired.isEmpty() && !mainFired)
        expected.prepend(fired);
    const auto reported = [&commands = commands] {
        QStringList words;
        for (const QList<QVariant> &signal : std::as_const(commands))
            words.append(signal.first().toString());
        return words;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reported(), expected, kHangGuardMs);
    QCOMPARE(main.count(), mainFired ? 1 : 0);
}

QTEST_MAIN(TestGlobalHotkeyX11)
#include "test_globalhotkey_x11.moc"
