#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QObject;

// A thread for work off the GUI thread, such as reading thousands of files. Work the user does
// not wait for runs at a lower priority than the GUI thread, so that on a busy machine the
// window still answers at once. The memory its work freed is given back to the system when the
// work is done.
//
// Work still under way when its WorkerThread goes away is abandoned, not waited for: what it
// would give is thrown away, and a quit must not wait for a read of thousands of files or the
// decoding of a large picture, least of all on a busy machine, where work of a lower priority
// gets next to no time. Abandoned work is told to stop, and what it hands back from then on is
// dropped. So work owns what it uses (its inputs by value, what it shares in shared pointers)
// and reaches its owner only through Control::handBack(). The process does not wait for it
// either: see abandonedWorkRuns().
class WorkerThread
{
public:
    enum class Priority {
        Background, // nobody waits for it
        Awaited,    // the GUI thread will wait for it soon
    };

    // What the work gets from its thread.
    class Control
    {
    public:
        // Set once the work is abandoned: it should end as soon as it can.
        const std::atomic_bool &stopped() const;
        // Runs the function on the owner's thread, unless the work is abandoned by then.
        void handBack(std::function<void()> function) const;

    private:
        friend class WorkerThread;
        struct Shared;
        explicit Control(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        std::shared_ptr<Shared> m_shared;
    };
    using Work = std::function<void(const Control &control)>;

    WorkerThread() = default;
    // Starts the work. The owner is the object whose thread runs what the work hands back.
    WorkerThread(QObject *owner, Work work, Priority priority = Priority::Background);
    // Abandons the work if it is not done.
    ~WorkerThread();
    WorkerThread(WorkerThread &&other) noexcept = default;
    // Abandons the work this one held if it is not done.
    WorkerThread &operator=(WorkerThread &&other) noexcept;

    // Whether work was started and neither waited for nor abandoned.
    bool started() const { return m_thread.joinable(); }
    // Waits until the work is done; nothing when none was started. Only for Awaited work: work
    // of a lower priority may take long to finish on a busy machine.
    void wait();

    // Gives the memory the calling thread's work freed back to the system: the allocator keeps
    // it otherwise, and a worker's is of no use to the rest of the program.
    static void giveBackMemory();

    // Whether abandoned work still runs. A process that ends then must end without the static
    // destructors, which would take away what that work may still use (Qt's and the program's
    // own objects). Abandoned work that ends is waited for as the application object goes
    // away, or else at the end of the process, so a process that ends with nothing abandoned
    // running ends in order.
    static bool abandonedWorkRuns();

private:
    void abandon();

    std::shared_ptr<Control::Shared> m_shared;
    std::thread m_thread;
};
