// The launcher window on a real X server without a window manager: no system frame, moved by
// its title bar, a close button that hides instead of dragging, and what it draws at the scale
// it runs at (the test runs again at twice the scale): icons, rows and the pinned bar. The
// pointer is driven with xdotool, so the events take the same way as a user's, and what the
// window shows is read back from the screen.
#include "floaticon.h"
#include "hangguard.h"
#include "iconcache.h"
#include "managementicon.h"
#include "thememanager.h"
#include "userinput.h"
#include "windowfixture.h"

#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace {

// The _MOTIF_WM_HINTS of a window as xprop prints it, e.g. "0x2, 0x0, 0x0, 0x0, 0x0".
QString motifHints(WId window)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_MOTIF_WM_HINTS")});
    process.waitForFinished(kHangGuardMs);
    return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
}

// Icon pictures of colours found nowhere else in the window, all light, so dark pixels are text.
const QColor kPicture(255, 255, 0);        // a cached icon
const QColor kDoubleScale(0, 255, 255);    // the same icon's picture for twice the scale
const QColor kOnlyPicture(255, 128, 255);  // an icon with no more pixels for twice the scale

void writePicture(const QString &file, int side, const QColor &colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(file));
}

QString cachedIcon(const QString &shortcut)
{
    return IconCache::folder() + QLatin1Char('/') + IconCache::fileName(windowfixture::shortcutPath(shortcut));
}

// The screen's pixels where a part of a widget is, in the X server's pixels.
QImage onScreen(const QWidget *widget, const QRect &area)
{
    const QPoint topLeft = widget->mapToGlobal(area.topLeft());
    return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), area.width(), area.height()).toImage();
}

QImage onScreen(const QWidget *widget)
{
    return onScreen(widget, widget->rect());
}

// Where the pixels that pass the test lie in the image; a null rectangle when none does.
template<typename Test>
QRect bounds(const QImage &image, Test test)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixelColor(x, y)))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

QRect colourBounds(const QImage &image, const QColor &colour)
{
    return bounds(image, [&](const QColor &pixel) { return pixel.rgb() == colour.rgb(); });
}

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void noSystemFrame();
    void titleBarMovesTheWindow();
    void quickClickOnTitleBarMovesNothing();
    void closeButtonHidesWithoutMoving();
    void rowIconsKeepTheirSize_data();
    void rowIconsKeepTheirSize();
    void rowTextLinesUp();
    void iconsOfTheBarsKeepTheirSize();
    void floatingIconKeepsItsSize();
    void pinnedBarFitsTheWindow();

private:
    // The X server's pixels to one of Qt's.
    qreal scale() const { return m_fixture->window->devicePixelRatio(); }
    // Pins the applications instead of those pinned before (a path each, named after the path
    // unless names are given), all with the icon that has a picture for twice the scale; returns
    // the pinned bar's buttons.
    QList<QPushButton *> pin(const QStringList &paths, const QStringList &names = {});

    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<WindowFixture> m_fixture;
    QWidget *m_titleBar = nullptr;
};

void TestMainWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    windowfixture::prepareEnvironment(0);
    // Cached icons, as an earlier start made them: "Zeta One" with a picture for twice the scale,
    // "Zeta Two" with no more pixels for it (its picture again), "Zeta Three" none at all.
    QVERIFY(QDir().mkpath(IconCache::folder()));
    writePicture(cachedIcon(QStringLiteral("Zeta One")), 32, kPicture);
    writePicture(IconCache::doubleScaleFile(cachedIcon(QStringLiteral("Zeta One"))), 64, kDoubleScale);
    writePicture(cachedIcon(QStringLiteral("Zeta Two")), 32, kOnlyPicture);
    writePicture(IconCache::doubleScaleFile(cachedIcon(QStringLiteral("Zeta Two"))), 32, kOnlyPicture);

    // The program's own look, which sets the sizes of the bars' buttons and the text.
    m_theme = std::make_unique<ThemeManager>();
    m_theme->setTheme(QStringLiteral("light"));
    qApp->setStyleSheet(m_theme->styleSheet());

    m_fixture = std::make_unique<WindowFixture>();
    m_titleBar = m_fixture->window->findChild<QWidget *>(QStringLiteral("windowTitleBar"));
    QVERIFY(m_titleBar);
    m_fixture->window->move(100, 100);
    m_fixture->window->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get(), kHangGuardMs));
}

void TestMainWindowX11::init()
{
    if (m_fixture->window->isHidden()) {
        m_fixture->window->showAndActivate();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get(), kHangGuardMs));
    }
}

QList<QPushButton *> TestMainWindowX11::pin(const QStringList &paths, const QStringList &names)
{
    for (const QVariant &pinned : m_fixture->launcher.pinnedApps())
        m_fixture->launcher.unpinApp(pinned.toMap().value(QStringLiteral("path")).toString());
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_fixture->launcher.pinApp(paths.at(i), names.value(i, paths.at(i)), cachedIcon(QStringLiteral("Zeta One")));
    m_fixture->search(QString());
    QList<QPushButton *> buttons;
    for (int i = 0; i < m_fixture->pinnedBar->layout()->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(m_fixture->pinnedBar->layout()->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void TestMainWindowX11::noSystemFrame()
{
    MainWindow *window = m_fixture->window.get();
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    // Flags "decorations" (bit 1) with no decorations: what a window manager reads as "no frame".
    const QStringList hints = motifHints(window->winId()).split(QStringLiteral(", "));
    QVERIFY2(hints.size() >= 3, qPrintable(hints.join(' ')));
    QVERIFY(hints.at(0).toUInt(nullptr, 16) & 0x2);
    QCOMPARE(hints.at(2).toUInt(nullptr, 16), 0u);
    QCOMPARE(window->frameGeometry(), window->geometry());
}

void TestMainWindowX11::titleBarMovesTheWindow()
{
    MainWindow *window = m_fixture->window.get();
    const QPoint before = window->pos();
    const QPoint onTitle = m_titleBar->mapToGlobal(QPoint(200, m_titleBar->height() / 2));

    QVERIFY(drag(onTitle, QPoint(120, 80)));

    QTRY_COMPARE_WITH_TIMEOUT(window->pos(), before + QPoint(120, 80), kHangGuardMs);
    QVERIFY(window->isVisible());
    window->move(before);
}

void TestMainWindowX11::quickClickOnTitleBarMovesNothing()
{
    // The window moves itself here, and only while the button is held.
    QVERIFY(m_fixture->titleBarTapsMoveNothing());
}

void TestMainWindowX11::closeButtonHidesWithoutMoving()
{
    MainWindow *window = m_fixture->window.get();
    auto *close = window->findChild<QPushButton *>(QStringLiteral("windowCloseButton"));
    QVERIFY(close);
    const QPoint before = window->pos();

    QVERIFY(drag(close->mapToGlobal(close->rect().center()), QPoint(3, 2)));

    QTRY_VERIFY_WITH_TIMEOUT(window->isHidden(), kHangGuardMs);
    QCOMPARE(window->pos(), before);
}

void TestMainWindowX11::rowIconsKeepTheirSize_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("shown");
    const bool doubleScale = qApp->devicePixelRatio() > 1;
    QTest::newRow("with a picture for twice the scale") << "one" << (doubleScale ? kDoubleScale : kPicture);
    QTest::newRow("with its one picture") << "two" << kOnlyPicture;
}

void TestMainWindowX11::rowIconsKeepTheirSize()
{
    // A row's icon covers 32x32 of Qt's pixels at every scale, drawn from the picture for the
    // screen's scale where the cache holds one.
    QFETCH(QString, line);
    QFETCH(QColor, shown);
    WindowFixture &f = *m_fixture;
    f.search(line);
    QCOMPARE(f.list->count(), 1);
    const QRect row = f.list->visualItemRect(f.list->item(0));
    QTRY_COMPARE_WITH_TIMEOUT(colourBounds(onScreen(f.list->viewport(), row), shown).size(), QSize(32, 32) * scale(),
                              kHangGuardMs);
}

void TestMainWindowX11::rowTextLinesUp()
{
    // Rows with an icon and a row without one: every row's text starts at the same place.
    WindowFixture &f = *m_fixture;
    QVERIFY(pointerTo(f.window->mapToGlobal(QPoint(-20, -20)))); // no row under the pointer
    f.search(QStringLiteral("zeta"));
    QCOMPARE(f.rowTitles(), (QStringList{QStringLiteral("Zeta One"), QStringLiteral("Zeta Three"), QStringLiteral("Zeta Two")}));
    // The text: what stands out from the row's background (the selected row's as well) and is
    // none of the icons, right of the rounded corners.
    const auto textStart = [&](int row) {
        const QRect rowArea = f.list->visualItemRect(f.list->item(row)).adjusted(10, 0, 0, 0);
        const QImage shot = onScreen(f.list->viewport(), rowArea);
        const QColor background = shot.pixelColor(shot.width() - 20, shot.height() / 2);
        return bounds(shot, [&](const QColor &pixel) {
                   const int distance = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
                                        + qAbs(pixel.blue() - background.blue());
                   return distance > 100 && pixel != kPicture && pixel != kDoubleScale && pixel != kOnlyPicture;
               })
            .left();
    };
    // On screen once the first row shows its icon.
    const QColor firstIcon = scale() > 1 ? kDoubleScale : kPicture;
    QTRY_VERIFY_WITH_TIMEOUT(
        !colourBounds(onScreen(f.list->viewport(), f.list->visualItemRect(f.list->item(0))), firstIcon).isNull(),
        kHangGuardMs);
    // Glyphs on the selected row's background may be smoothed a pixel differently.
    for (int row : {1, 2})
        QVERIFY2(qAbs(textStart(row) - textStart(0)) <= scale(),
                 qPrintable(QStringLiteral("row %1 at %2, row 0 at %3").arg(row).arg(textStart(row)).arg(textStart(0))));
}

void TestMainWindowX11::iconsOfTheBarsKeepTheirSize()
{
    WindowFixture &f = *m_fixture;
    const bool doubleScale = scale() > 1;

    // The pinned bar: 24x24, from the picture for twice the scale where there is one.
    const QList<QPushButton *> buttons = pin({windowfixture::shortcutPath(QStringLiteral("Zeta One"))});
    QCOMPARE(buttons.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(colourBounds(onScreen(buttons.first()), doubleScale ? kDoubleScale : kPicture).size(),
                 QSize(24, 24) * scale(), kHangGuardMs);

    // The command line's button: the program's icon in 22x22, of which the picture fills about 21.
    // Read once the screen shows it: the window is drawn again after the pin and the empty line.
    auto *management = f.commandLine->findChild<ManagementIcon *>();
    QVERIFY(management);
    QSize drawn;
    const auto iconDrawnWhole = [&] {
        const QImage icon = onScreen(management);
        const QColor background = icon.pixelColor(0, 0);
        drawn = bounds(icon, [&](const QColor &pixel) { return pixel != background; }).size();
        return qAbs(drawn.width() - 21 * scale()) <= scale() && qAbs(drawn.height() - 21 * scale()) <= scale();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(iconDrawnWhole(), qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())),
                              kHangGuardMs);

    // The title bar carries no icon; its band is 36 pixels tall at every scale.
    const auto titleBand = [&] {
        const QImage band = onScreen(f.window.get(), QRect(m_titleBar->width() - 60, 0, 1, 60));
        const QColor content = m_theme->bg();
        int top = 0;
        while (top < band.height() && band.pixelColor(0, top).rgb() != content.rgb())
            ++top;
        return top;
    };
    QTRY_COMPARE_WITH_TIMEOUT(titleBand(), qRound(36 * scale()), kHangGuardMs);
}

void TestMainWindowX11::floatingIconKeepsItsSize()
{
    FloatIcon icon(&m_fixture->settings, m_theme.get(), m_fixture->window.get());
    icon.move(1000, 620); // clear of the launcher window
    icon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&icon, kHangGuardMs));
    // The disc: the icon less two pixels on every side.
    QTRY_COMPARE_WITH_TIMEOUT(colourBounds(onScreen(&icon), m_theme->accent()).size(), QSize(44, 44) * scale(),
                              kHangGuardMs);
}

void TestMainWindowX11::pinnedBarFitsTheWindow()
{
    // Long names and more pins than the window has room for: no button is drawn past the
    // window's edge, and every button that is shown shows its icon.
    WindowFixture &f = *m_fixture;
    const QString longName = QStringLiteral("An Application With A Name Far Too Long For Its Button");
    QStringList paths;
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        paths.append(QStringLiteral("/opt/app%1").arg(i));
        names.append(i % 2 == 0 ? longName : QStringLiteral("Short %1").arg(i));
    }
    const QList<QPushButton *> buttons = pin(paths, names);
    QCOMPARE(buttons.size(), 7);
    QTRY_VERIFY_WITH_TIMEOUT(buttons.first()->isVisible(), kHangGuardMs);

    // The buttons shown are the first pins, whole, within the window's content.
    const QRect content = f.window->rect().adjusted(20, 0, -20, 0);
    const QColor picture = scale() > 1 ? kDoubleScale : kPicture;
    int shown = 0;
    while (shown < buttons.size() && buttons.at(shown)->isVisible())
        ++shown;
    QVERIFY2(shown >= 3, qPrintable(QString::number(shown)));
    QVERIFY(shown < buttons.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *button = buttons.at(i);
        QCOMPARE(button->isVisible(), i < shown);
        if (i >= shown)
            continue;
        const QRect placed(button->mapTo(f.window.get(), QPoint()), button->size());
        QVERIFY2(content.contains(placed), qPrintable(names.at(i)));
        QTRY_COMPARE_WITH_TIMEOUT(colourBounds(onScreen(button), picture).size(), QSize(24, 24) * scale(),
                                  kHangGuardMs);
    }

    // A long name is cut short and shown whole as the tooltip; a short one has no tooltip.
    QVERIFY(buttons.at(0)->text().size() < longName.size());
    QVERIFY(buttons.at(0)->text().endsWith(QChar(0x2026)));
    QCOMPARE(buttons.at(0)->toolTip(), longName);
    QCOMPARE(buttons.at(1)->text(), names.at(1));
    QVERIFY(buttons.at(1)->toolTip().isEmpty());

    // A wider window has room for more.
    const QSize before = f.window->size();
    f.window->resize(before.width() + 400, before.height());
    QTRY_VERIFY_WITH_TIMEOUT(buttons.at(shown)->isVisible(), kHangGuardMs);
    f.window->resize(before);
    QTRY_VERIFY_WITH_TIMEOUT(!buttons.at(shown)->isVisible(), kHangGuardMs);
}

QTEST_MAIN(TestMainWindowX11)
#include "test_mainwindow_x11.moc"
