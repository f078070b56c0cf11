/*
 * Checks, for each theme, the colours the application style sheet gives a command-line edit on
 * screen. While focus is in its argument edit, the two leftmost frame columns take the theme's
 * focus-border colour and the badge shows the accent colour. Once focus moves to a second line
 * edit, only the first column keeps a border colour. Each row sets the theme's style sheet on the
 * whole application, and cleanup clears it so the next row starts without one.
 */
#include "commandlineedit.h"
#include "hangguard.h"
#include "thememanager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// True when red, green and blue each differ by at most 3, so small rounding in painting still
// passes; alpha is not compared. For example (10,20,30) against (13,17,30) passes, while
// (10,20,34) against (10,20,30) fails.
bool near(const QColor &actual, const QColor &expected)
{
    return qAbs(actual.red() - expected.red()) <= 3 && qAbs(actual.green() - expected.green()) <= 3
        && qAbs(actual.blue() - expected.blue()) <= 3;
}

// On failure the message names both colours. Each argument is evaluated more than once, so it must
// have no side effects.
#define VERIFY_COLOUR(actual, expected)                                                                           \
    QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("%1 instead of %2").arg((actual).name(), (expected).name())))

} // namespace

// The command line as the application style sheet draws it on a real X server.
class TestCommandLineLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void look_data();
    void look();
};

void TestCommandLineLook::cleanup()
{
    // Runs after every data row, so a theme's style sheet never carries over to the next row or
    // the next test.
    qApp->setStyleSheet(QString());
}

void TestCommandLineLook::look_data()
{
    QTest::addColumn<QString>("themeText");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestCommandLineLook::look()
{
    QFETCH(QString, themeText);

    ThemeManager theme;
    theme.setTheme(themeText);
    // The style sheet is set before the widgets are built and grabbed, so every pixel sampled
    // below comes from this row's theme.
    qApp->setStyleSheet(theme.styleSheet());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *commandLine = new CommandLineEdit;
    commandLine->setKnownCommands({QStringLiteral("calc")});
    commandLine->setCommandLine(QStringLiteral("calc 1+2"));
    auto *otherEdit = new QLineEdit;
    layout->addWidget(commandLine);
    layout->addWidget(otherEdit);
    window.resize(480, 120);
    window.show();
    window.activateWindow();
    // Keyboard focus only reaches widgets of the active window, so the focus checks below would
    // time out without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window, kHangGuardMs));

    // Focus in the argument edit gives the frame its 2 px focus border.
    commandLine->setFocus();
    // Focus is set on the outer widget but checked on the inner argument edit, because the focus
    // border depends on where focus actually lands.
    QTRY_VERIFY_WITH_TIMEOUT(commandLine->lineEdit()->hasFocus(), kHangGuardMs);
    QImage image = commandLine->grab().toImage();
    // Sampling at mid-height crosses the frame's left edge, away from its top and bottom edges.
    const int middle = image.height() / 2;
    VERIFY_COLOUR(image.pixelColor(0, middle), theme.borderFocus());
    VERIFY_COLOUR(image.pixelColor(1, middle), theme.borderFocus());
    // Column 4 lies past the 2 px border, so it must already show the surface colour.
    VERIFY_COLOUR(image.pixelColor(4, middle), theme.surface());

    auto *badge = commandLine->findChild<QLabel *>(QStringLiteral("commandBadge"));
    const QRect badgeRect = badge->geometry();
    // The badge's geometry is used as coordinates in the grabbed image, sampling 2 px inside its
    // left edge at its vertical centre.
    VERIFY_COLOUR(image.pixelColor(badgeRect.left() + 2, badgeRect.center().y()), theme.accent());

    // Focus elsewhere leaves the 1 px border of the palette.
    otherEdit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(otherEdit->hasFocus(), kHangGuardMs);
    image = commandLine->grab().toImage();
    VERIFY_COLOUR(image.pixelColor(0, middle), theme.border());
    // With the border now 1 px wide, column 1 must already show the surface colour.
    VERIFY_COLOUR(image.pixelColor(1, middle), theme.surface());
}

QTEST_MAIN(TestCommandLineLook)
#include "test_commandline_look.moc"
