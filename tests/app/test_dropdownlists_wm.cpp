// The drop-down lists of the settings page and the task page under a window manager, with the
// program's own style sheet in either look: opened with a click through the X server, a list
// shows every one of its items, with no scroll arrow.
#include "hangguard.h"
#include "pluginmanager.h"
#include "settings.h"
#include "settingsview.h"
#include "taskservice.h"
#include "thememanager.h"
#include "todoview.h"
#include "userinput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <memory>

class TestDropDownLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openListShowsEveryItem_data();
    void openListShowsEveryItem();
    void cleanup();

private:
    // The combo box a row names, on its page.
    QComboBox *list(const QString &name) const;

    Settings m_settings;
    PluginManager m_plugins;
    TaskService m_tasks;
    std::unique_ptr<SettingsView> m_settingsPage;
    std::unique_ptr<TodoView> m_taskPage;
};

void TestDropDownLists::initTestCase()
{
    m_settingsPage = std::make_unique<SettingsView>(&m_settings, &m_plugins);
    m_settingsPage->resize(620, 440);
    m_taskPage = std::make_unique<TodoView>(&m_tasks);
    m_taskPage->resize(480, 420);
}

QComboBox *TestDropDownLists::list(const QString &name) const
{
    if (name == QLatin1String("task filter"))
        return m_taskPage->findChild<QComboBox *>();
    // The theme list carries its values as item data, the engine list its names alone.
    for (QComboBox *combo : m_settingsPage->findChildren<QComboBox *>())
        if (combo->itemData(0).isValid() == (name == QLatin1String("theme")))
            return combo;
    return nullptr;
}

void TestDropDownLists::openListShowsEveryItem_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("items");
    for (const char *look : {"light", "dark"}) {
        QTest::addRow("%s, theme", look) << look << "theme" << 3;
        QTest::addRow("%s, search engine", look) << look << "search engine" << 4;
        QTest::addRow("%s, task filter", look) << look << "task filter" << 3;
    }
}

void TestDropDownLists::openListShowsEveryItem()
{
    QFETCH(QString, look);
    QFETCH(QString, list);
    QFETCH(int, items);

    ThemeManager theme;
    theme.setTheme(look);
    qApp->setStyleSheet(theme.styleSheet());
    QComboBox *combo = this->list(list);
    QVERIFY(combo);
    QCOMPARE(combo->count(), items);
    // Each page is shown once and stays: a window shown again takes its place from the window
    // manager only some time after it is mapped.
    QWidget *page = combo->window();
    page->show();
    page->raise();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page, kHangGuardMs));

    // A click gives the box the focus first, as it does for a user, and then opens the list.
    QVERIFY(clickAt(combo->mapToGlobal(combo->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), kHangGuardMs);
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY(QTest::qWaitForWindowExposed(popup, kHangGuardMs));
    QTest::qWait(200);

    QAbstractItemView *view = combo->view();
    QVERIFY(popup->isAncestorOf(view));
    // Rows as tall as the list's visible part allows; their width may run past it.
    const QPoint viewport = view->viewport()->mapTo(popup, QPoint());
    const QRect shown = QRect(viewport, view->viewport()->size()) & popup->rect();
    for (int row = 0; row < items; ++row) {
        const QRect item = view->visualRect(combo->model()->index(row, 0)).translated(viewport);
        QVERIFY2(item.top() >= shown.top() && item.bottom() <= shown.bottom(),
                 qPrintable(combo->itemText(row) + QStringLiteral(" is cut off")));
    }
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    // Besides the list, the popup holds only its scroll arrows.
    for (QWidget *child : popup->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != view)
            QVERIFY2(!child->isVisible(), child->metaObject()->className());
    }

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), kHangGuardMs);
}

void TestDropDownLists::cleanup()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

QTEST_MAIN(TestDropDownLists)
#include "test_dropdownlists_wm.moc"
