// The task list with 10,000 tasks in a tree up to four levels deep, a third of them completed
// (and changed since they were made):
// the page's full rebuild (under "Active" and under "All"), a save of the whole list and a load
// at start. Budgets: rebuild under 100 ms, save under 150 ms, load under 100 ms. Then a chain of
// 10,000 and 30,000 tasks, each below the one before: the page opened on it, a task in it ticked
// and one deleted.
//
// Everything runs offscreen in a temporary home of its own.
#include "sandbox.h"
#include "shell.h"
#include "task.h"
#include "taskrepository.h"
#include "taskservice.h"
#include "taskstorage.h"
#include "todoview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int TaskCount = 10000;

// 1,000 top-level tasks; task i >= 1,000 lies below task i / 3.
std::unique_ptr<TaskRepository> makeRepository()
{
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 0));
    QList<Task> tasks;
    tasks.reserve(TaskCount);
    for (int i = 0; i < TaskCount; ++i) {
        Task task;
        task.id = QStringLiteral("%1-0000-4000-8000-%2").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
        task.parentId = i < 1000 ? QString() : tasks.at(i / 3).id;
        task.title = QStringLiteral("Task number %1 of the benchmark list").arg(i);
        task.completed = i % 3 == 0;
        task.createdTime = start.addMSecs(qint64(i) * 1234);
        task.updatedTime = task.completed ? task.createdTime.addSecs(86400 + i) : task.createdTime;
        tasks.append(task);
    }
    auto repository = std::make_unique<TaskRepository>();
    for (const Task &task : std::as_const(tasks))
        repository->addTask(task);
    return repository;
}

// The service reads the list the benchmark wrote as "todo.json", as at start-up.
struct Page
{
    Page()
    {
        saveTaskStorage(Shell::dataFolder() + QStringLiteral("/todo.json"), makeRepository().get());
        service = std::make_unique<TaskService>();
        view = std::make_unique<TodoView>(service.get());
        view->resize(720, 900);
        view->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TaskService> service;
    std::unique_ptr<TodoView> view;
};

// Destroyed before the application object, in main.
std::unique_ptr<Page> page;

void BM_Refresh(benchmark::State &state)
{
    if (!page)
        page = std::make_unique<Page>();
    page->view->findChild<QComboBox *>()->setCurrentIndex(int(state.range(0)));
    for (auto _ : state)
        page->view->refresh();
    state.counters["tasks"] = double(page->service->repository()->count());
}
BENCHMARK(BM_Refresh)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("todo.json"));
    const auto repository = makeRepository();
    for (auto _ : state)
        benchmark::DoNotOptimize(saveTaskStorage(path, repository.get()));
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("todo.json"));
    saveTaskStorage(path, makeRepository().get());
    // As at start-up: into an empty store; freeing the store afterwards is not part of it.
    for (auto _ : state) {
        auto repository = std::make_unique<TaskRepository>();
        benchmark::DoNotOptimize(loadTaskStorage(path, repository.get()));
        state.PauseTiming();
        repository.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// A chain of tasks, each the parent of the next, as only a hand-edited file holds, written as
// "todo.json": the id of the task on each level, from the top.
QStringList writeChain(int levels)
{
    TaskRepository chain;
    QStringList ids;
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 0));
    for (int level = 0; level < levels; ++level) {
        Task task;
        task.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(level, 12, 10, QLatin1Char('0'));
        task.parentId = ids.isEmpty() ? QString() : ids.last();
        task.title = QStringLiteral("Level %1").arg(level + 1);
        task.createdTime = start.addSecs(level);
        task.updatedTime = task.createdTime;
        chain.addTask(task);
        ids.append(task.id);
    }
    saveTaskStorage(Shell::dataFolder() + QStringLiteral("/todo.json"), &chain);
    return ids;
}

// The page opened on a chain (built, activated and painted), as the first opening in the
// program does.
void BM_OpenDeepChain(benchmark::State &state)
{
    writeChain(int(state.range(0)));
    TaskService service;
    for (auto _ : state) {
        auto view = std::make_unique<TodoView>(&service);
        view->activate();
        view->resize(720, 900);
        view->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDeepChain)->ArgName("levels")->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Ticking (then unticking) a task two thirds down a chain: the rest of the chain below it
// changes, and so does every task above it, whose one child changed. Each includes its save.
void BM_CompleteInDeepChain(benchmark::State &state)
{
    const QStringList ids = writeChain(int(state.range(0)));
    TaskService service;
    bool completed = true;
    for (auto _ : state) {
        service.setCompleted(ids.at(ids.size() * 2 / 3), completed);
        completed = !completed;
    }
}
BENCHMARK(BM_CompleteInDeepChain)->ArgName("levels")->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Deleting a task a third down a chain, with the two thirds below it, and its save.
void BM_DeleteInDeepChain(benchmark::State &state)
{
    const QStringList ids = writeChain(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto service = std::make_unique<TaskService>();
        state.ResumeTiming();
        service->deleteTask(ids.at(ids.size() / 3));
        state.PauseTiming();
        service.reset();
        writeChain(int(state.range(0)));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteInDeepChain)->ArgName("levels")->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    enterSandbox(root.path());
    qInstallMessageHandler(quietDebug); // one line per load would drown the figures

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    page.reset();
    return 0;
}
