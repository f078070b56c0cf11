#pragma once

#include <functional>
#include <thread>

// A thread for work off the GUI thread, such as reading thousands of files. Work the user does
// not wait for runs at a lower priority than the GUI thread, so that on a busy machine the
// window still answers at once. The memory its work freed is given back to the system when the
// work is done, and the thread is waited for when it goes away, so no work outlives the objects
// it uses.
class WorkerThread
{
public:
    enum class Priority {
        Background, // nobody waits for it
        Awaited,    // the GUI thread will wait for it soon
    };

    WorkerThread() = default;
    explicit WorkerThread(std::function<void()> work, Priority priority = Priority::Background);
    ~WorkerThread();
    WorkerThread(WorkerThread &&other) noexcept = default;
    WorkerThread &operator=(WorkerThread &&other) noexcept;

    // Whether work was started and not yet waited for.
    bool started() const { return m_thread.joinable(); }
    // Waits until the work is done; nothing when none was started.
    void wait();

    // Gives the memory the calling thread's work freed back to the system: the allocator keeps
    // it otherwise, and a worker's is of no use to the rest of the program.
    static void giveBackMemory();

private:
    std::thread m_thread;
};
