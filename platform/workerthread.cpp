#include "workerthread.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct WorkerThread::Control::Shared
{
    std::mutex mutex;
    QObject *owner = nullptr; // none once the work is abandoned
    std::atomic_bool stopped = false;
    std::atomic_bool done = false;
};

namespace {

// The threads of abandoned work, joined once their work has ended: as the application object
// goes away (before any of Qt's objects that the work may use), else at the end of the process.
class AbandonedThreads
{
public:
    ~AbandonedThreads() { joinAll(); }

    void add(std::thread thread, std::shared_ptr<const std::atomic_bool> done)
    {
        const std::lock_guard lock(m_mutex);
        m_threads.push_back({std::move(thread), std::move(done)});
        if (!m_joinedWithApplication && QCoreApplication::instance()) {
            qAddPostRoutine(joinAllAbandoned);
            m_joinedWithApplication = true;
        }
    }

    bool anyRuns()
    {
        const std::lock_guard lock(m_mutex);
        return std::any_of(m_threads.cbegin(), m_threads.cend(),
                           [](const Abandoned &abandoned) { return !*abandoned.done; });
    }

    void joinAll()
    {
        std::vector<Abandoned> threads;
        {
            const std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
            m_joinedWithApplication = false;
        }
        for (Abandoned &abandoned : threads)
            abandoned.thread.join();
    }

private:
    static void joinAllAbandoned();

    struct Abandoned
    {
        std::thread thread;
        std::shared_ptr<const std::atomic_bool> done;
    };
    std::mutex m_mutex;
    std::vector<Abandoned> m_threads;
    bool m_joinedWithApplication = false;
};

AbandonedThreads &abandonedThreads()
{
    static AbandonedThreads threads;
    return threads;
}

void AbandonedThreads::joinAllAbandoned()
{
    abandonedThreads().joinAll();
}

} // namespace

const std::atomic_bool &WorkerThread::Control::stopped() const
{
    return m_shared->stopped;
}

void WorkerThread::Control::handBack(std::function<void()> function) const
{
    // Under the lock, so the owner cannot go away between the check and the posting; once it
    // has, Qt drops what was posted to it and not yet run.
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->owner)
        QMetaObject::invokeMethod(m_shared->owner, std::move(function), Qt::QueuedConnection);
}

WorkerThread::WorkerThread(QObject *owner, Work work, Priority priority)
    : m_shared(std::make_shared<Control::Shared>())
{
    m_shared->owner = owner;
    m_thread = std::thread([work = std::move(work), priority, control = Control(m_shared)] {
        // On Linux the nice value is the thread's own.
        constexpr int kBackgroundNice = 10;
        if (priority == Priority::Background)
            ::setpriority(PRIO_PROCESS, ::syscall(SYS_gettid), kBackgroundNice);
        work(control);
        giveBackMemory();
        control.m_shared->done = true;
    });
}

WorkerThread::~WorkerThread()
{
    abandon();
}

WorkerThread &WorkerThread::operator=(WorkerThread &&other) noexcept
{
    abandon();
    m_shared = std::move(other.m_shared);
    m_thread = std::move(other.m_thread);
    return *this;
}

void WorkerThread::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void WorkerThread::abandon()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->stopped = true;
    }
    if (m_shared->done)
        m_thread.join();
    else
        abandonedThreads().add(std::move(m_thread), std::shared_ptr<const std::atomic_bool>(m_shared, &m_shared->done));
    m_shared.reset();
}

void WorkerThread::giveBackMemory()
{
    ::malloc_trim(0);
}

bool WorkerThread::abandonedWorkRuns()
{
    return abandonedThreads().anyRuns();
}
