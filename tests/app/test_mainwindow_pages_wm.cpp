// The launcher window with its real pages under a window manager (openbox) on a private X
// server, used with keys and clicks sent through the server: Escape closes an open drop-down
// list or menu before it hides the window, and a switched-off plugin's page stays shut.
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

// A user's pause between two steps: time for the search (120 ms debounce) and the redraw.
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
    }, 10000);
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
        auto *page = qobject_cast<SettingsView *>(w.stack->currentWidget());
        const QList<QComboBox *> lists = page ? page->findChildren<QComboBox *>() : QList<QComboBox *>();
        if (lists.size() != 2)
            return {};
        return centerOf(lists.at(popup == QLatin1String("theme list") ? 0 : 1));
    }
    if (popup == QLatin1String("task filter") || popup == QLatin1String("task menu")) {
        // The page puts the keys into its own line, which adds a task on Enter.
        if (!type(QStringLiteral("todo")) || !key(QStringLiteral("Return")) || !type(QStringLiteral("Task"))
            || !key(QStringLiteral("Return")))
            return {};
        QWidget *page = w.stack->currentWidget();
        if (popup == QLatin1String("task filter")) {
            auto *filter = page->findChild<QComboBox *>();
            return filter ? centerOf(filter) : QPoint();
        }
        auto *tree = page->findChild<QTreeWidget *>(QStringLiteral("todoTree"));
        if (!tree || tree->topLevelItemCount() == 0)
            return {};
        *button = 3;
        return centerOfRow(tree, 0);
    }
    if (popup == QLatin1String("result row menu")) {
        *button = 3;
        return w.list->count() > 0 ? centerOfRow(w.list, 0) : QPoint();
    }
    if (popup == QLatin1String("pinned button menu")) {
        w.launcher.pinApp(windowfixture::shortcutPath(windowfixture::kShortcuts.first()), QStringLiteral("Pinned"), QString());
        QTest::qWait(kPauseMs);
        auto *pinned = w.window->findChild<QPushButton *>(QStringLiteral("pinnedAppButton"));
        *button = 3;
        return pinned && pinned->isVisible() ? centerOf(pinned) : QPoint();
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
    QTRY_VERIFY(window->isHidden());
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

    QVERIFY(w.window->isVisible());
    const bool pageShown = w.stack->isVisible() && w.stack->currentWidget() != w.list;
    QCOMPARE(pageShown, enabled);
    if (!enabled)
        QCOMPARE(w.rowTitles(), QStringList{QStringLiteral("Plugin disabled")});
}

QTEST_MAIN(TestMainWindowPagesWm)
#include "test_mainwindow_pages_wm.moc"
