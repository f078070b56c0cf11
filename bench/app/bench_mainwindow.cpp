// The launcher window's search for a one-letter line: from the debounce timer's timeout (the
// search itself) to the result list filled and laid out and the window fitted, with 500 and
// with 5,000 applications in the index. Budget: under 5 ms and under 30 ms.
//
// Everything runs offscreen in a temporary home of its own; the applications are shortcut
// files in the user's Start Menu folder.
#include "applauncher.h"
#include "commandlineedit.h"
#include "mainwindow.h"
#include "pluginmanager.h"
#include "settings.h"
#include "shell.h"
#include "updater.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

const char *const Words[] = {"Audio", "Video", "Text", "Photo", "Mail", "Code", "Music", "Paint",
                             "Chart", "Budget", "Studio", "Viewer", "Editor", "Player", "Manager",
                             "Office", "Terminal", "Browser", "Archive", "Scanner"};

// Brings the user's Start Menu folder to `count` shortcuts (the index adds its 8 built-in entries).
void writeShortcuts(int count)
{
    const QString folder = Shell::programsFolder(Shell::ProgramsFolder::User);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/Group %2/%3 %4 %5.lnk")
                                 .arg(folder).arg(i % 25)
                                 .arg(QLatin1String(Words[i % 20]), QLatin1String(Words[i / 20 % 20])).arg(i);
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
}

// One window with its services over an index of a given size, built once per size.
struct Launcher
{
    explicit Launcher(int shortcuts)
    {
        writeShortcuts(shortcuts);
        launcher = std::make_unique<AppLauncher>();
        window = std::make_unique<MainWindow>(launcher.get(), &plugins, &settings, &updater);
        window->show();
        auto *commandLine = window->findChild<CommandLineEdit *>();
        commandLine->lineEdit()->setText(QStringLiteral("a"));
        // The benchmark runs the search itself: keep the debounce from adding searches of its own.
        for (QTimer *timer : window->findChildren<QTimer *>())
            timer->stop();
        list = window->findChild<QListWidget *>();
    }

    Settings settings;
    Updater updater;
    PluginManager plugins;
    std::unique_ptr<AppLauncher> launcher;
    std::unique_ptr<MainWindow> window;
    QListWidget *list = nullptr;
};

// Destroyed before the application object, in main.
std::map<int, std::unique_ptr<Launcher>> launchers;

Launcher &launcherWith(int applications)
{
    auto &launcher = launchers[applications];
    if (!launcher)
        launcher = std::make_unique<Launcher>(applications - 8);
    return *launcher;
}

void BM_OneLetterSearch(benchmark::State &state)
{
    Launcher &l = launcherWith(int(state.range(0)));
    for (auto _ : state) {
        QMetaObject::invokeMethod(l.window.get(), "performSearch");
        // The height fit runs from the event loop; the list lays its rows out on demand.
        QCoreApplication::processEvents();
        const QRect last = l.list->visualItemRect(l.list->item(l.list->count() - 1));
        benchmark::DoNotOptimize(last);
    }
    state.counters["applications"] = double(l.launcher->search(QString()).size());
    state.counters["rows"] = double(l.list->count());
}
BENCHMARK(BM_OneLetterSearch)->ArgName("apps")->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString folder = root.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    launchers.clear();
    return 0;
}
