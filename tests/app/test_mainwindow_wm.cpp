// The launcher window under a real window manager (openbox) on a private X server: where it
// comes back after hiding, its height after a round of searches that hide and show it, where
// typed keys go after a context menu, a quick click on its title bar, and the floating icon
// on every workspace. The window manager answers every move and resize of the window on its
// own time, which a bare X server never does.
#include "floaticon.h"
#include "hangguard.h"
#include "menuanswer.h"
#include "programwindows.h"
#include "thememanager.h"
#include "userinput.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QRegularExpression>

namespace {

// A user's pause between two steps: time for the search (120 ms debounce) and the redraw.
constexpr int kPauseMs = 150;

// Clears the line as a user does (Ctrl+A, Backspace; once more for a command word shown as a
// badge) and types the text, one key at a time, through the X server; after a user's pause,
// waits for the keys to arrive and the line to be searched, which on a busy machine can take
// longer.
bool retype(const WindowFixture &f, const QString &text)
{
    if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("BackSpace"),
                  QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}))
        return false;
    if (!text.isEmpty() && !xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}))
        return false;
    QTest::qWait(kPauseMs);
    return f.waitForSearch(text);
}

// The value of a property of a window (or of the root window) as xprop prints it after "=",
// or after "#" for a list of windows: "4294967295", "0x400006, 0x40001a".
QString windowProperty(const QString &name, WId window = 0)
{
    const QStringList target = window ? QStringList{QStringLiteral("-id"), QString::number(window)}
                                      : QStringList{QStringLiteral("-root")};
    const QString printed = toolOutput(QStringLiteral("xprop"), target + QStringList{name});
    return printed.section(QRegularExpression(QStringLiteral("[=#]")), 1).trimmed();
}

bool mapped(WId window)
{
    return toolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
        .contains(QLatin1String("Map State: IsViewable"));
}

bool key(const QString &name)
{
    const bool sent = xdotool({QStringLiteral("key"), name});
    QTest::qWait(kPauseMs);
    return sent;
}

} // namespace

class TestMainWindowWm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void positionKeptOverHideAndShow_data();
    void positionKeptOverHideAndShow();
    void listHeightAfterHidingRounds();
    void userResizeRaisesTheMaximum();
    void typingGoesToCommandLineAfterMenus();
    void quickClickOnTitleBarMovesNothing();
    void floatingIconOnEveryWorkspace();

private:
    // Hides or shows the window as the hotkey does, and waits for the window manager.
    bool pressHotkey();

    std::unique_ptr<WindowFixture> m_fixture;
};

void TestMainWindowWm::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Enough rows with an "e" to fill the window, and one that "editor" finds.
    windowfixture::prepareEnvironment(12);
    for (const QString &name : {QStringLiteral("Editor"), QStringLiteral("Helper"), QStringLiteral("Keeper"),
                                QStringLiteral("Meter"), QStringLiteral("Reeder"), QStringLiteral("Severn")}) {
        QFile file(windowfixture::shortcutPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestMainWindowWm::init()
{
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY(m_fixture->showActive());
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get(), kHangGuardMs));
    QTest::qWait(kPauseMs); // the window manager's placement
}

void TestMainWindowWm::cleanup()
{
    m_fixture.reset();
}

bool TestMainWindowWm::pressHotkey()
{
    MainWindow *window = m_fixture->window.get();
    const bool wasVisible = window->isVisible();
    window->toggleVisibility();
    const bool toggled = wasVisible ? QTest::qWaitFor([window] { return window->isHidden(); }, kHangGuardMs)
                                    : QTest::qWaitForWindowActive(window, kHangGuardMs);
    QTest::qWait(kPauseMs);
    return toggled;
}

void TestMainWindowWm::positionKeptOverHideAndShow_data()
{
    QTest::addColumn<bool>("movedByUser");
    QTest::newRow("placed by the window manager") << false;
    QTest::newRow("moved by the user") << true;
}

void TestMainWindowWm::positionKeptOverHideAndShow()
{
    QFETCH(bool, movedByUser);
    MainWindow *window = m_fixture->window.get();

    if (movedByUser) {
        // Dragged by its title bar: the window manager moves it.
        auto *titleBar = window->findChild<QWidget *>(QStringLiteral("windowTitleBar"));
        const QPoint before = window->pos();
        QVERIFY(dragHandedToTheWindowManager(titleBar->mapToGlobal(QPoint(200, titleBar->height() / 2)),
                                             QPoint(-160, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(window->pos(), before + QPoint(-160, 100), kHangGuardMs);
    }
    const QPoint kept = window->pos();

    // Another window now covers that place, so a window manager that placed the launcher anew
    // would put it elsewhere.
    QVERIFY(pressHotkey());
    QWidget other;
    other.setGeometry(window->geometry());
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, kHangGuardMs));

    for (int round = 0; round < 3; ++round) {
        QVERIFY(pressHotkey());
        QCOMPARE(window->pos(), kept);
        QVERIFY(pressHotkey());
    }
}

void TestMainWindowWm::listHeightAfterHidingRounds()
{
    // Each step resizes the window, and the window manager confirms each resize later, after
    // the window may have hidden, shown and resized again. A late confirmation must never pass
    // for a resize by the user, which alone changes how tall the list may grow.
    MainWindow *window = m_fixture->window.get();
    const int fullHeight = window->height();
    QCOMPARE(fullHeight, 460); // an empty line lists more rows than fit

    // The round: a line closed by a key that hides the window, the hotkey, and "e", whose rows
    // fill the window (once after a search with a single row).
    const struct {
        const char *line;
        const char *closingKey;
        const char *between;
    } steps[] = {{"calc 2^10", "Return", nullptr}, {"zzz foo", "Escape", nullptr}, {"calc 3", "Return", "editor"}};
    for (int round = 1; round <= 6; ++round) {
        for (const auto &step : steps) {
            QVERIFY(retype(*m_fixture, QString::fromLatin1(step.line)));
            QVERIFY(key(QString::fromLatin1(step.closingKey)));
            QTRY_VERIFY_WITH_TIMEOUT(window->isHidden(), kHangGuardMs);
            QVERIFY(pressHotkey());
            if (step.between) {
                QVERIFY(retype(*m_fixture, QString::fromLatin1(step.between)));
                QCOMPARE(m_fixture->list->count(), 1);
            }
            QVERIFY(retype(*m_fixture, QStringLiteral("e")));
            QTRY_COMPARE_WITH_TIMEOUT(window->height(), fullHeight, kHangGuardMs);
        }
    }
}

void TestMainWindowWm::userResizeRaisesTheMaximum()
{
    MainWindow *window = m_fixture->window.get();
    QVERIFY(retype(*m_fixture, QStringLiteral("e")));
    QTRY_COMPARE_WITH_TIMEOUT(window->height(), 460, kHangGuardMs);

    // A drag of the bottom edge is the user's: the window manager resizes, and the list may
    // grow the window that far from then on.
    QVERIFY(dragHandedToTheWindowManager(window->mapToGlobal(QPoint(window->width() / 2, window->height() - 2)),
                                         QPoint(0, 160)));
    QTRY_VERIFY_WITH_TIMEOUT(window->height() >= 600, kHangGuardMs);
    const int dragged = window->height();
    QVERIFY(retype(*m_fixture, QStringLiteral("zzz")));
    QVERIFY(retype(*m_fixture, QStringLiteral("e")));
    QTRY_COMPARE_WITH_TIMEOUT(window->height(), dragged, kHangGuardMs);
}

void TestMainWindowWm::typingGoesToCommandLineAfterMenus()
{
    WindowFixture &f = *m_fixture;
    QVERIFY(retype(f, QString()));
    QCOMPARE(f.list->count() > 0, true);

    // Pins the first row from its menu: a right click on the row.
    const QPoint row = f.list->viewport()->mapToGlobal(f.list->visualItemRect(f.list->item(0)).center());
    {
        MenuAnswer answer(QStringLiteral("Pin to Start"));
        QVERIFY(clickAt(row, 3));
        QTRY_COMPARE_WITH_TIMEOUT(answer.entries, QStringList{QStringLiteral("Pin to Start")}, kHangGuardMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.launcher.pinCount(), 1, kHangGuardMs);
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    QTRY_COMPARE_WITH_TIMEOUT(f.edit->text(), QStringLiteral("ab"), kHangGuardMs);

    // The pinned button's menu, closed by the Escape key once it is on screen (a key sent
    // before would reach the window instead, on a busy machine); then keys are typed.
    QVERIFY(retype(f, QString()));
    auto *button = f.pinnedBar->findChild<QPushButton *>(QStringLiteral("pinnedAppButton"));
    QVERIFY(button);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kHangGuardMs);
    {
        MenuAnswer dismiss(QString(), MenuAnswer::Through::X);
        QVERIFY(clickAt(button->mapToGlobal(button->rect().center()), 3));
        QTRY_VERIFY_WITH_TIMEOUT(dismiss.answered, kHangGuardMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), kHangGuardMs);
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("cd")}));
    QTRY_COMPARE_WITH_TIMEOUT(f.edit->text(), QStringLiteral("cd"), kHangGuardMs);
    QVERIFY(f.window->isVisible());
    QCOMPARE(QApplication::focusWidget(), f.edit);
}

void TestMainWindowWm::quickClickOnTitleBarMovesNothing()
{
    // The press hands the move to the window manager, which may take the pointer over only
    // after the button is up again: the window must not follow the pointer then.
    QVERIFY(m_fixture->titleBarTapsMoveNothing());
}

void TestMainWindowWm::floatingIconOnEveryWorkspace()
{
    MainWindow *window = m_fixture->window.get();
    ThemeManager theme;
    FloatIcon icon(&m_fixture->settings, &theme, window);
    icon.move(window->geometry().center());
    icon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&icon, kHangGuardMs));
    QVERIFY(pressHotkey());

    // On another workspace the icon is still there, and the window shown there lies below it.
    QVERIFY(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(windowProperty(QStringLiteral("_NET_CURRENT_DESKTOP")), QStringLiteral("1"),
                              kHangGuardMs);
    QVERIFY(pressHotkey());
    QTRY_VERIFY_WITH_TIMEOUT(mapped(icon.winId()), kHangGuardMs);
    QCOMPARE(windowProperty(QStringLiteral("_NET_WM_DESKTOP"), icon.winId()), QStringLiteral("4294967295"));
    QVERIFY(window->geometry().intersects(icon.geometry()));
    const QStringList stacking = windowProperty(QStringLiteral("_NET_CLIENT_LIST_STACKING")).split(QStringLiteral(", "));
    const auto place = [&](WId id) { return stacking.indexOf(QStringLiteral("0x%1").arg(id, 0, 16)); };
    QVERIFY2(place(window->winId()) >= 0 && place(icon.winId()) > place(window->winId()), qPrintable(stacking.join(' ')));

    // Hidden and shown again (the option switched off and on), it still is.
    // The window manager lets the hidden icon go, and forgets its workspaces with it.
    icon.hide();
    QTRY_VERIFY_WITH_TIMEOUT(windowProperty(QStringLiteral("_NET_WM_DESKTOP"), icon.winId()).isEmpty(), kHangGuardMs);
    icon.show();
    QVERIFY(xdotool({QStringLiteral("set_desktop"), QStringLiteral("2")}));
    QTRY_COMPARE_WITH_TIMEOUT(windowProperty(QStringLiteral("_NET_CURRENT_DESKTOP")), QStringLiteral("2"),
                              kHangGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(mapped(icon.winId()), kHangGuardMs);
    QVERIFY(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
}

QTEST_MAIN(TestMainWindowWm)
#include "test_mainwindow_wm.moc"
