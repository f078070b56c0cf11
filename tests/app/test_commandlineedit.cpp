#include "commandlineedit.h"
#include "managementicon.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// The argument edit shows this placeholder while a badge is shown, and kSearchPlaceholder while
// the line is plain, as the setCommandLine rows check.
const QString kArgumentsPlaceholder = QStringLiteral("Type arguments...");
const QString kSearchPlaceholder = QStringLiteral("Search apps or type cmd space args...");

const QSet<QString> kWords{QStringLiteral("app"),  QStringLiteral("calc"), QStringLiteral("cd"),
                           QStringLiteral("todo"), QStringLiteral("set"),  QStringLiteral("user")};

// Types the text into the edit; '\b' stands for Backspace.
void type(QLineEdit *edit, const QString &keys)
{
    // Each character is sent as a separate key click, so the edit reacts after every letter as it
    // would to typing. That is why "cdrom" becomes a badge as soon as "cd" is complete.
    for (const QChar key : keys) {
        if (key == QLatin1Char('\b'))
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, QString(key));
    }
}

// The disc's colour where it shows and the icon does not: left of the icon, at mid-height.
QColor discPixel(ManagementIcon &icon)
{
    // Point (3, 16) is near the left edge at mid-height of the 32 by 32 icon, where the disc shows
    // and the program icon does not.
    return icon.grab().toImage().pixelColor(3, 16);
}

} // namespace

class TestCommandLineEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typing_data();
    void typing();
    void pasting_data();
    void pasting();
    void backspace_data();
    void backspace();
    void setCommandLine_data();
    void setCommandLine();

    void iconClicks_data();
    void iconClicks();
    void iconPainting();

private:
    struct Expected {
        QString badge; // empty: no badge
        QString edit;
        QString line;
    };
    static void verify(CommandLineEdit &commandLine, const QString &badge, const QString &edit, const QString &line);
};

void TestCommandLineEdit::verify(CommandLineEdit &commandLine, const QString &badge, const QString &edit,
                                 const QString &line)
{
    auto *badgeLabel = commandLine.findChild<QLabel *>(QStringLiteral("commandBadge"));
    QVERIFY(badgeLabel);
    // Uses isHidden rather than isVisible because the edit is never shown: isVisible would be
    // false even for a label that is not hidden.
    QCOMPARE(!badgeLabel->isHidden(), !badge.isEmpty());
    if (!badge.isEmpty())
        QCOMPARE(badgeLabel->text(), badge);
    QCOMPARE(commandLine.lineEdit()->text(), edit);
    // text() is the whole line, badge and arguments joined, not the argument edit's text.
    QCOMPARE(commandLine.text(), line);
}

void TestCommandLineEdit::typing_data()
{
    QTest::addColumn<bool>("known"); // whether the window has handed over its words
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("line");

    QTest::newRow("word becomes a badge with its last letter") << true << "todo" << "todo" << "" << "todo ";
    // The blank typed after the word is already part of the arguments.
    QTest::newRow("word and arguments") << true << "todo buy milk" << "todo" << " buy milk" << "todo  buy milk";
    QTest::newRow("other letter case") << true << "Todo" << "" << "Todo" << "Todo";
    QTest::newRow("leading blank") << true << " todo" << "" << " todo" << " todo";
    QTest::newRow("unknown word") << true << "foo bar" << "" << "foo bar" << "foo bar";
    // The badge forms as soon as "cd" is typed, so the rest, "rom", goes to the arguments even
    // though "cdrom" is not a word.
    QTest::newRow("shorter word first") << true << "cdrom" << "cd" << "rom" << "cd rom";
    QTest::newRow("arguments never change the badge") << true << "calctodo app x" << "calc" << "todo app x"
                                                      << "calc todo app x";
    // Without setKnownCommands no word is known, so the line stays plain.
    QTest::newRow("no words handed over yet") << false << "todo x" << "" << "todo x" << "todo x";
}

void TestCommandLineEdit::typing()
{
    QFETCH(bool, known);
    QFETCH(QString, keys);
    QFETCH(QString, badge);
    QFETCH(QString, edit);
    QFETCH(QString, line);

    CommandLineEdit commandLine;
    if (known)
        commandLine.setKnownCommands(kWords);
    type(commandLine.lineEdit(), keys);

    verify(commandLine, badge, edit, line);
    if (!badge.isEmpty()) {
        QCOMPARE(commandLine.lineEdit()->placeholderText(), kArgumentsPlaceholder);
        // After a badge forms, the cursor sits at the end of the argument text.
        QCOMPARE(commandLine.lineEdit()->cursorPosition(), edit.size());
    }
}

void TestCommandLineEdit::pasting_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("line");

    QTest::newRow("command and arguments") << "calc 1+2" << "calc" << "1+2" << "calc 1+2";
    QTest::newRow("several blanks stay in the arguments") << "todo   x" << "todo" << "  x" << "todo   x";
    QTest::newRow("word alone") << "set" << "set" << "" << "set ";
    QTest::newRow("unknown word") << "calcx 1" << "" << "calcx 1" << "calcx 1";
}

void TestCommandLineEdit::pasting()
{
    QFETCH(QString, pasted);
    QFETCH(QString, badge);
    QFETCH(QString, edit);
    QFETCH(QString, line);

    CommandLineEdit commandLine;
    commandLine.setKnownCommands(kWords);
    // This overwrites the system clipboard; Ctrl+V then pastes it into the argument edit.
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(commandLine.lineEdit(), Qt::Key_V, Qt::ControlModifier);

    verify(commandLine, badge, edit, line);
}

void TestCommandLineEdit::backspace_data()
{
    QTest::addColumn<int>("cursor");        // in the arguments "abc"; -1 selects them all
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("then");      // typed after the Backspace; '\b' is Backspace
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("line");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("at the start the word comes back as text") << 0 << none << "" << "" << "todo" << "todo";
    QTest::newRow("with Ctrl too") << 0 << Qt::KeyboardModifiers(Qt::ControlModifier) << "" << "" << "todo"
                                   << "todo";
    QTest::newRow("a second Backspace deletes a letter") << 0 << none << "\b" << "" << "tod" << "tod";
    // A blank typed right after the word turns it back into a badge, with empty arguments.
    QTest::newRow("a space brings the badge back") << 0 << none << " " << "todo" << "" << "todo ";
    QTest::newRow("a letter keeps the text") << 0 << none << "s" << "" << "todos" << "todos";
    // With "abc" selected, Backspace deletes only the selection and the badge remains.
    QTest::newRow("a selection is deleted, the badge stays") << -1 << none << "" << "todo" << "" << "todo ";
    // With the cursor at 1 in "abc", Backspace removes the "a".
    QTest::newRow("inside the arguments deletes a letter") << 1 << none << "" << "todo" << "bc" << "todo bc";
}

void TestCommandLineEdit::backspace()
{
    QFETCH(int, cursor);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, then);
    QFETCH(QString, badge);
    QFETCH(QString, edit);
    QFETCH(QString, line);

    CommandLineEdit commandLine;
    commandLine.setKnownCommands(kWords);
    commandLine.setCommandLine(QStringLiteral("todo abc"));
    QLineEdit *argumentEdit = commandLine.lineEdit();
    if (cursor < 0)
        argumentEdit->selectAll();
    else
        argumentEdit->setCursorPosition(cursor);

    QTest::keyClick(argumentEdit, Qt::Key_Backspace, modifiers);
    if (cursor == 0 && modifiers == Qt::NoModifier && then.isEmpty()) {
        QCOMPARE(argumentEdit->cursorPosition(), 4);
        QCOMPARE(argumentEdit->placeholderText(), kSearchPlaceholder);
    }
    type(argumentEdit, then);

    verify(commandLine, badge, edit, line);
}

void TestCommandLineEdit::setCommandLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("edit");

    QTest::newRow("plain to command") << "abc" << "todo " << "todo" << "";
    QTest::newRow("command to plain") << "todo x" << "foo bar" << "" << "foo bar";
    QTest::newRow("command to another command") << "todo x" << "calc 1+2" << "calc" << "1+2";
    QTest::newRow("word alone") << "" << "cd" << "cd" << "";
    QTest::newRow("other letter case stays plain") << "todo x" << "Todo x" << "" << "Todo x";
    QTest::newRow("empty line") << "todo x" << "" << "" << "";
}

void TestCommandLineEdit::setCommandLine()
{
    QFETCH(QString, before);
    QFETCH(QString, line);
    QFETCH(QString, badge);
    QFETCH(QString, edit);

    CommandLineEdit commandLine;
    commandLine.setKnownCommands(kWords);
    commandLine.setCommandLine(before);
    commandLine.setCommandLine(line);

    // For example, badge "calc" and edit "1+2" give "calc 1+2"; without a badge the whole line is
    // the edit's text.
    verify(commandLine, badge, edit, badge.isEmpty() ? edit : badge + QLatin1Char(' ') + edit);
    QCOMPARE(commandLine.lineEdit()->cursorPosition(), edit.size());
    QCOMPARE(commandLine.lineEdit()->placeholderText(), badge.isEmpty() ? kSearchPlaceholder : kArgumentsPlaceholder);
}

void TestCommandLineEdit::iconClicks_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<bool>("press");
    QTest::addColumn<int>("clicks");

    QTest::newRow("left, released inside") << Qt::LeftButton << QPoint(16, 16) << true << 1;
    // On the 32 by 32 icon the last pixel (31, 31) still counts as inside, while (40, 16) lies
    // outside.
    QTest::newRow("left, released on the last pixel") << Qt::LeftButton << QPoint(31, 31) << true << 1;
    QTest::newRow("left, released outside") << Qt::LeftButton << QPoint(40, 16) << true << 0;
    QTest::newRow("right") << Qt::RightButton << QPoint(16, 16) << true << 0;
    // A release alone, or one with the right button, never counts as a click: only a left press
    // followed by a left release inside the icon does.
    QTest::newRow("release without a press") << Qt::LeftButton << QPoint(16, 16) << false << 0;
}

void TestCommandLineEdit::iconClicks()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(bool, press);
    QFETCH(int, clicks);

    CommandLineEdit commandLine;
    auto *icon = commandLine.findChild<ManagementIcon *>();
    QVERIFY(icon);
    QCOMPARE(icon->size(), QSize(32, 32));
    QCOMPARE(icon->toolTip(), QStringLiteral("Open user management"));
    QSignalSpy clicked(icon, &ManagementIcon::clicked);
    QSignalSpy requested(&commandLine, &CommandLineEdit::managementRequested);

    if (press)
        QTest::mousePress(icon, button, Qt::NoModifier, QPoint(16, 16));
    QTest::mouseRelease(icon, button, Qt::NoModifier, releaseAt);
    QCOMPARE(clicked.count(), clicks);
    // Every click of the icon yields exactly one managementRequested from the edit.
    QCOMPARE(requested.count(), clicks);
}

void TestCommandLineEdit::iconPainting()
{
    ManagementIcon icon;
    // Read before any hover or press, so it is the colour with no disc painted.
    const QColor background = discPixel(icon);
    // The grey disc over the background, at the given opacity.
    const auto disc = [&background](int alpha) {
        // Blends grey 128 over the background channel at alpha/255, using integer division. For
        // example, channel 255 at alpha 45 gives (255*210 + 128*45)/255 = 59310/255 = 232.
        const auto blend = [alpha](int channel) { return (channel * (255 - alpha) + 128 * alpha) / 255; };
        return QColor(blend(background.red()), blend(background.green()), blend(background.blue()));
    };
    const auto near = [](const QColor &actual, const QColor &expected) {
        return qAbs(actual.red() - expected.red()) <= 2 && qAbs(actual.green() - expected.green()) <= 2
            && qAbs(actual.blue() - expected.blue()) <= 2;
    };
    // If the background were close to grey 128, the hover disc could not be told apart from it,
    // and the checks below would prove nothing.
    QVERIFY(!near(disc(45), background)); // the background must let the disc show

    // The enter event is sent straight to the icon, so no real pointer position is needed to start
    // the hover disc.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
    QApplication::sendEvent(&icon, &enter);
    QVERIFY2(near(discPixel(icon), disc(45)), qPrintable(discPixel(icon).name()));

    QTest::mousePress(&icon, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    // A press paints a stronger disc (alpha 76) than hover (alpha 45).
    QVERIFY2(near(discPixel(icon), disc(76)), qPrintable(discPixel(icon).name()));

    // Released outside: no click, and the pressed disc gives way to the hover disc.
    QTest::mouseRelease(&icon, Qt::LeftButton, Qt::NoModifier, QPoint(40, 16));
    // No Leave has been sent, so the pointer still counts as over the icon and the hover disc
    // returns.
    QVERIFY(near(discPixel(icon), disc(45)));

    // Leaving while pressed drops both discs.
    QTest::mousePress(&icon, Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&icon, &leave);
    QVERIFY(near(discPixel(icon), background));

    // Outside the disc nothing is painted, and the program icon fills the middle.
    const QImage image = icon.grab().toImage();
    // Compared exactly, not with near: the corner lies outside the disc and must keep the
    // untouched background.
    QCOMPARE(image.pixelColor(0, 0), background);
    QVERIFY(!near(image.pixelColor(16, 16), background));
}

QTEST_MAIN(TestCommandLineEdit)
#include "test_commandlineedit.moc"
