// The "cd" listing of a folder, from the call to the rows: 2,000 entries (200 folders, 1,800
// files) and 20,000 (2,000 folders, 18,000 files of 8 types), with no icon in the cache. The
// rows' icons are made when the window first draws them, which this leaves out.
//
// Everything runs in a temporary home of its own; nothing of the real user is read or written.
#include "directoryplugin.h"
#include "sandbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const char *const Suffixes[] = {"txt", "pdf", "png", "cpp", "md", "tar.gz", "json", "odt", ""};

QString g_root;

// The folder of that many entries, a tenth of them folders, made on first use.
QString folderOf(int entries)
{
    const QString folder = g_root + QStringLiteral("/listed-%1").arg(entries);
    if (QDir(folder).exists())
        return folder;
    QDir().mkpath(folder);
    for (int i = 0; i < entries / 10; ++i)
        QDir().mkpath(folder + QStringLiteral("/Folder %1").arg(i));
    for (int i = 0; i < entries - entries / 10; ++i) {
        const QString suffix = QString::fromLatin1(Suffixes[i % 9]);
        QFile file(folder + QStringLiteral("/file %1").arg(i) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

void BM_List(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    DirectoryPlugin plugin;
    qsizetype rows = 0;
    for (auto _ : state) {
        QVariantList listed = plugin.query(folder);
        // The rows are let go when the next search replaces them, not as part of this one.
        state.PauseTiming();
        rows = listed.size();
        listed = {};
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_List)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    enterSandbox(root.path());
    g_root = root.path();

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
