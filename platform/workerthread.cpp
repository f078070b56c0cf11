#include "workerthread.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

WorkerThread::WorkerThread(std::function<void()> work, Priority priority)
    : m_thread([work = std::move(work), priority] {
          // On Linux the nice value is the thread's own.
          constexpr int kBackgroundNice = 10;
          if (priority == Priority::Background)
              ::setpriority(PRIO_PROCESS, ::syscall(SYS_gettid), kBackgroundNice);
          work();
          giveBackMemory();
      })
{
}

WorkerThread::~WorkerThread()
{
    wait();
}

WorkerThread &WorkerThread::operator=(WorkerThread &&other) noexcept
{
    wait();
    m_thread = std::move(other.m_thread);
    return *this;
}

void WorkerThread::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void WorkerThread::giveBackMemory()
{
    ::malloc_trim(0);
}
