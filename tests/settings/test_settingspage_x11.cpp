// The settings page of the real program on a private X server with a window manager, used
// from the keyboard as a user would: a theme chosen there repaints the window at once and the
// focus stays on the page; a plugin hotkey set and saved on the page opens that plugin, unless
// the main hotkey has its keys; the hotkey editors keep one combination and record the
// program's own hotkeys.
#include "hangguard.h"
#include "programwindows.h"
#include "userinput.h"
#include "x11testclient.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTest>

namespace {

QImage windowImage()
{
    const QRect area = launcherGeometry();
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Mean brightness (0 dark .. 255 light) of the window as the X server shows it.
int windowBrightness()
{
    const QImage image = windowImage();
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return int(sum / (qint64(image.width()) * image.height()));
}

// Whether the command line, under the title bar, shows a command word as its badge: a solid
// block of the accent colour at its left end (its focus frame is only two pixels wide).
bool badgeShown()
{
    const QImage image = windowImage();
    const auto isAccent = [](QRgb pixel) {
        return qAbs(qRed(pixel) - 0x0a) < 24 && qAbs(qGreen(pixel) - 0x84) < 24 && qAbs(qBlue(pixel) - 0xff) < 24;
    };
    int solidRows = 0;
    for (int y = 36; y < qMin(image.height(), 96); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < qMin(image.width(), 150); ++x) {
            run = isAccent(image.pixel(x, y)) ? run + 1 : 0;
            longest = qMax(longest, run);
        }
        if (longest >= 20)
            ++solidRows;
    }
    return solidRows >= 15;
}

bool press(const QString &keys, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        if (!pressKeys(keys))
            return false;
        QTest::qWait(60);
    }
    return true;
}

// Types a line into the command line and lets its search run before anything else is pressed.
bool type(const QString &text)
{
    const bool typed = QProcess::execute(QStringLiteral("xdotool"), {"type", "--delay", "40", text}) == 0;
    QTest::qWait(400);
    return typed;
}

QString stored(const QString &key)
{
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    return store.value(key).toString();
}

} // namespace

class TestSettingsPageX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void themeRepaintsTheWindow();
    void pluginHotkeyOpensThePlugin();
    void hotkeyEditorTakesTheProgramsHotkeys();
    void pluginHotkeyOnTheMainHotkeysKeys();

private:
    // Hides the window and brings it back with the main hotkey: shown again, the window puts
    // the focus in the command line. The focus must not be in a hotkey editor, which would
    // record the hotkey instead.
    bool focusCommandLine();
    // Brings the command line the focus (focusCommandLine) and empties it.
    bool emptyCommandLine();
    // Opens the page with its command word, typed into an emptied command line.
    bool openPage(const QString &word);
    // Records the keys in the main hotkey's editor and saves the page.
    bool saveMainHotkey(const QString &keys);
    // On the plugins section, records the keys in turn in the hotkey editor that lies so many
    // Tabs from the command line, and saves the page.
    bool savePluginHotkey(int editorTabs, const QStringList &keys);
    // Empties the command line, then whether the keys hide the window and show it again, and
    // only that: shown again, no command word has come into the command line.
    bool pressesToggle(const QString &keys);

    QProcess m_kavrik;
    // The main hotkey as xdotool presses it.
    QString m_mainKeys = QStringLiteral("ctrl+alt+space");
};

void TestSettingsPageX11::initTestCase()
{
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    store.setValue(QStringLiteral("theme"), QStringLiteral("light"));
    store.sync();

    m_kavrik.setStandardOutputFile(QProcess::nullDevice());
    m_kavrik.setStandardErrorFile(QProcess::nullDevice());
    m_kavrik.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    QVERIFY(m_kavrik.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QTest::qWait(300);
}

void TestSettingsPageX11::cleanupTestCase()
{
    m_kavrik.terminate();
    m_kavrik.waitForFinished(kHangGuardMs);
}

bool TestSettingsPageX11::focusCommandLine()
{
    if (launcherShown()
        && !(press(m_mainKeys) && QTest::qWaitFor([] { return !launcherShown(); }, kHangGuardMs)))
        return false;
    if (!(press(m_mainKeys) && QTest::qWaitFor(launcherShown, kHangGuardMs)))
        return false;
    return waitForKeyboardFocus(shownLauncherId().toULongLong());
}

bool TestSettingsPageX11::emptyCommandLine()
{
    // On a busy machine the window shows what the keys did some time after they were pressed.
    return focusCommandLine() && press(QStringLiteral("ctrl+a")) && press(QStringLiteral("BackSpace"), 8)
           && QTest::qWaitFor([] { return !badgeShown(); }, kHangGuardMs);
}

bool TestSettingsPageX11::openPage(const QString &word)
{
    // Enter on anything but the command word could start a program.
    return emptyCommandLine() && type(word) && QTest::qWaitFor(badgeShown, kHangGuardMs)
           && press(QStringLiteral("Return"));
}

void TestSettingsPageX11::themeRepaintsTheWindow()
{
    QVERIFY(focusCommandLine());
    QTRY_VERIFY_WITH_TIMEOUT(windowBrightness() > 200, kHangGuardMs);

    // "set" opens the page on its Settings section. From the command line the focus goes
    // through the section list, the page and the main hotkey to the theme box.
    QVERIFY(openPage(QStringLiteral("set")));
    QVERIFY(press(QStringLiteral("Tab"), 4));
    QVERIFY(press(QStringLiteral("Down"))); // Light -> Dark
    QTest::qWait(200);
    QVERIFY2(windowBrightness() > 200, "the theme changed before Save");
    QVERIFY(press(QStringLiteral("Tab"), 2)); // past the engine box to Save
    QVERIFY(press(QStringLiteral("space")));

    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("theme")), QStringLiteral("dark"), kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(windowBrightness() < 80, kHangGuardMs);
    QVERIFY(launcherShown()); // the page stays open after Save

    // The focus stays on Save, though the new look laid the page out anew: Space saves again,
    // and the engine box lies just before it.
    QVERIFY(press(QStringLiteral("space")));
    QTest::qWait(300);
    QVERIFY(launcherShown());
    QVERIFY(press(QStringLiteral("shift+Tab")));
    QVERIFY(press(QStringLiteral("Down"))); // Bing -> Google
    QVERIFY(press(QStringLiteral("Tab")));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("searchEngine")), QStringLiteral("Google"), kHangGuardMs);
    QVERIFY(launcherShown());
}

void TestSettingsPageX11::pluginHotkeyOpensThePlugin()
{
    // Section list, page, auto-enter box, the two bulk buttons, then the cards "app" and
    // "calc" with their Enabled box and hotkey editor each. The editor keeps the last of two
    // combinations.
    QVERIFY(savePluginHotkey(9, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+b")}));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("pluginHotkeys/calc")), QStringLiteral("Ctrl+B"), kHangGuardMs);

    // The new hotkey brings the window up with "calc " entered: an expression and Enter copy
    // its value.
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QVERIFY(press(QStringLiteral("ctrl+b")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(badgeShown(), kHangGuardMs); // without "calc", Enter would open a web search
    QVERIFY(type(QStringLiteral("6*7")));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("42"), kHangGuardMs);
}

void TestSettingsPageX11::hotkeyEditorTakesTheProgramsHotkeys()
{
    using namespace XKeys;
    // Another program can take the main hotkey only while the launcher has let go of it.
    X11TestClient other;
    const auto mainHotkeyFree = [&other] { return other.canGrab(Space, Control | Alt); };
    QVERIFY(!mainHotkeyFree());

    // Section list, page, then the main hotkey's editor: the program lets go of its hotkeys.
    QVERIFY(openPage(QStringLiteral("set")));
    QVERIFY(press(QStringLiteral("Tab"), 3));
    QTRY_VERIFY_WITH_TIMEOUT(mainHotkeyFree(), kHangGuardMs);

    // calc's hotkey, then the main hotkey: recorded, the last one kept, and the window stays.
    QVERIFY(press(QStringLiteral("ctrl+b")));
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTest::qWait(300);
    QVERIFY(launcherShown());

    // Out of the editor the hotkeys are the program's again. On the engine list and Save: the
    // new engine in the settings file tells that the save has reached it.
    QVERIFY(press(QStringLiteral("Tab")));
    QTRY_VERIFY_WITH_TIMEOUT(!mainHotkeyFree(), kHangGuardMs);
    QVERIFY(press(QStringLiteral("Tab")));
    QVERIFY(press(QStringLiteral("Down"))); // Google -> Baidu
    QVERIFY(press(QStringLiteral("Tab")));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("searchEngine")), QStringLiteral("Baidu"), kHangGuardMs);
    QSettings store(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
    QCOMPARE(store.value(QStringLiteral("globalHotkey"), QStringLiteral("Ctrl+Alt+Space")).toString(),
             QStringLiteral("Ctrl+Alt+Space"));
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);

    // The window hidden while the editor has the focus (a click on the floating icon) takes
    // the hotkeys back as well.
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QVERIFY(openPage(QStringLiteral("set")));
    QVERIFY(press(QStringLiteral("Tab"), 3));
    QTRY_VERIFY_WITH_TIMEOUT(mainHotkeyFree(), kHangGuardMs);
    QRect floatingIcon;
    for (const XWindow &window : programWindows())
        if (!isLauncher(window) && window.geometry.width() < 100)
            floatingIcon = window.geometry;
    QVERIFY(floatingIcon.isValid());
    QVERIFY(clickAt(floatingIcon.center()));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(!mainHotkeyFree(), kHangGuardMs);
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
}

bool TestSettingsPageX11::saveMainHotkey(const QString &keys)
{
    // Section list, page, the main hotkey's editor; then past the theme and engine boxes to Save.
    if (!openPage(QStringLiteral("set")) || !press(QStringLiteral("Tab"), 3) || !press(keys)
        || !press(QStringLiteral("Tab"), 3) || !press(QStringLiteral("space")))
        return false;
    m_mainKeys = keys;
    return true;
}

bool TestSettingsPageX11::savePluginHotkey(int editorTabs, const QStringList &keys)
{
    if (!openPage(QStringLiteral("plugin")) || !press(QStringLiteral("Tab"), editorTabs))
        return false;
    for (const QString &combination : keys) {
        if (!press(combination))
            return false;
    }
    // Out of the editor, then back in the command line, where Save lies behind the title bar's
    // close button and Cancel.
    return press(QStringLiteral("Tab")) && focusCommandLine() && press(QStringLiteral("shift+Tab"), 3)
           && press(QStringLiteral("space"));
}

bool TestSettingsPageX11::pressesToggle(const QString &keys)
{
    if (!emptyCommandLine())
        return false;
    for (const bool shown : {false, true}) {
        if (!press(keys) || !QTest::qWaitFor([shown] { return launcherShown() == shown; }, kHangGuardMs))
            return false;
        QTest::qWait(200);
        if (launcherShown() != shown || (shown && badgeShown()))
            return false;
    }
    return true;
}

// The page stores a plugin hotkey on the main hotkey's keys as the editor shows it, but the
// main hotkey keeps them: a press only shows or hides the window. When the main hotkey moves to
// other keys the plugin gets its own, and loses them again when the main hotkey comes back.
void TestSettingsPageX11::pluginHotkeyOnTheMainHotkeysKeys()
{
    // The app card's hotkey editor lies two before calc's.
    QVERIFY(savePluginHotkey(7, {QStringLiteral("ctrl+alt+space")}));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("pluginHotkeys/app")), QStringLiteral("Ctrl+Alt+Space"), kHangGuardMs);
    QVERIFY(pressesToggle(QStringLiteral("ctrl+alt+space")));

    QVERIFY(saveMainHotkey(QStringLiteral("ctrl+alt+m")));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("globalHotkey")), QStringLiteral("Ctrl+Alt+M"), kHangGuardMs);
    QVERIFY(pressesToggle(QStringLiteral("ctrl+alt+m")));
    QVERIFY(press(QStringLiteral("ctrl+alt+m")));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(launcherShown(), kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(badgeShown(), kHangGuardMs);

    QVERIFY(saveMainHotkey(QStringLiteral("ctrl+alt+space")));
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("globalHotkey")), QStringLiteral("Ctrl+Alt+Space"), kHangGuardMs);
    QVERIFY(pressesToggle(QStringLiteral("ctrl+alt+space")));
}

QTEST_MAIN(TestSettingsPageX11)
#include "test_settingspage_x11.moc"
