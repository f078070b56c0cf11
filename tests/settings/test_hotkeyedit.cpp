// The hotkey editor: one combination, the last one recorded, and only one that can be a
// hotkey; cleared by its button; Tab and Shift+Tab move on.
#include "hangguard.h"
#include "hotkeyedit.h"
#include "userinput.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// PortableText gives the English names ("Ctrl+Alt+K") that the expected columns use, whatever the
// platform.
QString keys(const QKeySequenceEdit &edit)
{
    return edit.keySequence().toString(QKeySequence::PortableText);
}

} // namespace

class TestHotkeyEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheLastCombination_data();
    void keepsTheLastCombination();
    void clearButtonEmptiesIt();
    void tabMovesTheFocus_data();
    void tabMovesTheFocus();
    void takesOnlyHotkeys_data();
    void takesOnlyHotkeys();
};

void TestHotkeyEdit::keepsTheLastCombination_data()
{
    QTest::addColumn<QList<QKeyCombination>>("pressed");
    QTest::addColumn<bool>("holdControl"); // Ctrl held down through every combination
    QTest::addColumn<QString>("expected");

    QTest::newRow("one") << QList<QKeyCombination>{Qt::CTRL | Qt::ALT | Qt::Key_K} << false << "Ctrl+Alt+K";
    QTest::newRow("two, Ctrl held") << QList<QKeyCombination>{Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_B} << true
                                    << "Ctrl+B";
    QTest::newRow("two, one after the other")
        << QList<QKeyCombination>{Qt::CTRL | Qt::Key_A, Qt::ALT | Qt::Key_F5} << false << "Alt+F5";
    QTest::newRow("five") << QList<QKeyCombination>{Qt::CTRL | Qt::Key_1, Qt::CTRL | Qt::Key_2, Qt::CTRL | Qt::Key_3,
                                                    Qt::CTRL | Qt::Key_4, Qt::CTRL | Qt::Key_5}
                          << true << "Ctrl+5";
    // Tab alone moves the focus, but with Ctrl it is recorded as a combination.
    QTest::newRow("Tab with Ctrl is a hotkey") << QList<QKeyCombination>{Qt::CTRL | Qt::Key_Tab} << false << "Ctrl+Tab";
    // Modifiers pressed and let go without a key keep what was shown.
    QTest::newRow("Ctrl alone") << QList<QKeyCombination>{} << true << "Ctrl+Alt+Space";
}

void TestHotkeyEdit::keepsTheLastCombination()
{
    QFETCH(QList<QKeyCombination>, pressed);
    QFETCH(bool, holdControl);
    QFETCH(QString, expected);

    HotkeyEdit edit;
    // Every run starts from Ctrl+Alt+Space, which is what the "Ctrl alone" row expects to remain.
    edit.setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
    edit.show();
    QVERIFY(QTest::qWaitForWindowActive(&edit, kHangGuardMs));
    // The spy is made after the starting sequence is set, so only changes caused by the key
    // presses are counted.
    QSignalSpy changed(&edit, &QKeySequenceEdit::keySequenceChanged);
    if (holdControl)
        QTest::keyPress(&edit, Qt::Key_Control, Qt::ControlModifier);
    for (const QKeyCombination &combination : pressed)
        QTest::keyClick(&edit, combination.key(), combination.keyboardModifiers());
    if (holdControl)
        QTest::keyRelease(&edit, Qt::Key_Control, Qt::NoModifier);

    QCOMPARE(keys(edit), expected);
    // Each change is announced once, with the combination kept.
    if (expected != QLatin1String("Ctrl+Alt+Space")) {
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().first().value<QKeySequence>().toString(QKeySequence::PortableText), expected);
    } else {
        // An unchanged result must emit nothing.
        QCOMPARE(changed.count(), 0);
    }
    // The editor shows the finished combination, never an unfinished sequence.
    QCOMPARE(edit.findChild<QLineEdit *>()->text(), edit.keySequence().toString(QKeySequence::NativeText));
    // Nothing changes later, when the toolkit would have finished a longer recording.
    QTest::qWait(1200);
    QCOMPARE(keys(edit), expected);
}

void TestHotkeyEdit::clearButtonEmptiesIt()
{
    HotkeyEdit edit;
    edit.setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    edit.show();
    // Clicking needs only a shown window, so exposure is enough here.
    QVERIFY(QTest::qWaitForWindowExposed(&edit, kHangGuardMs));
    QVERIFY(edit.isClearButtonEnabled());
    // The clear button is the QToolButton that the inner line edit shows for its clear action.
    auto *clearButton = edit.findChild<QLineEdit *>()->findChild<QToolButton *>();
    QVERIFY(clearButton);
    // The button appears only once the line edit holds text, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(clearButton->isVisible(), kHangGuardMs);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QVERIFY(edit.keySequence().isEmpty());
}

void TestHotkeyEdit::tabMovesTheFocus_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("focused"); // editor that has the focus afterwards, of three
    // The focus starts on the middle editor, index 1. Tab should reach 2 and Shift+Tab should
    // reach 0. Qt reports Shift+Tab as Key_Backtab.
    QTest::newRow("Tab") << Qt::Key_Tab << Qt::KeyboardModifiers() << 2;
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
}

void TestHotkeyEdit::tabMovesTheFocus()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, focused);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QList<HotkeyEdit *> edits;
    for (int i = 0; i < 3; ++i) {
        edits.append(new HotkeyEdit);
        // F1 to F3 give each editor its own sequence, so the middle one can be checked to be
        // untouched afterwards.
        edits.last()->setKeySequence(QKeySequence(QStringLiteral("F%1").arg(i + 1)));
        layout->addWidget(edits.last());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    edits.at(1)->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edits.at(1)->hasFocus(), kHangGuardMs);
    // The key goes to whatever widget holds the focus, which may be a child of the editor rather
    // than the editor itself.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    // Counts as reached if the target editor or any child of it has the focus.
    QTRY_VERIFY_WITH_TIMEOUT(edits.at(focused)->isAncestorOf(QApplication::focusWidget()) || edits.at(focused)->hasFocus(),
                             kHangGuardMs);
    // Tab left the middle editor without being recorded into it.
    QCOMPARE(keys(*edits.at(1)), QStringLiteral("F2"));
}

void TestHotkeyEdit::takesOnlyHotkeys_data()
{
    QTest::addColumn<QString>("pressed"); // in xdotool's key syntax
    QTest::addColumn<QString>("expected");
    const QString before = QStringLiteral("Ctrl+Alt+Space");
    // Plain keys (letters, shifted letters, digits, Escape) are refused and the previous
    // combination stays.
    QTest::newRow("a letter") << "a" << before;
    QTest::newRow("a capital letter") << "shift+a" << before;
    QTest::newRow("a digit") << "1" << before;
    QTest::newRow("Escape") << "Escape" << before;
    // A function key is accepted even without a modifier.
    QTest::newRow("a function key") << "F5" << "F5";
    QTest::newRow("Shift and a function key") << "shift+F12" << "Shift+F12";
    QTest::newRow("Ctrl") << "ctrl+a" << "Ctrl+A";
    QTest::newRow("Alt") << "alt+1" << "Alt+1";
    // xdotool's "super" reaches Qt as Meta.
    QTest::newRow("Super") << "super+x" << "Meta+X";
    QTest::newRow("Ctrl and Shift") << "ctrl+shift+a" << "Ctrl+Shift+A";
}

// Keys pressed through the X server, as a user types them into the editor.
void TestHotkeyEdit::takesOnlyHotkeys()
{
    QFETCH(QString, pressed);
    QFETCH(QString, expected);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new HotkeyEdit;
    edit->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
    // A widget after the editor gives Tab somewhere to move the focus. Its gaining focus marks the
    // point where the earlier key has been handled.
    auto *next = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kHangGuardMs);

    // The server delivers in order: once Tab has moved the focus on, the key before it is in.
    QVERIFY(xdotool({QStringLiteral("key"), pressed, QStringLiteral("Tab")}));
    QTRY_VERIFY_WITH_TIMEOUT(next->hasFocus(), kHangGuardMs);
    QCOMPARE(keys(*edit), expected);
}

QTEST_MAIN(TestHotkeyEdit)
#include "test_hotkeyedit.moc"
