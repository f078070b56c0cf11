#pragma once

#include "iplugin.h"

#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>

// Times a plugin's answer to the same arguments once its icons are stored: the first query,
// untimed, makes them. Reports the rows of the answer.
inline void measureWarmQueries(benchmark::State &state, IPlugin &plugin, const QString &args)
{
    plugin.query(args);
    qsizetype rows = 0;
    for (auto _ : state) {
        const QVariantList result = plugin.query(args);
        rows = result.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
