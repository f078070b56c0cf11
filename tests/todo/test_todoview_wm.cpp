// The task tree on a real X server with a window manager, used through the server as a user
// would: the context menu right after an edit in place, and the check boxes as the real style
// sheet draws them on the rows, in both looks.
#include "filecontent.h"
#include "hangguard.h"
#include "taskrepository.h"
#include "thememanager.h"
#include "todopage.h"
#include "userinput.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Each stored task as "title", or "title < parent's title" for a subtask, in order.
QStringList storedTree()
{
    const QJsonArray tasks = QJsonDocument::fromJson(contentOf(taskFile())).array();
    QHash<QString, QString> titles;
    for (const QJsonValue &task : tasks)
        titles.insert(task[QLatin1String("id")].toString(), task[QLatin1String("title")].toString());
    QStringList lines;
    for (const QJsonValue &task : tasks) {
        const QString parent = task[QLatin1String("parentId")].toString();
        lines.append(task[QLatin1String("title")].toString()
                     + (parent.isEmpty() ? QString() : QStringLiteral(" < ") + titles.value(parent)));
    }
    lines.sort();
    return lines;
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them;
// 3:1 is what they ask of the parts of a control.
double luminance(const QColor &colour)
{
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What the X server shows of the row: its background, the box on it (the bounding box of what
// differs from that background; the rows have no title), the contrast of the box's left edge
// with the row, and how many pixels inside the box are near white (a check mark).
struct RowLook
{
    QColor background;
    QRect box;
    double edgeContrast = 0;
    int whiteInside = 0;
};

RowLook lookOf(QTreeWidget *tree, QTreeWidgetItem *item)
{
    const QRect row = tree->visualItemRect(item);
    const QPoint origin = tree->viewport()->mapToGlobal(row.topLeft());
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, origin.x(), origin.y(), row.width(), row.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    RowLook look;
    if (shot.isNull())
        return look;
    const int middle = shot.height() / 2;
    look.background = shot.pixelColor(shot.width() - 12, middle);
    const auto differs = [&](const QColor &pixel) {
        return qAbs(pixel.red() - look.background.red()) + qAbs(pixel.green() - look.background.green())
                   + qAbs(pixel.blue() - look.background.blue())
               > 30;
    };
    // Clear of the row's rounded corners.
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() - 20; ++x)
            if (differs(shot.pixelColor(x, y)))
                look.box |= QRect(x, y, 1, 1);
    if (look.box.isEmpty())
        return look;
    const int edgeY = look.box.center().y();
    for (int x = look.box.left(); x <= look.box.left() + 1; ++x)
        look.edgeContrast = qMax(look.edgeContrast, contrast(shot.pixelColor(x, edgeY), look.background));
    const QRect inside = look.box.adjusted(3, 3, -3, -3);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (std::min({pixel.red(), pixel.green(), pixel.blue()}) >= 220)
                ++look.whiteInside;
        }
    }
    return look;
}

} // namespace

class TestTodoViewWm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void menuAfterAnEditActsOnTheClickedTask_data();
    void menuAfterAnEditActsOnTheClickedTask();
    void checkBoxesStandOut_data();
    void checkBoxesStandOut();
};

void TestTodoViewWm::init()
{
    QDir(Shell::dataFolder()).removeRecursively();
}

void TestTodoViewWm::cleanup()
{
    qApp->setStyleSheet(QString());
}

void TestTodoViewWm::menuAfterAnEditActsOnTheClickedTask_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("Delete") << "Delete" << QStringList{"Other", "Plan the trip"};
    QTest::newRow("Add Subtask") << "Add Subtask"
                                 << QStringList{"Book flights edited < Plan the trip", "New Subtask < Book flights edited",
                                                "Other", "Pick seats < Book flights edited", "Plan the trip"};
}

void TestTodoViewWm::menuAfterAnEditActsOnTheClickedTask()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, stored);
    Page page;
    const QString trip = page.task(QStringLiteral("Plan the trip"));
    const QString flights = page.task(QStringLiteral("Book flights"), trip);
    page.task(QStringLiteral("Pick seats"), flights);
    page.task(QStringLiteral("Other"));
    page.view.refresh();
    QVERIFY(page.show());

    // The title edited in place and left open: a click on the task, F2, End and the words.
    QTreeWidgetItem *item = itemTitled(page.tree, QStringLiteral("Book flights"));
    QVERIFY(pointerTo(page.tree->viewport()->mapToGlobal(page.tree->visualItemRect(item).center())));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE_WITH_TIMEOUT(page.view.currentTaskId(), flights, kHangGuardMs);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F2"), QStringLiteral("End")}));
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral(" edited")}));
    QLineEdit *editor = nullptr;
    const auto editorText = [&] {
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor && page.tree->viewport()->isAncestorOf(editor) ? editor->text() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(editorText(), QStringLiteral("Book flights edited"), kHangGuardMs);

    // Without Enter, a right click on the same task, where the editor leaves the row free: on
    // its check box. The press ends the edit, whose rebuild of the tree runs while the menu is
    // open; the entry is clicked on screen.
    const QRect editorArea = editor->geometry();
    MenuAnswer answer(choice, MenuAnswer::Through::X);
    QVERIFY(pointerTo(page.tree->viewport()->mapToGlobal(QPoint(editorArea.left() - 8, editorArea.center().y()))));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, kHangGuardMs);
    QCOMPARE(answer.entries, (QStringList{"Add Subtask", "Delete"}));
    QTRY_COMPARE_WITH_TIMEOUT(storedTree(), stored, kHangGuardMs);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestTodoViewWm::checkBoxesStandOut_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestTodoViewWm::checkBoxesStandOut()
{
    QFETCH(QString, theme);
    ThemeManager look;
    look.setTheme(theme);
    qApp->setStyleSheet(look.styleSheet());

    // Rows without a title: the box is all they show.
    Page page;
    for (const QString &id : {QStringLiteral("done"), QStringLiteral("open")}) {
        Task task = loose(id, QString(), id == QLatin1String("done"));
        task.title.clear();
        page.service.repository()->addTask(task);
    }
    page.filter->setCurrentIndex(1); // All
    QVERIFY(page.show());
    QVERIFY(QTest::qWaitForWindowExposed(&page.view, kHangGuardMs));
    // The pointer away from the rows, which it would light up.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(pointerTo(page.view.frameGeometry().right() < screen.width() - 40 ? screen.bottomRight() - QPoint(5, 5)
                                                                               : screen.bottomLeft() + QPoint(5, -5)));

    // Each row plain and selected: the box's edge stands out from the row, and a checked box
    // shows its check mark.
    for (int selected = 0; selected < 2; ++selected) {
        page.tree->setCurrentItem(page.tree->topLevelItem(selected));
        RowLook rows[2];
        const auto selectionShown = [&] {
            for (int row = 0; row < 2; ++row)
                rows[row] = lookOf(page.tree, page.tree->topLevelItem(row));
            return rows[selected].background != rows[1 - selected].background;
        };
        QTRY_VERIFY_WITH_TIMEOUT(selectionShown(), kHangGuardMs);
        for (int row = 0; row < 2; ++row) {
            const bool checked = page.tree->topLevelItem(row)->checkState(0) == Qt::Checked;
            const QString what = QStringLiteral("%1 box on a %2 row")
                                     .arg(checked ? "checked" : "open", row == selected ? "selected" : "plain");
            QVERIFY2(!rows[row].box.isEmpty(), qPrintable(what + QStringLiteral(": nothing to be seen")));
            QVERIFY2(rows[row].edgeContrast >= 3.0, qPrintable(QStringLiteral("%1: edge contrast %2 with the row's %3")
                                                                   .arg(what)
                                                                   .arg(rows[row].edgeContrast, 0, 'f', 2)
                                                                   .arg(rows[row].background.name())));
            if (checked)
                QVERIFY2(rows[row].whiteInside >= 6, qPrintable(what + QStringLiteral(": no check mark")));
        }
    }
}

QTEST_MAIN(TestTodoViewWm)
#include "test_todoview_wm.moc"
