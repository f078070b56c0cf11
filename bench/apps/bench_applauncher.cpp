// The application index: search over 10,000 entries; with 500 installed applications, the
// time until a new index answers a search (the window's first search waits for it) on a warm
// and on a first start (nothing in the cache folder), and the time the icon worker takes to
// make their 500 icons (theme icons of 48 pixels, each scaled).
//
// Everything runs in a temporary home of its own; nothing of the real user is read or written.
#include "applauncher.h"
#include "shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int InstalledApps = 500;
constexpr int SearchedEntries = 10000;

const char *const Words[] = {"Audio", "Video", "Text", "Photo", "Mail", "Code", "Music", "Paint",
                             "Chart", "Budget", "Studio", "Viewer", "Editor", "Player", "Manager",
                             "Office", "Terminal", "Browser", "Archive", "Scanner"};
const char *const ChineseNames[] = {"文件管理器", "音乐播放器", "计算器", "记事本", "画图", "设置",
                                    "浏览器", "邮件", "日历", "相机"};
const char *const Categories[] = {"Development", "Graphics", "Office", "Utility", "AudioVideo", "Network"};

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// 500 desktop entries, their icons in a "hicolor" theme at 48 pixels (so every icon is scaled).
void writeInstalledApps(const QString &data)
{
    writeFile(data + QStringLiteral("/icons/hicolor/index.theme"),
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    QDir().mkpath(data + QStringLiteral("/icons/hicolor/48x48/apps"));
    for (int i = 0; i < 50; ++i) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(i * 7, 200, 200));
        image.save(data + QStringLiteral("/icons/hicolor/48x48/apps/bench-%1.png").arg(i));
    }
    for (int i = 0; i < InstalledApps; ++i) {
        const QByteArray name = i % 10 == 0 ? QByteArray(ChineseNames[i / 10 % 10]) + QByteArray::number(i)
                                            : QByteArray(Words[i % 20]) + ' ' + Words[i / 20 % 20] + ' ' + QByteArray::number(i);
        writeFile(data + QStringLiteral("/applications/bench-%1.desktop").arg(i),
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %U\nIcon=bench-"
                      + QByteArray::number(i % 50) + "\nCategories=GTK;" + Categories[i % 6] + ";\n");
    }
}

// Plain shortcut files in the user's folder, so that the index holds 10,000 entries.
void writeUserShortcuts(int count)
{
    const QString folder = Shell::programsFolder(Shell::ProgramsFolder::User);
    for (int i = 0; i < count; ++i) {
        const QString name = i % 10 == 0
            ? QString::fromUtf8(ChineseNames[i / 10 % 10]) + QStringLiteral(" %1").arg(i)
            : QStringLiteral("%1 %2 No. %3").arg(QLatin1String(Words[i % 20]), QLatin1String(Words[i / 20 % 20])).arg(i);
        writeFile(folder + QStringLiteral("/Group %1/%2.lnk").arg(i % 25).arg(name), QByteArray());
    }
}

// What an earlier start left in the cache folder: the icons, the mirror of the installed
// applications and the counterparts of the built-in entries.
void removeCaches()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kavrik"))
        .removeRecursively();
}

// Runs the event loop until the condition holds, a minute at most.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

enum Start { Warm, FirstStart };

void BM_IndexReady(benchmark::State &state)
{
    const Start start = Start(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (start == FirstStart)
            removeCaches();
        state.ResumeTiming();
        AppLauncher launcher;
        benchmark::DoNotOptimize(launcher.search(QString()).size());
    }
}
BENCHMARK(BM_IndexReady)->ArgName("start")->Arg(Warm)->Arg(FirstStart)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MakeIcons(benchmark::State &state)
{
    for (auto _ : state) {
        // A first start, up to the moment the installed applications are in the index.
        state.PauseTiming();
        removeCaches();
        AppLauncher launcher;
        bool updated = false;
        QObject::connect(&launcher, &AppLauncher::applicationsChanged, [&updated] { updated = true; });
        launcher.updateInstalledApplications();
        waitFor([&updated] { return updated; });
        qsizetype made = 0;
        QObject::connect(&launcher, &AppLauncher::iconsChanged,
                         [&made](const QHash<QString, QString> &icons) { made += icons.size(); });
        state.ResumeTiming();
        launcher.extractMissingIcons();
        if (!waitFor([&] { return made >= InstalledApps; }))
            state.SkipWithError("not every icon was made");
    }
}
BENCHMARK(BM_MakeIcons)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Search(benchmark::State &state, const char *query)
{
    static std::unique_ptr<AppLauncher> launcher;
    if (!launcher) {
        writeUserShortcuts(SearchedEntries - 8 - InstalledApps);
        launcher = std::make_unique<AppLauncher>();
    }
    const QString needle = QString::fromUtf8(query);
    qsizetype rows = 0;
    for (auto _ : state) {
        const QVariantList result = launcher->search(needle);
        rows = result.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["entries"] = double(launcher->search(QString()).size());
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_Search, one_letter, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, three_letters, "pla")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, no_match, "qqq")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
        const QString folder = root.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    writeInstalledApps(qEnvironmentVariable("XDG_DATA_DIRS"));

    QApplication app(argc, argv);
    // The first update in a process reads the 500 desktop entries and makes the mirror and the
    // index anew; report it apart.
    QElapsedTimer timer;
    timer.start();
    {
        AppLauncher launcher;
        bool updated = false;
        QObject::connect(&launcher, &AppLauncher::applicationsChanged, [&updated] { updated = true; });
        launcher.updateInstalledApplications();
        waitFor([&updated] { return updated; });
    }
    std::printf("first update of the installed applications in a fresh process: %lld ms\n", qint64(timer.elapsed()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
