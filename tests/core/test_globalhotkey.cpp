/*
 * Exercises GlobalHotkey's checks on hotkey text without any real grab, judging each call by its
 * return value, its warnings and how many Hotkey objects it leaves behind. Each test builds a
 * fresh GlobalHotkey, calls setHotkey, registerPluginHotkey or clearPluginHotkeys, and then counts
 * Hotkey children. A fresh object already counts one, so every plugin hotkey kept adds one to
 * that.
 */
#include "globalhotkey.h"
#include "hotkey.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The rules of GlobalHotkey that hold whether or not the system grants a hotkey. Offscreen no
// registration succeeds, so every valid text still reports false here.
class TestGlobalHotkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pluginHotkeyNeedsWordAndText_data();
    void pluginHotkeyNeedsWordAndText();
    void clearDropsEveryPluginHotkey();
    void mainHotkeyWithoutX11();
    void typingKeysAreRefused_data();
    void typingKeysAreRefused();

private:
    // findChildren searches recursively, so Hotkey objects nested at any depth are counted too.
    static int hotkeyCount(const GlobalHotkey &hotkeys)
    {
        return int(hotkeys.findChildren<Hotkey *>().size());
    }
};

void TestGlobalHotkey::pluginHotkeyNeedsWordAndText_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("created");
    QTest::newRow("empty text") << "todo" << "" << false;
    QTest::newRow("empty word") << "" << "Ctrl+Alt+T" << false;
    QTest::newRow("both") << "todo" << "Ctrl+Alt+T" << true;
    // A key name Qt cannot parse still keeps a plugin hotkey object, unlike empty text or an empty
    // word.
    QTest::newRow("unknown key") << "calc" << "Ctrl+Foo" << true;
}

void TestGlobalHotkey::pluginHotkeyNeedsWordAndText()
{
    QFETCH(QString, command);
    QFETCH(QString, sequence);
    QFETCH(bool, created);

    GlobalHotkey hotkeys;
    QVERIFY(!hotkeys.registerPluginHotkey(command, sequence));
    // Registration returns false in every row; only the count shows whether the plugin hotkey was
    // kept: 1 + 1 = 2, or the baseline 1.
    QCOMPARE(hotkeyCount(hotkeys), created ? 2 : 1);
}

void TestGlobalHotkey::clearDropsEveryPluginHotkey()
{
    GlobalHotkey hotkeys;
    hotkeys.registerPluginHotkey(QStringLiteral("todo"), QStringLiteral("Ctrl+Alt+T"));
    hotkeys.registerPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+Alt+C"));
    // A word registered again keeps one hotkey, not two.
    hotkeys.registerPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+Alt+K"));
    QCOMPARE(hotkeyCount(hotkeys), 3);

    hotkeys.clearPluginHotkeys();
    QCOMPARE(hotkeyCount(hotkeys), 1);
    // Clearing when no plugin hotkeys are left changes nothing and leaves the baseline.
    hotkeys.clearPluginHotkeys();
    QCOMPARE(hotkeyCount(hotkeys), 1);
}

void TestGlobalHotkey::mainHotkeyWithoutX11()
{
    GlobalHotkey hotkeys;
    QVERIFY(!hotkeys.setHotkey(QString()));
    QVERIFY(!hotkeys.setHotkey(QStringLiteral("Ctrl+Alt+Space")));
    // Neither the empty text nor a valid one adds a Hotkey object beyond the baseline.
    QCOMPARE(hotkeyCount(hotkeys), 1);
}

void TestGlobalHotkey::typingKeysAreRefused_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a letter") << "A" << false;
    QTest::newRow("Shift and a letter") << "Shift+A" << false;
    QTest::newRow("Space") << "Space" << false;
    QTest::newRow("a keypad digit") << "Num+5" << false;
    QTest::newRow("a function key") << "F5" << true;
    QTest::newRow("Shift and the last function key") << "Shift+F35" << true;
    QTest::newRow("Ctrl") << "Ctrl+A" << true;
    QTest::newRow("Alt") << "Alt+Shift+1" << true;
    QTest::newRow("Super") << "Meta+X" << true;
}

// A combination without Ctrl, Alt or Super would take a typing key from every program: the
// main hotkey and the plugin hotkeys refuse it, and say why.
void TestGlobalHotkey::typingKeysAreRefused()
{
    QFETCH(QString, sequence);
    QFETCH(bool, usable);

    const QString refusal = QStringLiteral("%1 is not registered: without Ctrl, Alt or Super (or a function key) it "
                                           "would take its key from every program");
    // The outer %1 is filled first with a phrase that itself carries the sequence, e.g. "Shift+A"
    // gives "The main hotkey \"Shift+A\" is not registered: …".
    const QString mainRefusal = refusal.arg(QStringLiteral("The main hotkey \"%1\"").arg(sequence));
    const QString pluginRefusal = refusal.arg(QStringLiteral("The hotkey \"%1\" of plugin \"calc\"").arg(sequence));
    if (usable) {
        // Usable rows fail on any refusal warning; refused rows must show both exact messages,
        // since unseen ignored messages fail the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("without Ctrl, Alt or Super")));
    } else {
        QTest::ignoreMessage(QtWarningMsg, mainRefusal.toUtf8());
        QTest::ignoreMessage(QtWarningMsg, pluginRefusal.toUtf8());
    }
    // Apart, since the main hotkey's keys are never a plugin's.
    GlobalHotkey main;
    QVERIFY(!main.setHotkey(sequence));
    GlobalHotkey plugins;
    QVERIFY(!plugins.registerPluginHotkey(QStringLiteral("calc"), sequence));
    // A refused plugin text leaves no Hotkey object; a usable one is kept although not granted.
    QCOMPARE(hotkeyCount(plugins), usable ? 2 : 1);
}

QTEST_MAIN(TestGlobalHotkey)
#include "test_globalhotkey.moc"
