// The "cd" listing of a folder of 2,000 entries (200 folders, 1,800 files) with the icon cache
// warm, and the same listing's first run, which stores every icon.
//
// Everything runs in a temporary home of its own; nothing of the real user is read or written.
#include "directoryplugin.h"
#include "iconcache.h"
#include "sandbox.h"
#include "warmqueries.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Folders = 200;
constexpr int Files = 1800;

const char *const Suffixes[] = {"txt", "pdf", "png", "cpp", "md", "tar.gz", "json", "odt", ""};

QString g_folder;

void makeFolder(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < Folders; ++i)
        QDir().mkpath(folder + QStringLiteral("/Folder %1").arg(i));
    for (int i = 0; i < Files; ++i) {
        const QString suffix = QString::fromLatin1(Suffixes[i % 9]);
        QFile file(folder + QStringLiteral("/file %1").arg(i) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
        file.open(QIODevice::WriteOnly);
    }
}

void BM_ListWarm(benchmark::State &state)
{
    DirectoryPlugin plugin;
    measureWarmQueries(state, plugin, g_folder);
}
BENCHMARK(BM_ListWarm)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_ListCold(benchmark::State &state)
{
    DirectoryPlugin plugin;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(IconCache::folder()).removeRecursively();
        state.ResumeTiming();
        benchmark::DoNotOptimize(plugin.query(g_folder).size());
    }
}
BENCHMARK(BM_ListCold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    enterSandbox(root.path());
    g_folder = root.path() + QStringLiteral("/listed");
    makeFolder(g_folder);

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
