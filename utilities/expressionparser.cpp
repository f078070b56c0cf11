#include "expressionparser.h"

#include <QLatin1String>

#include <cmath>
#include <numbers>

namespace {

// Deep enough for any expression a person types, shallow enough for the stack of the GUI thread.
constexpr int kMaxDepth = 256;

struct Function
{
    QLatin1String name;
    qsizetype minArgs;
    qsizetype maxArgs;
    double (*compute)(const QList<double> &args);
};

// Looked up in this order; the table is closed.
const Function kFunctions[] = {
    {QLatin1String("sqrt"), 1, 1, [](const QList<double> &a) { return std::sqrt(a[0]); }},
    {QLatin1String("sin"), 1, 1, [](const QList<double> &a) { return std::sin(a[0]); }},
    {QLatin1String("cos"), 1, 1, [](const QList<double> &a) { return std::cos(a[0]); }},
    {QLatin1String("tan"), 1, 1, [](const QList<double> &a) { return std::tan(a[0]); }},
    {QLatin1String("abs"), 1, 1, [](const QList<double> &a) { return std::fabs(a[0]); }},
    {QLatin1String("floor"), 1, 1, [](const QList<double> &a) { return std::floor(a[0]); }},
    {QLatin1String("ceil"), 1, 1, [](const QList<double> &a) { return std::ceil(a[0]); }},
    {QLatin1String("exp"), 1, 1, [](const QList<double> &a) { return std::exp(a[0]); }},
    {QLatin1String("ln"), 1, 1, [](const QList<double> &a) { return std::log(a[0]); }},
    {QLatin1String("log10"), 1, 1, [](const QList<double> &a) { return std::log10(a[0]); }},
    // With a base, always a quotient of natural logarithms, base 10 included.
    {QLatin1String("log"), 1, 2,
     [](const QList<double> &a) { return a.size() == 1 ? std::log(a[0]) : std::log(a[0]) / std::log(a[1]); }},
    // fmin/fmax: a single NaN argument yields the other one.
    {QLatin1String("min"), 2, 2, [](const QList<double> &a) { return std::fmin(a[0], a[1]); }},
    {QLatin1String("max"), 2, 2, [](const QList<double> &a) { return std::fmax(a[0], a[1]); }},
    {QLatin1String("pow"), 2, 2, [](const QList<double> &a) { return std::pow(a[0], a[1]); }},
};

// Keeps the nesting count right on every way out of parseUnary().
class NestingGuard
{
public:
    explicit NestingGuard(int &depth) : m_depth(depth) { ++m_depth; }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

private:
    int &m_depth;
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

bool ExpressionParser::evaluate(double *out, QString *errorOut)
{
    m_error.clear();
    m_pos = 0;
    m_depth = 0;

    const double result = parseExpression();
    skipWhitespace();
    if (!hasError() && !atEnd())
        setError(QStringLiteral("Unexpected token"));
    if (!hasError() && !std::isfinite(result))
        setError(QStringLiteral("Result is not finite"));

    if (!hasError()) {
        *out = result;
        return true;
    }
    *errorOut = QStringLiteral("%1 at position %2").arg(m_error).arg(m_pos + 1);
    return false;
}

void ExpressionParser::skipWhitespace()
{
    while (!atEnd() && current().isSpace())
        ++m_pos;
}

bool ExpressionParser::consume(QChar expected)
{
    skipWhitespace();
    if (atEnd() || current() != expected)
        return false;
    ++m_pos;
    return true;
}

void ExpressionParser::setError(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
}

double ExpressionParser::parseNumber()
{
    skipWhitespace();
    const int start = m_pos;
    bool sawDigit = false;

    // Any Unicode decimal digit is scanned, so that a literal in another script is reported as
    // one invalid number instead of as stray text; the conversion accepts only 0 to 9.
    while (!atEnd() && current().isDigit()) {
        ++m_pos;
        sawDigit = true;
    }
    if (!atEnd() && current() == u'.') {
        ++m_pos;
        while (!atEnd() && current().isDigit()) {
            ++m_pos;
            sawDigit = true;
        }
    }
    if (!sawDigit) {
        setError(QStringLiteral("Invalid number"));
        return 0.0;
    }

    // An "e" right after the mantissa is always the exponent marker, never the constant e.
    if (!atEnd() && (current() == u'e' || current() == u'E')) {
        ++m_pos;
        if (!atEnd() && (current() == u'+' || current() == u'-'))
            ++m_pos;
        bool sawExponentDigit = false;
        while (!atEnd() && current().isDigit()) {
            ++m_pos;
            sawExponentDigit = true;
        }
        if (!sawExponentDigit)
            setError(QStringLiteral("Invalid exponent"));
    }

    // C-locale conversion: "." is the decimal separator whatever the system's locale.
    bool ok = false;
    const double value = QStringView(*m_text).mid(start, m_pos - start).toDouble(&ok);
    if (!ok)
        setError(QStringLiteral("Invalid number"));
    return value;
}

double ExpressionParser::applyFunction(const QString &name, const QList<double> &args)
{
    for (const Function &function : kFunctions) {
        if (name != function.name)
            continue;
        if (args.size() >= function.minArgs && args.size() <= function.maxArgs)
            return function.compute(args);
        const QString message = function.maxArgs == 1 ? QStringLiteral("Function '%1' expects one argument")
                                                      : QStringLiteral("Function '%1' expects two arguments");
        setError(message.arg(name));
        return 0.0;
    }
    setError(QStringLiteral("Unknown function '%1'").arg(name));
    return 0.0;
}

double ExpressionParser::parseExpression()
{
    double value = parseTerm();
    while (!hasError()) {
        if (consume(u'+'))
            value += parseTerm();
        else if (consume(u'-'))
            value -= parseTerm();
        else
            break;
    }
    return value;
}

double ExpressionParser::parseTerm()
{
    double value = parseUnary();
    while (!hasError()) {
        if (consume(u'*')) {
            value *= parseUnary();
        } else if (consume(u'/')) {
            const double divisor = parseUnary();
            if (divisor == 0.0) // minus zero too; a NaN never compares equal
                setError(QStringLiteral("Division by zero"));
            else
                value /= divisor;
        } else if (consume(u'%')) {
            const double divisor = parseUnary();
            if (divisor == 0.0)
                setError(QStringLiteral("Division by zero"));
            else
                value = std::fmod(value, divisor);
        } else {
            break;
        }
    }
    return value;
}

double ExpressionParser::parseUnary()
{
    // Past the limit nothing more is read, so the error unwinds without recursing deeper.
    if (m_depth >= kMaxDepth) {
        setError(QStringLiteral("Expression too deeply nested"));
        return 0.0;
    }
    const NestingGuard guard(m_depth);

    while (consume(u'+')) {
    }
    if (consume(u'-'))
        return -parseUnary();
    const double base = parsePrimary();
    if (consume(u'^'))
        return std::pow(base, parseUnary());
    return base;
}

double ExpressionParser::parsePrimary()
{
    skipWhitespace();
    if (consume(u'(')) {
        const double value = parseExpression();
        if (!consume(u')'))
            setError(QStringLiteral("Expected ')'"));
        return value;
    }
    if (!atEnd() && (current().isDigit() || current() == u'.'))
        return parseNumber();
    if (atEnd() || !isNameStart(current())) {
        setError(QStringLiteral("Expected number, constant, or function"));
        return 0.0;
    }

    const int start = m_pos;
    while (!atEnd() && isNamePart(current()))
        ++m_pos;
    const QString name = m_text->mid(start, m_pos - start).toLower();
    // A constant takes nothing after it: "pi(" leaves the "(" over.
    if (name == QLatin1String("pi"))
        return std::numbers::pi;
    if (name == QLatin1String("e"))
        return std::numbers::e;
    return parseCall(name);
}

double ExpressionParser::parseCall(const QString &name)
{
    if (!consume(u'(')) {
        setError(QStringLiteral("Expected '(' after function name"));
        return 0.0;
    }

    QList<double> args;
    skipWhitespace();
    if (atEnd() || current() != u')') {
        args.append(parseExpression());
        while (consume(u','))
            args.append(parseExpression());
    }
    // Tested before the function is applied, so a missing ")" wins over a wrong argument count.
    if (!consume(u')'))
        setError(QStringLiteral("Expected ')'"));
    return applyFunction(name, args);
}
