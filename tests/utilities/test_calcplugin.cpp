/*
 * Drives the calculator plugin directly, with no window. The query rows check the single row each
 * input produces, and the execute rows check which actions reach the application clipboard. Two
 * end-to-end cases hand a queried row's action back to execute and load the Chinese translation.
 * Every test builds its own CalcPlugin, so the only state shared between rows is the clipboard,
 * which each clipboard test sets or clears first.
 */
#include "calcplugin.h"
#include "chinesetranslation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

namespace {

// QVariantMap::insert replaces an existing key, so a key given twice keeps its last value.
QVariantMap action(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, value);
    return map;
}

} // namespace

class TestCalcPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void query_data();
    void query();
    void execute_data();
    void execute();
    void chosenValueRowIsCopied();
    void textsAreTranslated();
};

void TestCalcPlugin::query_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QVariantMap>("action");

    // Rows that run nothing carry this action, which has no "data" key.
    const QVariantMap none = action({{"type", "none"}, {"plugin", "calc"}});
    const auto copy = [](const QString &value) {
        return action({{"type", "copy"}, {"data", value}, {"plugin", "calc"}});
    };
    // These English texts hold only while no translation is loaded; textsAreTranslated checks the
    // translated ones.
    const QString hint = QStringLiteral("Enter an expression to calculate");
    const QString example = QStringLiteral("e.g. 1+2, sqrt(16), 2^10");
    const QString failed = QStringLiteral("Expression Error");

    QTest::newRow("empty") << "" << hint << example << none;
    // Tab and the ideographic space U+3000 must count as blank just like plain spaces.
    QTest::newRow("white space only") << QStringLiteral("   \t\u3000") << hint << example << none;
    QTest::newRow("sum") << "1+2" << "3" << "1+2 = 3" << copy("3");
    // The subtitle is the raw input, then " = ", then the result, so " 1+2 " gives " 1+2  = 3"
    // with two spaces; only the title is trimmed down to the result.
    QTest::newRow("arguments echoed untrimmed") << " 1+2 " << "3" << " 1+2  = 3" << copy("3");
    QTest::newRow("power") << "2^10" << "1024" << "2^10 = 1024" << copy("1024");
    // Together these rows pin a format like C's %.15g: at most 15 significant digits, trailing
    // zeros dropped, and exponent form for very large or small magnitudes.
    QTest::newRow("15 significant digits") << "1/3" << "0.333333333333333" << "1/3 = 0.333333333333333"
                                           << copy("0.333333333333333");
    // The double sum is 0.30000000000000004, and rounding to 15 digits leaves "0.3".
    QTest::newRow("rounding hides binary noise") << "0.1+0.2" << "0.3" << "0.1+0.2 = 0.3" << copy("0.3");
    QTest::newRow("below 1e15 in full") << "10^14" << "100000000000000" << "10^14 = 100000000000000"
                                        << copy("100000000000000");
    // 10^15 would need 16 digits in full, one more than 15, so it switches to exponent form.
    QTest::newRow("1e15 in exponent form") << "10^15" << "1e+15" << "10^15 = 1e+15" << copy("1e+15");
    QTest::newRow("small in exponent form") << "1/100000" << "1e-05" << "1/100000 = 1e-05" << copy("1e-05");
    // 1.23456789012345678e17 cut to 15 significant digits rounds the trailing 5 up, giving
    // 1.23456789012346e+17.
    QTest::newRow("long value rounded") << "123456789012345678" << "1.23456789012346e+17"
                                        << "123456789012345678 = 1.23456789012346e+17"
                                        << copy("1.23456789012346e+17");
    // Positions 4 and 7 are each one past the input's length (3 and 6 characters), so these errors
    // point at the end of the expression.
    QTest::newRow("division by zero") << "1/0" << failed << "Division by zero at position 4" << none;
    QTest::newRow("infinite result") << "10^400" << failed << "Result is not finite at position 7" << none;
    // The error names position 257 of 30000 parentheses, so evaluation gives up long before the
    // end of the input.
    QTest::newRow("deep nesting") << QString(30000, u'(') << failed
                                  << "Expression too deeply nested at position 257" << none;
}

void TestCalcPlugin::query()
{
    QFETCH(QString, args);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QVariantMap, action);

    CalcPlugin plugin;
    const QVariantList rows = plugin.query(args);
    // Every input, blank or failing, yields exactly one row.
    QCOMPARE(rows.size(), 1);
    // The whole map is compared, so any extra key in the row also fails; icon must be present and
    // empty.
    const QVariantMap expected{{QStringLiteral("title"), title},
                               {QStringLiteral("subtitle"), subtitle},
                               {QStringLiteral("icon"), QString()},
                               {QStringLiteral("action"), action}};
    QCOMPARE(rows.first().toMap(), expected);
}

void TestCalcPlugin::execute_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("clipboard");

    const QString before = QStringLiteral("before");
    // Only the exact lowercase "copy" with non-empty "data" copies; the "plugin" key is not
    // needed.
    QTest::newRow("copy") << action({{"type", "copy"}, {"data", "3"}, {"plugin", "calc"}}) << true << "3";
    QTest::newRow("copy without plugin") << action({{"type", "copy"}, {"data", "3"}}) << true << "3";
    QTest::newRow("type in other case") << action({{"type", "Copy"}, {"data", "3"}}) << false << before;
    QTest::newRow("none") << action({{"type", "none"}, {"data", "3"}, {"plugin", "calc"}}) << false << before;
    QTest::newRow("no type") << action({{"data", "3"}, {"plugin", "calc"}}) << false << before;
    QTest::newRow("no data") << action({{"type", "copy"}, {"plugin", "calc"}}) << false << before;
    QTest::newRow("empty data") << action({{"type", "copy"}, {"data", ""}}) << false << before;
}

void TestCalcPlugin::execute()
{
    QFETCH(QVariantMap, action);
    QFETCH(bool, done);
    QFETCH(QString, clipboard);

    // Seeding the clipboard with "before" makes a refused action show up as unchanged text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CalcPlugin plugin;
    QCOMPARE(plugin.execute(action), done);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

// What the window does with a chosen row: hand its action back to the plugin.
void TestCalcPlugin::chosenValueRowIsCopied()
{
    // Clearing first means "42" can only come from this execute.
    QGuiApplication::clipboard()->clear();
    CalcPlugin plugin;
    // sqrt(2)^2 is 2.0000000000000004 as a double, and times 21 it is about 42.00000000000001; the
    // copied "42" shows that the action carries the rounded text, not the raw double.
    const QVariantMap row = plugin.query(QStringLiteral("sqrt(2)^2 * 21")).first().toMap();
    QVERIFY(plugin.execute(row.value(QStringLiteral("action")).toMap()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("42"));
}

void TestCalcPlugin::textsAreTranslated()
{
    // Every text is captured while the translation is loaded. The translation is removed before
    // any comparison, because a failing QCOMPARE returns at once and would skip the removal.
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());

    CalcPlugin plugin;
    const QString description = plugin.description();
    // An empty query gives the hint row.
    const QVariantMap hint = plugin.query(QString()).first().toMap();
    const QVariantMap error = plugin.query(QStringLiteral("1/0")).first().toMap();
    chinese.remove();

    QCOMPARE(description, QStringLiteral("计算器"));
    QCOMPARE(hint.value(QStringLiteral("title")).toString(), QStringLiteral("输入表达式进行计算"));
    QCOMPARE(hint.value(QStringLiteral("subtitle")).toString(), QStringLiteral("例如: 1+2, sqrt(16), 2^10"));
    QCOMPARE(error.value(QStringLiteral("title")).toString(), QStringLiteral("表达式错误"));
    // The evaluator's messages stay in English.
    QCOMPARE(error.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Division by zero at position 4"));
}

QTEST_MAIN(TestCalcPlugin)
#include "test_calcplugin.moc"
