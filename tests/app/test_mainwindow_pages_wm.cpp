// The launcher window with its real pages under a window manager (openbox) on a private X
// server, used with keys and clicks sent through the server: Escape closes an open drop-down
// list or menu before it hides the window, and a switched-off plugin's page stays shut.
#include "hangguard.h"
#include "settingsplugin.h"
#include "settingsview.h"
#include "todoplugin.h"
#include "userinput.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// A user's pause between two steps: time for the search (120 ms debounce) and the redraw. On a
// busy machine the keys may take longer to arrive: what a step needs is waited for.
constexpr int kPauseMs = 300;

bool key(const QString &name)
{
    const bool sent = xdotool({QStringLiteral("key"), name});
    QTest::qWait(kPauseMs);
    return sent;
}

bool type(const QString &text)
{
    const bool typed = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    QTest::qWait(kPauseMs);
    return typed;
}

// Clicks at the point to open a popup and presses Escape once it is open. A context menu runs
// an event loop of its own until it closes, so the Escape is sent from a timer, which runs in
// that loop too. True when a popup opened and the Escape closed it.
bool escapeFromPopup(const QPoint &at, int button)
{
    QProcess escape;
    bool opened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (opened || !QApplication::activePopupWidget())
            return;
        opened = true;
        escape.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    });
    watch.start(20);
    if (!clickAt(at, button))
        return false;
    return QTest::qWaitFor([&] {
        return opened && escape.state() == QProcess::NotRunning && !QApplication::activePopupWidget();
    }, kHangGuardMs);
}

QPoint centerOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QPoint centerOfRow(const QAbstractItemView *view, int row)
{
    return view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).center());
}

// The window with the real settings and task pages.
std::unique_ptr<WindowFixture> windowWithRealPages()
{
    return std::make_unique<WindowFixture>([](WindowFixture &f) {
        f.plugins.registerPlugin(new SettingsPlugin(&f.settings, &f.plugins, &f.plugins));
        f.plugins.registerPlugin(new TodoPlugin(&f.plugins));
    });
}

} // namespace

class TestMainWindowPagesWm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void escapeClosesThePopupFirst_data();
    void escapeClosesThePopupFirst();
    void disabledPluginsPageStaysShut_data();
    void disabledPluginsPageStaysShut();

private:
    // Where a click opens the named popup, with the page it lives on opened first.
    QPoint popupOpener(const QString &popup, int *button);

    std::unique_ptr<WindowFixture> m_window;
};

void TestMainWindowPagesWm::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    windowfixture::prepareEnvironment(0);
}

void TestMainWindowPagesWm::init()
{
    m_window = windowWithRealPages();
    QVERIFY(m_window->showActive());
    QTest::qWait(kPauseMs); // the window manager's placement
}

void TestMainWindowPagesWm::cleanup()
{
    m_window.reset();
}

QPoint TestMainWindowPagesWm::popupOpener(const QString &popup, int *button)
{
    WindowFixture &w = *m_window;
    *button = 1;
    if (popup == QLatin1String("theme list") || popup == QLatin1String("search engine list")) {
        if (!type(QStringLiteral("set")) || !key(QStringLiteral("Return")))
            return {};
        SettingsView *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = qobject_cast<SettingsView *>(w.stack->currentWidget())); },
                             kHangGuardMs))
            return {};
        const QList<QComboBox *> lists = page->findChildren<QComboBox *>();
        if (lists.size() != 2)
            return {};
        return centerOf(lists.at(popup == QLatin1String("theme list") ? 0 : 1));
    }
    if (popup == QLatin1String("task filter") || popup == QLatin1String("task menu")) {
        // The page puts the keys into its own line, which adds a task on Enter.
        if (!type(QStringLiteral("todo")) || !key(QStringLiteral("Return")) || !type(QStringLiteral("Task"))
            || !key(QStringLiteral("Return")))
            return {};
        QTreeWidget *tree = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    tree = w.stack->currentWidget()->findChild<QTreeWidget *>(QStringLiteral("todoTree"));
                    return tree && tree->topLevelItemCount() > 0;
                },
                kHangGuardMs))
            return {};
        if (popup == QLatin1String("task filter")) {
            auto *filter = w.stack->currentWidget()->findChild<QComboBox *>();
            return filter ? centerOf(filter) : QPoint();
        }
        *button = 3;
        return centerOfRow(tree, 0);
    }
    if (popup == QLatin1String("result row menu")) {
        *button = 3;
        return w.list->count() > 0 ? centerOfRow(w.list, 0) : QPoint();
    }
    if (popup == QLatin1String("pinned button menu")) {
        w.launcher.pinApp(windowfixture::shortcutPath(windowfixture::kShortcuts.first()), QStringLiteral("Pinned"), QString());
        QPushButton *pinned = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    pinned = w.window->findChild<QPushButton *>(QStringLiteral("pinnedAppButton"));
                    return pinned && pinned->isVisible();
                },
                kHangGuardMs))
            return {};
        *button = 3;
        return centerOf(pinned);
    }
    return {};
}

void TestMainWindowPagesWm::escapeClosesThePopupFirst_data()
{
    QTest::addColumn<QString>("popup");
    QTest::newRow("theme list") << QStringLiteral("theme list");
    QTest::newRow("search engine list") << QStringLiteral("search engine list");
    QTest::newRow("task filter") << QStringLiteral("task filter");
    QTest::newRow("task menu") << QStringLiteral("task menu");
    QTest::newRow("result row menu") << QStringLiteral("result row menu");
    QTest::newRow("pinned button menu") << QStringLiteral("pinned button menu");
}

void TestMainWindowPagesWm::escapeClosesThePopupFirst()
{
    QFETCH(QString, popup);
    MainWindow *window = m_window->window.get();
    int button = 1;
    const QPoint opener = popupOpener(popup, &button);
    QVERIFY(!opener.isNull());
    QWidget *pageBefore = m_window->stack->currentWidget();

    QVERIFY(escapeFromPopup(opener, button));
    QTest::qWait(kPauseMs);
    QVERIFY(window->isVisible());
    QCOMPARE(m_window->stack->currentWidget(), pageBefore);

    // With nothing open any more, Escape hides the window.
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(window->isHidden(), kHangGuardMs);
}

void TestMainWindowPagesWm::disabledPluginsPageStaysShut_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("autoEnter");
    QTest::newRow("disabled") << false << false;
    QTest::newRow("disabled, auto-enter on") << false << true;
    QTest::newRow("enabled") << true << false;
    QTest::newRow("enabled, auto-enter on") << true << true;
}

void TestMainWindowPagesWm::disabledPluginsPageStaysShut()
{
    QFETCH(bool, enabled);
    QFETCH(bool, autoEnter);
    WindowFixture &w = *m_window;
    w.settings.setPluginEnabled(QStringLiteral("todo"), enabled);
    w.settings.setPluginAutoEnter(autoEnter);

    QVERIFY(type(QStringLiteral("todo")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY(key(QStringLiteral("Return"))); // once more, on whatever is in front now

    const auto pageShown = [&] { return w.stack->isVisible() && w.stack->currentWidget() != w.list; };
    if (enabled) {
        QTRY_VERIFY_WITH_TIMEOUT(pageShown(), kHangGuardMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(w.rowTitles(), QStringList{QStringLiteral("Plugin disabled")}, kHangGuardMs);
        QVERIFY(!pageShown());
    }
    QVERIFY(w.window->isVisible());
}

QTEST_MAIN(TestMainWindowPagesWm)
#include "test_mainwindow_pages_wm.moc"
