#include "locateindex.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The longest path Linux takes, its terminating byte included.
constexpr qint64 kPathMax = PATH_MAX;
// Of what plocate says on its standard error, only the start goes to the log.
constexpr qsizetype kMostErrorText = 4096;
// How long ending a query may take beyond its time limit.
constexpr int kEndingMs = 1000;

// Programs that were killed but had not ended when their query gave up waiting; reaped later.
QList<pid_t> &unreaped()
{
    static QList<pid_t> pids;
    return pids;
}

void reapUnreaped()
{
    unreaped().removeIf([](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Waits up to `milliseconds` for one of the descriptors to become readable, or just waits
// when none is given.
void waitForInput(pollfd *fds, nfds_t count, int milliseconds)
{
    ::poll(fds, count, qMax(milliseconds, 0));
}

// One run of the index program, in a process group of its own, with its standard output and
// error read through pipes. The run ends with the whole group killed, so nothing the program
// started outlives the query; the window waits for that at most a moment.
class IndexProcess
{
public:
    enum class End { Exited, Enough, TimedOut };

    IndexProcess() = default;
    IndexProcess(const IndexProcess &) = delete;
    IndexProcess &operator=(const IndexProcess &) = delete;
    ~IndexProcess()
    {
        finish();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }

    // False when the program cannot be started; errno tells why.
    bool start(const QString &program, const QStringList &arguments)
    {
        reapUnreaped();
        int output[2];
        int errors[2];
        if (::pipe2(output, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(errors, O_CLOEXEC) != 0) {
            closeBoth(output);
            return false;
        }
        m_fds = {output[0], errors[0]};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        // None of the launcher's other descriptors, such as its log, is the program's business.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, no blocked signals, and every signal's default disposition: the
        // broken pipe that this program survives ends the child again.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t mask;
        sigemptyset(&mask);
        posix_spawnattr_setsigmask(&attributes, &mask);
        sigset_t every;
        sigfillset(&every);
        posix_spawnattr_setsigdefault(&attributes, &every);

        QList<QByteArray> bytes{QFile::encodeName(program)};
        for (const QString &argument : arguments)
            bytes.append(QFile::encodeName(argument));
        std::vector<char *> argv;
        for (QByteArray &argument : bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        const int failure = ::posix_spawn(&m_pid, argv.front(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(output[1]);
        ::close(errors[1]);
        if (failure != 0) {
            m_pid = -1;
            errno = failure;
            return false;
        }
        return true;
    }

    // Reads the program's answer until the program ends, the answer holds `enoughPaths` paths
    // or reaches `longest` bytes, or the deadline passes.
    End read(const QDeadlineTimer &deadline, qint64 longest, quint32 enoughPaths)
    {
        m_longest = longest;
        for (;;) {
            if (m_output.size() >= longest || quint32(m_output.count('\0')) >= enoughPaths)
                return End::Enough;
            if (hasExited())
                return End::Exited;
            if (deadline.hasExpired())
                return End::TimedOut;
            // While a pipe is open, its end or the program's wakes the wait; after both, only
            // the program's end is left to see.
            const bool open = m_fds[0] >= 0 || m_fds[1] >= 0;
            readAvailable(int(qMin<qint64>(deadline.remainingTime(), open ? 50 : 2)));
        }
    }

    // Kills the program's whole group, takes the rest of its output and reaps it. The exit
    // status of a program that ended on its own, else -1.
    int finish()
    {
        if (m_pid < 0)
            return m_status;
        // The program is not reaped yet, so its group's number cannot have passed to anyone else.
        ::kill(-m_pid, SIGKILL);
        const QDeadlineTimer moment(kEndingMs);
        while ((m_fds[0] >= 0 || m_fds[1] >= 0) && !moment.hasExpired())
            readAvailable(int(moment.remainingTime()));
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = ::waitpid(m_pid, &status, WNOHANG)) == 0 && !moment.hasExpired())
            waitForInput(nullptr, 0, 2);
        if (reaped == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else if (reaped == 0)
            unreaped().append(m_pid);
        m_pid = -1;
        return m_status;
    }

    const QByteArray &output() const { return m_output; }
    const QByteArray &errors() const { return m_errors; }

private:
    static void closeBoth(int fds[2])
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // Without reaping it, so that its group stays its own until it is killed.
    bool hasExited() const
    {
        siginfo_t info {};
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno == ECHILD; // reaped by someone else: it has ended all the same
        return info.si_pid == m_pid;
    }

    // Reads what the pipes hold, waiting up to `milliseconds` for something to come. Output
    // beyond the longest answer and error text beyond its start are read and dropped, so the
    // program never blocks on a full pipe.
    void readAvailable(int milliseconds)
    {
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
        waitForInput(fds, 2, milliseconds);
        const qint64 limits[2] = {m_longest, kMostErrorText};
        QByteArray *buffers[2] = {&m_output, &m_errors};
        for (int i = 0; i < 2; ++i) {
            if (m_fds[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            const ssize_t count = ::read(m_fds[i], chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                ::close(std::exchange(m_fds[i], -1));
                continue;
            }
            buffers[i]->append(chunk, qsizetype(qMin<qint64>(count, qMax<qint64>(limits[i] - buffers[i]->size(), 0))));
        }
    }

    pid_t m_pid = -1;
    std::array<int, 2> m_fds{-1, -1}; // the read ends of standard output and error
    qint64 m_longest = 0;
    QByteArray m_output;
    QByteArray m_errors;
    int m_status = -1;
};

} // namespace

QString LocateIndex::defaultDatabase()
{
    return QStringLiteral("/var/lib/plocate/plocate.db");
}

LocateIndex::LocateIndex(const QString &database, const QString &program)
    : m_database(database), m_program(program)
{
}

void LocateIndex::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
}

void LocateIndex::setSearch(const QString &text)
{
    m_search = text;
}

void LocateIndex::setMax(quint32 max)
{
    m_max = max;
}

void LocateIndex::setRequestFlags(quint32 flags)
{
    // Full paths are all that plocate gives.
    Q_UNUSED(flags);
}

bool LocateIndex::fail(quint32 code)
{
    m_error = code;
    m_paths.clear();
    return false;
}

bool LocateIndex::query()
{
    m_error = NoError;
    m_paths.clear();

    // Every word must match; white space of any kind only separates them.
    const QStringList words = m_search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || m_max == 0)
        return true;

    const QString program = QFileInfo(m_program).isAbsolute() ? m_program : QStandardPaths::findExecutable(m_program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return fail(NotAvailable);
    const QString database = m_database.isEmpty() ? defaultDatabase() : m_database;
    if (!QFileInfo::exists(database))
        return fail(NotAvailable);

    QStringList arguments{QStringLiteral("-i")};
    if (!m_search.contains(QLatin1Char('/')))
        arguments << QStringLiteral("-b");
    arguments << QStringLiteral("-l") << QString::number(m_max) << QStringLiteral("-0");
    // The system's database is plocate's own default; naming it would only add a path to check.
    if (!m_database.isEmpty())
        arguments << QStringLiteral("-d") << m_database;
    arguments << QStringLiteral("--") << words;

    const QDeadlineTimer deadline(m_timeLimit);
    IndexProcess process;
    if (!process.start(program, arguments)) {
        qWarning() << "File index: cannot run" << program << ":" << qt_error_string(errno);
        return fail(FailedToStart);
    }
    // The answer holds at most the maximum of paths, each ended by a NUL byte: whatever comes
    // beyond is no answer of plocate's, and is not read.
    const qint64 longestAnswer = qint64(m_max) * kPathMax;
    const IndexProcess::End end = process.read(deadline, longestAnswer, m_max);
    const int status = process.finish();
    if (end == IndexProcess::End::TimedOut) {
        qWarning() << "File index: no answer within" << m_timeLimit << "ms";
        return fail(TimedOut);
    }
    if (end == IndexProcess::End::Exited) {
        if (status < 0) {
            qWarning() << "File index:" << program << "ended abnormally";
            return fail(Crashed);
        }
        const QByteArray errors = process.errors().trimmed();
        if (status == 1 && errors.isEmpty())
            return true; // nothing matched
        if (status != 0) {
            if (!QFileInfo::exists(database))
                return fail(NotAvailable);
            qWarning() << "File index:" << program << "failed with status" << status << ":" << errors;
            return fail(IndexFailed);
        }
    }

    // Only paths ended by their NUL byte are whole; what follows the last one is cut off.
    QList<QByteArray> entries = process.output().split('\0');
    entries.removeLast();
    for (const QByteArray &bytes : std::as_const(entries)) {
        if (bytes.isEmpty())
            continue;
        if (quint32(m_paths.size()) == m_max)
            break;
        // A name that is not valid in the file-name encoding would not survive the way back to
        // the file system: such a result has no usable path.
        const QString path = QFile::decodeName(bytes);
        m_paths.append(QFile::encodeName(path) == bytes ? path : QString());
    }
    return true;
}

quint32 LocateIndex::lastError() const
{
    return m_error;
}

quint32 LocateIndex::numResults() const
{
    return quint32(m_paths.size());
}

bool LocateIndex::resultFullPathName(quint32 index, QString *path) const
{
    if (index >= quint32(m_paths.size()) || m_paths.at(index).isEmpty())
        return false;
    *path = m_paths.at(index);
    return true;
}

void LocateIndex::reset()
{
    m_search.clear();
    m_max = 0xffffffff;
    m_error = NoError;
    m_paths.clear();
}
