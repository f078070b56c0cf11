#include "expressionparser.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// 100 tokens of the usual mix: literals, every operator, prefix signs, parentheses, constants
// and calls with one and two arguments (24 tokens per piece, 2 joining "+", 26 in the tail).
QString hundredTokens()
{
    const QString piece = QStringLiteral("(1.5 + 2*3) / (4 - 2) + sqrt(16) - 2^3 + pi");
    const QString tail = QStringLiteral(" % 7 - max(1, -2.5) * e + floor(2.7)^2 - 3 + 2^-2");
    return piece + QStringLiteral(" + ") + piece + QStringLiteral(" + ") + piece + tail;
}

void evaluateHundredTokens(benchmark::State &state)
{
    const QString text = hundredTokens();
    double value = 0.0;
    QString error;
    if (!ExpressionParser(text).evaluate(&value, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        ExpressionParser parser(text);
        const bool ok = parser.evaluate(&value, &error);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

BENCHMARK(evaluateHundredTokens);
BENCHMARK_MAIN();
