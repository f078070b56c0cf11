// The floating icon on a real X server without a compositing manager, where a translucent
// window's transparent pixels come out black: the icon is cut to its disc instead. A second
// client that takes the compositing manager's selection stands in for one.
#include "floaticon.h"
#include "hangguard.h"
#include "settings.h"
#include "thememanager.h"
#include "x11testclient.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

class TestFloatIconX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundWithoutCompositor();
    void smoothEdgeWithCompositor();

private:
    // The screen's pixels where the icon is.
    QImage grabIcon() const;

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<QWidget> m_background;
    std::unique_ptr<FloatIcon> m_icon;
};

void TestFloatIconX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear();
    m_settings = std::make_unique<Settings>();
    m_theme = std::make_unique<ThemeManager>();

    // A white window behind the icon, so black corners would show.
    m_background = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    m_background->setStyleSheet(QStringLiteral("background: white"));
    m_background->setGeometry(50, 50, 200, 200);
    m_background->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_background.get(), kHangGuardMs));

    m_icon = std::make_unique<FloatIcon>(m_settings.get(), m_theme.get(), nullptr);
    m_icon->move(100, 100);
    // The background reaches the screen some time after it is exposed.
    QTRY_COMPARE_WITH_TIMEOUT(grabIcon().pixelColor(1, 1), QColor(Qt::white), kHangGuardMs);
}

QImage TestFloatIconX11::grabIcon() const
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, m_icon->x(), m_icon->y(), FloatIcon::kSize, FloatIcon::kSize)
        .toImage();
}

void TestFloatIconX11::roundWithoutCompositor()
{
    m_icon->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_icon.get(), kHangGuardMs));
    // So does the icon, whole.
    const QColor accent = m_theme->accent();
    QTRY_COMPARE_WITH_TIMEOUT(grabIcon().pixelColor(FloatIcon::kSize / 2, 6), accent, kHangGuardMs);

    const QImage shot = grabIcon();
    QCOMPARE(shot.pixelColor(FloatIcon::kSize / 2, 6), accent);
    QCOMPARE(shot.pixelColor(6, FloatIcon::kSize / 2), accent);
    for (const QPoint &corner : {QPoint(1, 1), QPoint(FloatIcon::kSize - 2, 1), QPoint(1, FloatIcon::kSize - 2),
                                 QPoint(FloatIcon::kSize - 2, FloatIcon::kSize - 2), QPoint(7, 7)})
        QCOMPARE(shot.pixelColor(corner), QColor(Qt::white));
    QVERIFY(!m_icon->mask().isEmpty());
    m_icon->hide();
}

void TestFloatIconX11::smoothEdgeWithCompositor()
{
    X11TestClient compositor;
    QVERIFY(compositor.ownSelection("_NET_WM_CM_S0"));
    m_icon->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_icon.get(), kHangGuardMs));
    QVERIFY(m_icon->mask().isEmpty());
    m_icon->hide();
}

QTEST_MAIN(TestFloatIconX11)
#include "test_floaticon_x11.moc"
