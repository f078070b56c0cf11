/*
 * Checks the arithmetic expression evaluator in two ways. Its number reader, its one-character
 * consumer and its first-error rule are driven directly, with the test reading m_pos and m_error
 * itself. Whole expressions go through evaluate, and their results and 1-based error positions are
 * compared bit for bit. Rows cover precedence, associativity, signs, literals, constants, blanks
 * (non-ASCII ones included), the named functions and their argument counts, finiteness, division
 * by zero and the nesting limit. The evaluation tables share one column layout and one checker,
 * which also verifies that evaluate writes only the output that matches its outcome.
 */
#include "expressionparser.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Expected return of an overflowing literal, which parseNumber hands back together with its error.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit-exact: tells minus zero from zero and 2.9999999999999996 from 3, and NaN equals NaN.
bool same(double a, double b)
{
    // Checked first because NaN compares unequal to everything, itself included, so the plain
    // comparison below would reject two NaNs.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // == alone treats -0.0 and 0.0 as equal; comparing sign bits as well keeps rows such as -0
    // meaningful.
    return a == b && std::signbit(a) == std::signbit(b);
}

QString describe(double v)
{
    // Seventeen significant digits round-trip any double, so a failure message shows
    // 2.9999999999999996 instead of a rounded 3.
    return QString::number(v, 'g', 17);
}

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

} // namespace

// QTest calls each _data slot first to fill named rows, then runs the matching slot once per row,
// which fetches the columns with QFETCH.
class TestExpressionParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseNumber_data();
    void parseNumber();
    void consume_data();
    void consume();
    void firstErrorWins();
    void evaluate_data();
    void evaluate();
    void functions_data();
    void functions();
    void argumentCounts_data();
    void argumentCounts();
    void evaluatesAgain();

private:
    // The evaluate, functions and argumentCounts tables share these three columns, so one checker
    // serves all of them.
    void addEvaluationColumns();
    void checkEvaluation(const QString &text, double value, const QString &error);
};

// Rows give the text, the value parseNumber returns, where m_pos stops, and the raw error text,
// which carries no position. Reading stops at the first character that cannot continue the
// literal, as "1.2.3" stops at offset 3. A bad literal still leaves m_pos past what was scanned:
// "1e+" leaves it at 3 with value 0.
void TestExpressionParser::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("error");

    QTest::newRow("integer") << "42" << 42.0 << 2 << "";
    QTest::newRow("leading blanks skipped") << "  7" << 7.0 << 3 << "";
    QTest::newRow("leading point") << ".5" << 0.5 << 2 << "";
    QTest::newRow("trailing point") << "5." << 5.0 << 2 << "";
    QTest::newRow("exponent") << "3.25e2" << 325.0 << 6 << "";
    QTest::newRow("capital exponent, plus") << "1E+3" << 1000.0 << 4 << "";
    QTest::newRow("negative exponent") << "2.5e-3" << 0.0025 << 6 << "";
    QTest::newRow("second point ends it") << "1.2.3" << 1.2 << 3 << "";
    QTest::newRow("blank before e ends it") << "1 e3" << 1.0 << 1 << "";
    // Only the leading 0 is read; the x ends the literal without any error here.
    QTest::newRow("hex prefix not read") << "0x1F" << 0.0 << 1 << "";
    QTest::newRow("lone point") << "." << 0.0 << 1 << "Invalid number";
    QTest::newRow("point then exponent") << ".e5" << 0.0 << 1 << "Invalid number";
    QTest::newRow("exponent without digits") << "1e" << 0.0 << 2 << "Invalid exponent";
    QTest::newRow("exponent sign without digits") << "1e+" << 0.0 << 3 << "Invalid exponent";
    // After a digit, e always starts an exponent, so 2ex fails at the x instead of reading 2
    // followed by the constant E.
    QTest::newRow("e is a marker, not the constant") << "2ex" << 0.0 << 2 << "Invalid exponent";
    // The scan succeeds but the value is out of range: infinity comes back with the error, and the
    // underflow row returns 0 with the same error.
    QTest::newRow("overflow") << "1e400" << kInf << 5 << "Invalid number";
    QTest::newRow("underflow") << "1e-400" << 0.0 << 6 << "Invalid number";
    // The two fullwidth digits are scanned, moving m_pos to 2, yet they are rejected as a number.
    QTest::newRow("fullwidth digits") << QStringLiteral("\uff11\uff12") << 0.0 << 2 << "Invalid number";
}

void TestExpressionParser::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, position);
    QFETCH(QString, error);

    ExpressionParser parser(text);
    const double got = parser.parseNumber();
    QVERIFY2(same(got, value), qPrintable(describe(got)));
    // m_pos is 0-based, while evaluate's messages give m_pos + 1: the lone point stops here at 1
    // and is reported below at position 2.
    QCOMPARE(parser.m_pos, position);
    QCOMPARE(parser.m_error, error);
}

void TestExpressionParser::consume_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("position");

    // Each row sets m_pos to start and then tries to take '('. The final position shows the blanks
    // that were skipped, even when nothing is taken.
    QTest::newRow("empty text") << "" << 0 << false << 0;
    QTest::newRow("at the end") << "1" << 1 << false << 1;
    // The blanks are passed over although x is not taken, so m_pos ends at 3 rather than 0.
    QTest::newRow("blanks stay skipped") << "   x" << 0 << false << 3;
    // U+3000 counts as a blank, so the parenthesis after it is taken and m_pos ends past both
    // characters.
    QTest::newRow("after ideographic space") << QStringLiteral("\u3000(") << 0 << true << 2;
    QTest::newRow("fullwidth parenthesis is not (") << QStringLiteral("\uff08") << 0 << false << 0;
}

void TestExpressionParser::consume()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(bool, taken);
    QFETCH(int, position);

    ExpressionParser parser(text);
    parser.m_pos = start;
    QCOMPARE(parser.consume(u'('), taken);
    QCOMPARE(parser.m_pos, position);
    // consume only reports whether the character matched; a mismatch sets no error.
    QVERIFY(parser.m_error.isEmpty());
}

void TestExpressionParser::firstErrorWins()
{
    // setError needs no text to work on, so an empty expression serves.
    const QString text;
    ExpressionParser parser(text);
    parser.setError(QStringLiteral("first"));
    parser.setError(QStringLiteral("second"));
    // The second message is dropped, which is why evaluate reports the first fault even when
    // reading goes on to the end.
    QCOMPARE(parser.m_error, QStringLiteral("first"));
}

void TestExpressionParser::addEvaluationColumns()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("error"); // empty when the evaluation succeeds
}

// A success writes the value alone, a failure the message alone.
void TestExpressionParser::checkEvaluation(const QString &text, double value, const QString &error)
{
    // Sentinels that evaluate must leave alone: the value on failure, the message on success.
    const double untouchedValue = 12345.0;
    const QString untouchedError = QStringLiteral("untouched");
    double out = untouchedValue;
    QString errorOut = untouchedError;

    ExpressionParser parser(text);
    const bool ok = parser.evaluate(&out, &errorOut);
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(errorOut));
        QVERIFY2(same(out, value), qPrintable(describe(out)));
        QCOMPARE(errorOut, untouchedError);
    } else {
        // On an unexpected success the failure message shows the value that was produced.
        QVERIFY2(!ok, qPrintable(describe(out)));
        QCOMPARE(errorOut, error);
        QCOMPARE(out, untouchedValue);
    }
}

void TestExpressionParser::evaluate_data()
{
    addEvaluationColumns();
    // Placeholder for the value column in error rows, where the checker demands the untouched
    // sentinel instead.
    const double none = 0.0;

    // Precedence, grouping and signs.
    QTest::newRow("precedence") << "2+3*4" << 14.0 << "";
    QTest::newRow("minus groups left") << "8-4-2" << 2.0 << "";
    QTest::newRow("division groups left") << "8/4/2" << 1.0 << "";
    QTest::newRow("power groups right") << "2^3^2" << 512.0 << "";
    // Prefix minus binds looser than ^, so this is -(2^2); the parentheses in the next row give 4.
    QTest::newRow("power before prefix minus") << "-2^2" << -4.0 << "";
    QTest::newRow("parenthesised base") << "(-2)^2" << 4.0 << "";
    QTest::newRow("prefix minus on power") << "-3^2" << -9.0 << "";
    QTest::newRow("negative exponent") << "2^-1" << 0.5 << "";
    // The exponent is read as -(2^2) = -4, so the result is 2^-4 = 0.0625.
    QTest::newRow("exponent with its own power") << "2^-2^2" << 0.0625 << "";
    QTest::newRow("sign after operator") << "2*-3" << -6.0 << "";
    QTest::newRow("minus minus") << "2--3" << 5.0 << "";
    QTest::newRow("mixed prefix signs") << "+-+2" << -2.0 << "";
    QTest::newRow("minus zero") << "-0" << -0.0 << "";
    // The remainder keeps the dividend's sign: -7 % 3 gives -1, not 2.
    QTest::newRow("remainder takes dividend sign") << "-7 % 3" << -1.0 << "";
    QTest::newRow("remainder of fractions") << "5.5 % 2" << 1.5 << "";
    // ^ binds tighter than /, so the divisor is 0^0 = 1 and no division by zero is reported.
    QTest::newRow("divisor is the whole power") << "1/0^0" << 1.0 << "";
    QTest::newRow("literals") << "1.5e3 + .5" << 1500.5 << "";
    // 1e308*10 overflows to infinity inside the parentheses, but infinity^0 is 1, so an infinite
    // intermediate value is not itself an error.
    QTest::newRow("overflow absorbed on the way") << "(1e308*10)^0" << 1.0 << "";

    // Constants, names and white space.
    QTest::newRow("PI") << "PI" << std::numbers::pi << "";
    QTest::newRow("E") << "E" << std::numbers::e << "";
    QTest::newRow("function name in capitals") << "SQRT(16)" << 4.0 << "";
    QTest::newRow("blanks around call parentheses") << "sqrt ( 16 )" << 4.0 << "";
    QTest::newRow("blanks around a sum") << "  1 + 2  " << 3.0 << "";
    QTest::newRow("no-break, ideographic, tab, line feed")
        << QStringLiteral("\u00a01\u3000+\t2\n") << 3.0 << "";

    // Errors and where the reading stopped.
    QTest::newRow("lone point") << "." << none << "Invalid number at position 2";
    QTest::newRow("exponent without digits") << "1e" << none << "Invalid exponent at position 3";
    QTest::newRow("exponent sign without digits") << "1e+" << none << "Invalid exponent at position 4";
    QTest::newRow("overflowing literal") << "1e400" << none << "Invalid number at position 6";
    QTest::newRow("power still read after bad literal") << "1e^2" << none << "Invalid exponent at position 5";
    // The Arabic-Indic digit is scanned like the fullwidth ones and then rejected, so the message
    // follows it at position 2.
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663") << none << "Invalid number at position 2";
    // Here the +1 after the bad literal is not read, unlike the ^2 above: the position is 3, just
    // past the two digits.
    QTest::newRow("fullwidth digits") << QStringLiteral("\uff11\uff12+1") << none << "Invalid number at position 3";
    QTest::newRow("empty") << "" << none << "Expected number, constant, or function at position 1";
    // Blanks are skipped before an operand is looked for, so three blanks put the message at
    // position 4.
    QTest::newRow("blank only") << "   " << none << "Expected number, constant, or function at position 4";
    QTest::newRow("missing operand") << "2+" << none << "Expected number, constant, or function at position 3";
    QTest::newRow("power without base") << "^2" << none << "Expected number, constant, or function at position 3";
    QTest::newRow("empty parentheses") << "()" << none << "Expected number, constant, or function at position 3";
    QTest::newRow("double star") << "2**3" << none << "Expected number, constant, or function at position 3";
    // A fullwidth parenthesis is neither '(' nor a digit, so nothing is read and the position
    // stays at 1.
    QTest::newRow("fullwidth parenthesis")
        << QStringLiteral("\uff081\uff09") << none << "Expected number, constant, or function at position 1";
    QTest::newRow("unclosed parenthesis") << "(1" << none << "Expected ')' at position 3";
    QTest::newRow("two arguments without comma") << "max(1 2)" << none << "Expected ')' at position 7";
    // The missing ')' is reported rather than the unknown name foo.
    QTest::newRow("unclosed call wins over unknown name") << "foo(1" << none << "Expected ')' at position 6";
    QTest::newRow("name without call") << "foo" << none << "Expected '(' after function name at position 4";
    QTest::newRow("blank between name and number")
        << "sqrt 16" << none << "Expected '(' after function name at position 6";
    // e2 is read as one name, not the constant E followed by 2, and no '(' follows it.
    QTest::newRow("e2 is one name") << "e2" << none << "Expected '(' after function name at position 3";
    QTest::newRow("power after bad name") << "foo^2" << none << "Expected '(' after function name at position 6";
    QTest::newRow("division by zero") << "1/0" << none << "Division by zero at position 4";
    QTest::newRow("zero by zero") << "0/0" << none << "Division by zero at position 4";
    // -0 counts as zero for the division check, just as 0 does.
    QTest::newRow("division by minus zero") << "1/-0" << none << "Division by zero at position 5";
    QTest::newRow("division by a zero sum") << "1/(2-2)" << none << "Division by zero at position 8";
    QTest::newRow("remainder by zero") << "5 % 0" << none << "Division by zero at position 6";
    // Trailing blanks are consumed before the message is built, so the position is 7, past all six
    // characters.
    QTest::newRow("trailing blanks are read") << "1/0   " << none << "Division by zero at position 7";
    // Reading continues past the failing argument to the closing ')' at position 12, but the first
    // message is the one kept.
    QTest::newRow("later arguments still read") << "max(1/0, 2)" << none << "Division by zero at position 12";
    QTest::newRow("two numbers") << "1 2" << none << "Unexpected token at position 3";
    // Juxtaposition is not multiplication: after the 2, the '(' at offset 1 is an unexpected
    // token.
    QTest::newRow("no implicit product") << "2(3)" << none << "Unexpected token at position 2";
    QTest::newRow("no implicit product with constant") << "2pi" << none << "Unexpected token at position 2";
    QTest::newRow("comma outside a call") << "1,5" << none << "Unexpected token at position 2";
    // pi is taken as a constant, so the '(' after it is unexpected instead of starting a call.
    QTest::newRow("constant is not a call") << "pi()" << none << "Unexpected token at position 3";
    QTest::newRow("pole") << "0^-1" << none << "Result is not finite at position 5";
    QTest::newRow("root of negative base") << "(-4)^0.5" << none << "Result is not finite at position 9";
    // (-1)^0.5 is NaN, which is not equal to zero, so the division goes ahead and the non-finite
    // result is reported instead.
    QTest::newRow("NaN divisor is no zero") << "1/(-1)^0.5" << none << "Result is not finite at position 11";
    QTest::newRow("overflow") << "1e308*10" << none << "Result is not finite at position 9";
    // The root is taken before the sign, giving -(4^0.5) = -2, so the NaN of (-4)^0.5 never
    // arises.
    QTest::newRow("prefix minus on root") << "-4^0.5" << -2.0 << "";

    // Deep nesting is refused instead of exhausting the stack; ordinary depths still work.
    QTest::newRow("200 nested parentheses")
        << repeated(QStringLiteral("("), 200) + QLatin1Char('1') + repeated(QStringLiteral(")"), 200) << 1.0 << "";
    // Position 257 follows 256 accepted openings. The power row uses two characters per level (2 ×
    // 256 + 1 = 513) and abs( uses four (4 × 256 + 1 = 1025), so every form is refused at the same
    // depth of 256.
    QTest::newRow("30000 parentheses")
        << repeated(QStringLiteral("("), 30000) << none << "Expression too deeply nested at position 257";
    QTest::newRow("30000 minus signs")
        << repeated(QStringLiteral("-"), 30000) << none << "Expression too deeply nested at position 257";
    QTest::newRow("15000 powers")
        << repeated(QStringLiteral("2^"), 15000) << none << "Expression too deeply nested at position 513";
    QTest::newRow("deep call arguments")
        << repeated(QStringLiteral("abs("), 30000) << none << "Expression too deeply nested at position 1025";
}

void TestExpressionParser::evaluate()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, error);
    checkEvaluation(text, value, error);
}

void TestExpressionParser::functions_data()
{
    addEvaluationColumns();
    const double none = 0.0;

    QTest::newRow("sqrt") << "sqrt(16)" << 4.0 << "";
    // Trigonometric functions take radians, and these results are compared bit-exactly against 1
    // and -1.
    QTest::newRow("sin in radians") << "sin(pi/2)" << 1.0 << "";
    QTest::newRow("cos in radians") << "cos(pi)" << -1.0 << "";
    QTest::newRow("tan") << "tan(0)" << 0.0 << "";
    QTest::newRow("abs") << "abs(-2.5)" << 2.5 << "";
    QTest::newRow("abs of minus zero") << "abs(-0)" << 0.0 << "";
    QTest::newRow("floor") << "floor(-2.5)" << -3.0 << "";
    QTest::newRow("ceil") << "ceil(2.1)" << 3.0 << "";
    QTest::newRow("exp") << "exp(0)" << 1.0 << "";
    QTest::newRow("ln") << "ln(1)" << 0.0 << "";
    QTest::newRow("log10") << "log10(1000)" << 3.0 << "";
    // With one argument, log is the natural logarithm, the same as ln.
    QTest::newRow("log is natural") << "log(8)" << std::log(8.0) << "";
    QTest::newRow("log to base 2") << "log(8, 2)" << 3.0 << "";
    QTest::newRow("log to base 10") << "log(100, 10)" << 2.0 << "";
    // With a base, log divides natural logarithms, and ln(1000)/ln(10) rounds to
    // 2.9999999999999996, which the bit-exact check tells apart from 3.
    QTest::newRow("log base 10 is a quotient") << "log(1000, 10)" << 2.9999999999999996 << "";
    QTest::newRow("min") << "min(3, -1)" << -1.0 << "";
    QTest::newRow("max") << "max(3, -1)" << 3.0 << "";
    // A single NaN argument is dropped, as std::fmin does; two NaNs give NaN and fail the
    // finiteness check further down.
    QTest::newRow("min drops one NaN") << "min(sqrt(-1), 2)" << 2.0 << "";
    QTest::newRow("pow") << "pow(2, 10)" << 1024.0 << "";
    // NaN^0 is 1, so a NaN argument on its own is not an error.
    QTest::newRow("pow of NaN to zero") << "pow(sqrt(-1), 0)" << 1.0 << "";
    QTest::newRow("max of two NaN") << "max(sqrt(-1), sqrt(-1))" << none << "Result is not finite at position 24";
    QTest::newRow("ln of zero") << "ln(0)" << none << "Result is not finite at position 6";
    QTest::newRow("log10 of negative") << "log10(-5)" << none << "Result is not finite at position 10";
    // Base 1 makes the divisor ln(1) = 0, which gives a non-finite result rather than a
    // division-by-zero message.
    QTest::newRow("log to base 1") << "log(5, 1)" << none << "Result is not finite at position 10";
    QTest::newRow("exp overflow") << "exp(1000)" << none << "Result is not finite at position 10";
    QTest::newRow("unknown function") << "foo(1)" << none << "Unknown function 'foo' at position 7";
    // An unknown name is reported in lower case, whatever case was typed.
    QTest::newRow("unknown name is lower-cased") << "Foo(1)" << none << "Unknown function 'foo' at position 7";
    QTest::newRow("no log2") << "log2(8)" << none << "Unknown function 'log2' at position 8";
    QTest::newRow("no asin") << "asin(1)" << none << "Unknown function 'asin' at position 8";
    // SQRT() has no argument; the count message uses the lower-case name and position 7, just past
    // the text.
    QTest::newRow("count message names lower case")
        << "SQRT()" << none << "Function 'sqrt' expects one argument at position 7";
    // The division error inside the first argument is kept over the count error found later at the
    // call.
    QTest::newRow("argument error wins over count")
        << "sqrt(1/0, 2)" << none << "Division by zero at position 13";
    QTest::newRow("missing ) wins, function still applied") << "sqrt(16" << none << "Expected ')' at position 8";
}

void TestExpressionParser::functions()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, error);
    checkEvaluation(text, value, error);
}

// Builds one row per function and wrong count: one-argument functions get an empty call and a
// two-argument call, and two-argument ones get too few or too many. The expected position is the
// text length plus one, so "sqrt( )", which has 7 characters, gives position 8.
void TestExpressionParser::argumentCounts_data()
{
    addEvaluationColumns();

    const char *const oneArgument[] = {"sqrt", "sin", "cos", "tan", "abs", "floor", "ceil", "exp", "ln", "log10"};
    for (const char *name : oneArgument) {
        // The name fills %1 now; the position fills %2 per row below, since QString::arg replaces
        // the lowest-numbered marker left.
        const QString message = QStringLiteral("Function '%1' expects one argument at position %2").arg(name);
        // A blank inside the parentheses still counts as no argument.
        const QString none = QStringLiteral("%1( )").arg(name);
        const QString two = QStringLiteral("%1(4, 9)").arg(name);
        QTest::addRow("%s without argument", name) << none << 0.0 << message.arg(none.size() + 1);
        QTest::addRow("%s with two", name) << two << 0.0 << message.arg(two.size() + 1);
    }

    const QString twoArguments = QStringLiteral("Function '%1' expects two arguments at position %2");
    const char *const wrong[] = {"log()", "log(1, 2, 3)", "min(1)", "max(1, 2, 3)", "pow(2)"};
    for (const char *call : wrong) {
        const QString text = QString::fromLatin1(call);
        // log, min, max and pow all have three letters, so the first three characters are the
        // name.
        const QString name = text.left(3);
        QTest::addRow("%s", call) << text << 0.0 << twoArguments.arg(name).arg(text.size() + 1);
    }
}

void TestExpressionParser::argumentCounts()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, error);
    checkEvaluation(text, value, error);
}

// An evaluator starts every evaluation afresh, whatever the last one left behind.
void TestExpressionParser::evaluatesAgain()
{
    const QString text = QStringLiteral("1+2");
    ExpressionParser parser(text);
    // A parser that kept m_pos at 3 would find no operand, and one that kept the stale message
    // would report it; either way this check fails.
    parser.m_pos = 3;
    parser.m_error = QStringLiteral("stale");
    double out = 0.0;
    QString error;
    QVERIFY2(parser.evaluate(&out, &error), qPrintable(error));
    QCOMPARE(out, 3.0);
}

// The parser needs no application object, so the test runs without one.
QTEST_APPLESS_MAIN(TestExpressionParser)
#include "test_expressionparser.moc"
