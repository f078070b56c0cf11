#pragma once

#include <QList>
#include <QString>

// The calculator's evaluator: a recursive-descent reader that walks the text once, left to
// right, one UTF-16 unit at a time, and computes in double precision as it reads. There is no
// token list and no syntax tree.
//
// Errors are values, never exceptions: a rule records a fixed English message with setError()
// (the first one of an evaluation wins) and goes on reading; evaluate() then reports the message
// together with the place where the reading stopped.
//
// The parser refers to the caller's string and never copies it, so the string must outlive it.
class ExpressionParser
{
public:
    explicit ExpressionParser(const QString &text) : m_text(&text) {}
    // A temporary would be gone before evaluate() reads it.
    explicit ExpressionParser(QString &&) = delete;

    // Evaluates the whole text. On success writes the finite value to *out and returns true;
    // otherwise writes "<message> at position <n>" to *errorOut, n being the 1-based index of
    // the first unit not read (after trailing white space), and returns false.
    bool evaluate(double *out, QString *errorOut);

private:
    friend class TestExpressionParser;

    void skipWhitespace();
    bool consume(QChar expected);
    void setError(const QString &message);
    double parseNumber();
    double applyFunction(const QString &name, const QList<double> &args);

    double parseExpression();
    double parseTerm();
    double parseUnary();
    double parsePrimary();
    // The rest of a function call once its name is read: "(", arguments, ")".
    double parseCall(const QString &name);

    bool hasError() const { return !m_error.isEmpty(); }
    bool atEnd() const { return m_pos >= m_text->size(); }
    QChar current() const { return m_text->at(m_pos); }

    const QString *m_text;
    int m_pos = 0;
    QString m_error;
    // Nesting of parseUnary(), through which every recursion passes; bounded so that a long
    // run of "(", "-" or "^" cannot exhaust the stack.
    int m_depth = 0;
};
