// The launcher window on a real X server without a window manager: no system frame, moved by
// its title bar, and a close button that hides instead of dragging. The pointer is driven with
// xdotool, so the events take the same way as a user's.
#include "userinput.h"
#include "windowfixture.h"

#include <QProcess>
#include <QPushButton>

namespace {

// The _MOTIF_WM_HINTS of a window as xprop prints it, e.g. "0x2, 0x0, 0x0, 0x0, 0x0".
QString motifHints(WId window)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_MOTIF_WM_HINTS")});
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
}

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noSystemFrame();
    void titleBarMovesTheWindow();
    void closeButtonHidesWithoutMoving();

private:
    std::unique_ptr<WindowFixture> m_fixture;
    QWidget *m_titleBar = nullptr;
};

void TestMainWindowX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    windowfixture::prepareEnvironment(0);
    m_fixture = std::make_unique<WindowFixture>();
    m_titleBar = m_fixture->window->findChild<QWidget *>(QStringLiteral("windowTitleBar"));
    QVERIFY(m_titleBar);
    m_fixture->window->move(100, 100);
    m_fixture->window->showAndActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window.get()));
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

    QTRY_COMPARE(window->pos(), before + QPoint(120, 80));
    QVERIFY(window->isVisible());
}

void TestMainWindowX11::closeButtonHidesWithoutMoving()
{
    MainWindow *window = m_fixture->window.get();
    auto *close = window->findChild<QPushButton *>(QStringLiteral("windowCloseButton"));
    QVERIFY(close);
    const QPoint before = window->pos();

    QVERIFY(drag(close->mapToGlobal(close->rect().center()), QPoint(3, 2)));

    QTRY_VERIFY(window->isHidden());
    QCOMPARE(window->pos(), before);
}

QTEST_MAIN(TestMainWindowX11)
#include "test_mainwindow_x11.moc"
