// A "file" query through plocate over a database of 100,000 paths, from the call to the rows,
// with the icons of the listed files already cached: a query that fills the 50 rows, one that
// finds a few paths, and one that finds nothing.
//
// The database is built by updatedb over a folder made here, in a temporary home of its own;
// nothing of the real user is read or written.
#include "fileplugin.h"
#include "locatedatabase.h"
#include "locateindex.h"
#include "sandbox.h"
#include "warmqueries.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 99; // with the folders themselves, 100,000 paths

const char *const Words[] = {"report", "budget", "photo", "notes", "invoice", "draft", "summary", "backup",
                             "letter", "slides", "table", "video"};
const char *const Suffixes[] = {"txt", "pdf", "png", "odt", "md", "jpg", "csv"};

QString g_database;

bool buildDatabase(const QString &root)
{
    for (int d = 0; d < Folders; ++d) {
        const QString folder = root + QStringLiteral("/project-%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < FilesPerFolder; ++f) {
            QFile file(folder + QStringLiteral("/%1-%2.%3")
                                    .arg(QLatin1String(Words[(d + f) % 12]))
                                    .arg(d * FilesPerFolder + f)
                                    .arg(QLatin1String(Suffixes[f % 7])));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return buildLocateDatabase(root, g_database);
}

void BM_Query(benchmark::State &state, const char *text)
{
    FilePlugin plugin(std::make_unique<LocateIndex>(g_database));
    measureWarmQueries(state, plugin, QString::fromUtf8(text));
}
BENCHMARK_CAPTURE(BM_Query, fifty_rows, "budget")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Query, few_rows, "budget-4711")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Query, nothing_found, "zebra")->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    enterSandbox(root.path());
    g_database = root.path() + QStringLiteral("/plocate.db");
    if (!buildDatabase(root.path() + QStringLiteral("/indexed"))) {
        std::fprintf(stderr, "cannot build the plocate database (is plocate installed?)\n");
        return 1;
    }

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
