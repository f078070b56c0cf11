// The floating icon: where it goes at start, what clicks, drags and its menu do, and how it
// paints itself. Runs offscreen with two screens configured for the platform: the primary one
// and one to its left.
#include "applauncher.h"
#include "floaticon.h"
#include "hangguard.h"
#include "mainwindow.h"
#include "menuanswer.h"
#include "pluginmanager.h"
#include "settings.h"
#include "thememanager.h"
#include "updater.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// The primary screen's geometry, which startPosition compares against the available geometry the
// platform reports; kDefaultCorner sits 60 pixels back from its last column 1919 and last row
// 1039, the same distance the shifted screen in startPositionWithoutPrimaryScreen shows.
const QRect kPrimary(0, 0, 1920, 1040);
// A second screen to the left of the primary. Stored places on it are rejected at start, though a
// drag may still carry the icon onto it.
const QRect kLeftScreen(-1280, 0, 1280, 1024);
const QPoint kDefaultCorner(1859, 979);

// Offscreen screens come from a JSON file named in the platform argument.
void configureScreens()
{
    // The file goes into TMPDIR, or /tmp when that is unset, and its path is then named in the
    // platform argument.
    const QString path = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")) + QStringLiteral("/screens.json");
    QFile file(path);
    // Without the file no screens can be configured, so the whole run stops here instead of
    // testing positions against the wrong screens.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // Builds one screen's JSON object from a name and a rectangle.
    const auto screen = [](const char *name, const QRect &r) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5,
                                 "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1})")
            .arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // The platform takes the screens in the order of their names: the first is the primary.
    file.write(QStringLiteral(R"({"screens": [%1, %2]})")
                   .arg(screen("a-primary", kPrimary), screen("b-left", kLeftScreen))
                   .toUtf8());
    // Qt reads QT_QPA_PLATFORM when the application object is created, so this must run before
    // QApplication is constructed, as main does.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

// Maps the global point into the widget's coordinates and delivers the event synchronously, so its
// effects can be checked on the next line. button is the one that changed, held is what stays
// pressed; for a release it is NoButton.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, local, QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press and release at the same point with no move between them, so the icon sees a click and not
// a drag.
void click(QWidget *widget, Qt::MouseButton button, const QPoint &global)
{
    sendMouse(widget, QEvent::MouseButtonPress, global, button, button);
    sendMouse(widget, QEvent::MouseButtonRelease, global, button, Qt::NoButton);
}

} // namespace

class TestFloatIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startPosition_data();
    void startPosition();
    void startPositionWithoutPrimaryScreen();

    void leftClickToggles_data();
    void leftClickToggles();
    void dragMovesWithoutToggling();
    void moveWithoutLeftButtonDoesNothing();
    void menu_data();
    void menu();

    void paintsFromThePalette_data();
    void paintsFromThePalette();
    void repaintsWhenThePaletteFlips();

private:
    QWidget *launcherWindow(bool real);

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<AppLauncher> m_launcher;
    std::unique_ptr<PluginManager> m_plugins;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<FloatIcon> m_icon;
};

// Clears every stored setting so each test starts with the icon never placed, and then sets the
// light theme.
void TestFloatIcon::init()
{
    QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear();
    m_settings = std::make_unique<Settings>();
    m_theme = std::make_unique<ThemeManager>();
    m_theme->setTheme(QStringLiteral("light"));
}

// The icon holds the settings, the theme and the window, and the window holds the launcher,
// plugins, settings and updater. So each holder is destroyed before the objects it points to.
void TestFloatIcon::cleanup()
{
    m_icon.reset();
    m_window.reset();
    m_plugins.reset();
    m_updater.reset();
    m_launcher.reset();
    m_theme.reset();
    m_settings.reset();
}

// The launcher window the icon toggles: a MainWindow, or any other widget.
QWidget *TestFloatIcon::launcherWindow(bool real)
{
    // Only a MainWindow needs the launcher, plugins and updater; the plain widget is a window with
    // none of them.
    if (real) {
        m_launcher = std::make_unique<AppLauncher>();
        m_plugins = std::make_unique<PluginManager>();
        m_updater = std::make_unique<Updater>();
        m_window = std::make_unique<MainWindow>(m_launcher.get(), m_plugins.get(), m_settings.get(), m_updater.get());
    } else {
        m_window = std::make_unique<QWidget>();
    }
    m_icon = std::make_unique<FloatIcon>(m_settings.get(), m_theme.get(), m_window.get());
    // A known start place, so tests can tell whether a click or a drag moved the icon and what was
    // stored.
    m_icon->move(400, 300);
    m_icon->show();
    return m_window.get();
}

void TestFloatIcon::startPosition_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("expected");
    // (-1, -1) is the stored value for an icon that was never placed.
    QTest::newRow("never placed") << QPoint(-1, -1) << kDefaultCorner;
    QTest::newRow("one coordinate negative") << QPoint(250, -3) << kDefaultCorner;
    QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("inside") << QPoint(800, 500) << QPoint(800, 500);
    // A place is kept while its top-left point lies on the primary screen, even if the 48-pixel
    // icon runs past the edge. 1920 and 1040 are one past the last column and row, so the next
    // rows fall back to the corner.
    QTest::newRow("partly on the primary screen") << QPoint(1900, 1020) << QPoint(1900, 1020);
    // Only the primary screen counts: a place on the other screen is replaced by the corner.
    QTest::newRow("on the screen to the left") << QPoint(-600, 300) << kDefaultCorner;
    QTest::newRow("right of every screen") << QPoint(1920, 100) << kDefaultCorner;
    QTest::newRow("below every screen") << QPoint(400, 1040) << kDefaultCorner;
    QTest::newRow("far away") << QPoint(5000, 4000) << kDefaultCorner;
    // The icon's far edge lies beyond the largest int: nothing may overflow on the way.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    QTest::newRow("largest coordinates") << QPoint(kMax, kMax) << kDefaultCorner;
    QTest::newRow("largest x") << QPoint(kMax, 500) << kDefaultCorner;
    QTest::newRow("largest y") << QPoint(800, kMax) << kDefaultCorner;
    // x + 47 is exactly the largest int, so the far edge of a 48-pixel icon is just representable,
    // yet it is still off every screen.
    QTest::newRow("an icon's width short of the largest") << QPoint(kMax - 47, kMax - 47) << kDefaultCorner;
    QTest::newRow("smallest coordinates") << QPoint(kMin, kMin) << kDefaultCorner;
}

void TestFloatIcon::startPosition()
{
    QFETCH(QPoint, stored);
    QFETCH(QPoint, expected);

    // Checks that the configured screens took effect, so a broken setup fails here and not as a
    // wrong position.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kPrimary);
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(FloatIcon::startPosition(stored), expected);
}

void TestFloatIcon::startPositionWithoutPrimaryScreen()
{
    // With no primary screen and no screens at all, even the never-placed marker comes back
    // unchanged.
    QCOMPARE(FloatIcon::startPosition(QPoint(-1, -1), nullptr, {}), QPoint(-1, -1));
    // The corner is counted from the last pixel row and column, wherever the screen lies.
    const QRect shifted(1280, 24, 1920, 1056);
    // The last column is 1280 + 1920 - 1 = 3199 and the last row 24 + 1056 - 1 = 1079; 60 back
    // from each gives (3139, 1019).
    QCOMPARE(FloatIcon::startPosition(QPoint(-1, -1), &shifted, {shifted}), QPoint(3139, 1019));
}

void TestFloatIcon::leftClickToggles_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<bool>("visibleBefore");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("launcher shown") << true << true << false;
    QTest::newRow("launcher hidden") << true << false << true;
    QTest::newRow("other widget shown") << false << true << false;
    // A plain widget is hidden by a click when shown, but a click never shows it.
    QTest::newRow("other widget hidden") << false << false << false;
}

void TestFloatIcon::leftClickToggles()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, visibleBefore);
    QFETCH(bool, visibleAfter);

    QWidget *window = launcherWindow(mainWindow);
    window->setVisible(visibleBefore);

    click(m_icon.get(), Qt::LeftButton, m_icon->mapToGlobal(QPoint(20, 20)));
    QCOMPARE(window->isVisible(), visibleAfter);
    // Every left release stores the place, moved or not.
    QCOMPARE(m_settings->floatIconPos(), QPoint(400, 300));
    QCOMPARE(m_icon->pos(), QPoint(400, 300));
}

void TestFloatIcon::dragMovesWithoutToggling()
{
    QWidget *window = launcherWindow(true);
    window->show();
    const QPoint grabbed = m_icon->mapToGlobal(QPoint(10, 30));

    // One pixel is already a drag.
    sendMouse(m_icon.get(), QEvent::MouseButtonPress, grabbed, Qt::LeftButton, Qt::LeftButton);
    // A move carries no changed button, only the left one held.
    sendMouse(m_icon.get(), QEvent::MouseMove, grabbed + QPoint(1, 0), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_icon.get(), QEvent::MouseButtonRelease, grabbed + QPoint(1, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_icon->pos(), QPoint(401, 300));
    QCOMPARE(m_settings->floatIconPos(), QPoint(401, 300));
    QVERIFY(window->isVisible());

    // A longer drag keeps the grabbed point under the pointer, also onto the left screen,
    // where the place is stored with a negative coordinate.
    const QPoint again = m_icon->mapToGlobal(QPoint(10, 30));
    sendMouse(m_icon.get(), QEvent::MouseButtonPress, again, Qt::LeftButton, Qt::LeftButton);
    sendMouse(m_icon.get(), QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_icon.get(), QEvent::MouseMove, QPoint(-500, 100), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_icon.get(), QEvent::MouseButtonRelease, QPoint(-500, 100), Qt::LeftButton, Qt::NoButton);
    // The pointer ends at (-500, 100), and the grab offset (10, 30) keeps it over the same icon
    // point, so the top-left is (-510, 70). The move through (200, 200) leaves no trace.
    QCOMPARE(m_icon->pos(), QPoint(-510, 70));
    QCOMPARE(m_settings->floatIconPos(), QPoint(-510, 70));
    QVERIFY(window->isVisible());

    // The next press without a move is a click again.
    click(m_icon.get(), Qt::LeftButton, m_icon->mapToGlobal(QPoint(5, 5)));
    QVERIFY(!window->isVisible());
}

void TestFloatIcon::moveWithoutLeftButtonDoesNothing()
{
    QWidget *window = launcherWindow(true);
    window->hide();
    const QPoint at = m_icon->mapToGlobal(QPoint(10, 10));

    // A move before any press, with nothing held, must not move the icon.
    sendMouse(m_icon.get(), QEvent::MouseMove, at + QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    sendMouse(m_icon.get(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // With only the right button held, the move is no drag, so the left release that follows still
    // counts as a click.
    sendMouse(m_icon.get(), QEvent::MouseMove, at + QPoint(30, 30), Qt::NoButton, Qt::RightButton);
    sendMouse(m_icon.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(m_icon->pos(), QPoint(400, 300));
    // That click showed the hidden window.
    QVERIFY(window->isVisible());

    // A middle click is ignored altogether.
    click(m_icon.get(), Qt::MiddleButton, at);
    QVERIFY(window->isVisible());
}

void TestFloatIcon::menu_data()
{
    QTest::addColumn<bool>("visibleBefore");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("firstEntry");
    QTest::addColumn<bool>("visibleAfter");
    QTest::addColumn<bool>("iconOption");
    // The first entry names the action for the window's current state. Choosing "Hide float icon"
    // turns the option off and leaves the window alone.
    QTest::newRow("hide window") << true << "Hide main window" << "Hide main window" << false << true;
    QTest::newRow("show window") << false << "Show main window" << "Show main window" << true << true;
    QTest::newRow("hide icon") << true << "Hide float icon" << "Hide main window" << true << false;
    // An empty choice closes the menu without picking anything.
    QTest::newRow("closed") << false << "" << "Show main window" << false << true;
}

void TestFloatIcon::menu()
{
    QFETCH(bool, visibleBefore);
    QFETCH(QString, choice);
    QFETCH(QString, firstEntry);
    QFETCH(bool, visibleAfter);
    QFETCH(bool, iconOption);

    QWidget *window = launcherWindow(true);
    window->setVisible(visibleBefore);

    // Set up before the right click, because the menu is answered during it; the entries it saw
    // are read afterwards.
    MenuAnswer answer(choice);
    click(m_icon.get(), Qt::RightButton, m_icon->mapToGlobal(QPoint(20, 20)));
    QCOMPARE(answer.entries, (QStringList{firstEntry, QStringLiteral("-"), QStringLiteral("Hide float icon")}));
    QCOMPARE(window->isVisible(), visibleAfter);
    QCOMPARE(m_settings->showFloatIcon(), iconOption);
    // The icon leaves hiding itself to whoever answers the option's change.
    QVERIFY(m_icon->isVisible());
    // A right click stores no place.
    QCOMPARE(m_settings->floatIconPos(), QPoint(-1, -1));
}

void TestFloatIcon::paintsFromThePalette_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void TestFloatIcon::paintsFromThePalette()
{
    QFETCH(QString, theme);
    m_theme->setTheme(theme);
    // No launcher window is needed to paint.
    FloatIcon icon(m_settings.get(), m_theme.get(), nullptr);
    // The 48-pixel size is what the 47 offsets in the corner checks and in startPosition_data rely
    // on.
    QCOMPARE(icon.size(), QSize(48, 48));
    QVERIFY(icon.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));

    const QImage image = icon.grab().toImage();
    // Outside the disc the desktop shows through.
    for (const QPoint corner : {QPoint(0, 0), QPoint(47, 0), QPoint(0, 47), QPoint(47, 47), QPoint(24, 0)})
        QCOMPARE(image.pixelColor(corner).alpha(), 0);
    // The disc in the accent colour, left of the letter.
    QCOMPARE(image.pixelColor(6, 24), m_theme->accent());
    // The letter in the background colour, in the middle.
    int letterPixels = 0;
    // The central 20 by 20 square, from 14 to 33 on each axis. More than 10 pixels in the
    // background colour is enough, whatever the letter's exact shape.
    for (int y = 14; y < 34; ++y) {
        for (int x = 14; x < 34; ++x)
            letterPixels += image.pixelColor(x, y) == m_theme->bg() ? 1 : 0;
    }
    QVERIFY2(letterPixels > 10, qPrintable(QString::number(letterPixels)));
}

void TestFloatIcon::repaintsWhenThePaletteFlips()
{
    FloatIcon icon(m_settings.get(), m_theme.get(), nullptr);
    icon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&icon, kHangGuardMs));

    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events and returns false, so the icon still handles and paints each one.
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    icon.installEventFilter(&counter);
    // Flushes the paints left over from showing the icon before the count is reset, so only
    // repaints caused by the theme change are counted.
    QCoreApplication::processEvents();
    counter.paints = 0;

    // init set the light theme, so this is a real change of palette.
    m_theme->setTheme(QStringLiteral("dark"));
    // Retries until a paint arrives or the hang guard runs out.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, kHangGuardMs);
}

// A hand-written main, because the screens must be configured before QApplication is constructed.
int main(int argc, char *argv[])
{
    configureScreens();
    QApplication app(argc, argv);
    TestFloatIcon test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_floaticon.moc"
