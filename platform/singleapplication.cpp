#include "singleapplication.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a second start says, and what the running instance answers once it has acted.
constexpr char kShowRequest[] = "kavrik:instance-started\n";
constexpr char kAcknowledge[] = "ok\n";
// The most a connection may send; the request itself is a few bytes.
constexpr qint64 kMaxRequestSize = 64 * 1024;

// A lock whose owner cannot be read (empty, garbage, written on another host) is taken over once
// it is this old: a starting instance writes its owner the moment it creates the file. A lock
// whose owner runs is never taken over, whatever its age, since the owner also holds a file
// lock on it.
constexpr int kUnreadableLockAge = 5000;

// Makes the folder if it is missing and checks that it is a real folder of this user's, which
// no one else can enter. False when someone else made it, or it is a link.
bool isPrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

// Where the lock and the socket live: the session's runtime folder. Without one, a folder of
// this user's own: first in the temporary folder, or, when someone else took that name first,
// in the user's cache folder. Never the shared temporary folder itself, where another user
// could take the lock's name before us. Empty when no such folder can be had.
QString instanceFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    const QString temporary = QDir::tempPath() + QStringLiteral("/kavrik-") + QString::number(::geteuid());
    if (isPrivateFolder(temporary))
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache + QStringLiteral("/Kavrik/instance");
    if (!cache.isEmpty() && QDir().mkpath(cache + QStringLiteral("/Kavrik")) && isPrivateFolder(own))
        return own;
    return {};
}

QString instanceKeyFor(const QString &executable, const QString &userData)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFileInfo(executable).absoluteFilePath().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(userData.toUtf8());
    const QString digest = QString::fromLatin1(hash.result().toHex().left(16));
    const QString folder = instanceFolder();
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1/kavrik-%2-%3").arg(folder).arg(::getuid()).arg(digest);
}

} // namespace

SingleApplication::SingleApplication(int &argc, char *argv[], bool allowSecondary, Options options,
                                     int timeout, const QString &userData)
    : QApplication(argc, argv)
    , m_key(instanceKeyFor(QCoreApplication::applicationFilePath(), userData))
    , m_timeout(timeout)
{
    Q_UNUSED(allowSecondary); // secondaries are never allowed: a second start always exits
    Q_UNUSED(options);        // per-user is the only scope

    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleApplication::acceptConnection);

    // Either this start takes the guard, or it hands over to the one that holds it. Both can
    // fail for a moment (the holder may not listen yet, or may just have died), so keep trying
    // until the deadline.
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (becomePrimary())
            return;
        if (!m_guardError.isEmpty()) {
            // As when the guard cannot be set up at all: no instance may run unguarded.
            qCritical().noquote() << "Single instance:" << m_guardError;
            std::exit(EXIT_FAILURE);
        }
        if (notifyPrimary(int(qMax<qint64>(deadline.remainingTime(), 1))))
            std::exit(EXIT_SUCCESS);
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    qWarning() << "Another instance holds" << m_key << "but did not answer; exiting";
    std::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication()
{
    releaseInstanceGuard();
}

bool SingleApplication::becomePrimary()
{
    if (m_key.isEmpty()) {
        m_guardError = QStringLiteral("no private folder for the instance lock can be made");
        return false;
    }
    const QString lockPath = m_key + QLatin1String(".lock");
    const QFileInfo existing(lockPath);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        m_guardError = QStringLiteral("the instance lock %1 is not a file").arg(lockPath);
        return false;
    }
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(kUnreadableLockAge);
    if (!lock->tryLock(0)) {
        // Held by a running instance, or too young to judge: ask that instance. Anything else
        // means the lock cannot be made at all.
        if (lock->error() != QLockFile::LockFailedError)
            m_guardError = QStringLiteral("cannot create the instance lock %1").arg(lockPath);
        return false;
    }

    // Holding the lock, any socket file left at our name belongs to a dead instance.
    const QString socketPath = m_key + QLatin1String(".sock");
    QLocalServer::removeServer(socketPath);
    if (!m_server.listen(socketPath)) {
        qWarning() << "Single instance: cannot listen on" << socketPath << m_server.errorString();
        // Still the only instance: the lock is what decides.
    }
    m_lock = std::move(lock);
    return true;
}

bool SingleApplication::notifyPrimary(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_key + QLatin1String(".sock"));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the running instance to confirm, so the request is not lost when this process
    // ends right away.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kAcknowledge;
}

void SingleApplication::acceptConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        // A second start says one short line at once. Anything else (a peer that keeps
        // writing without a line end, or says nothing) is cut off, so no peer can make this
        // instance buffer without end or hold a connection open for good.
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        socket->setReadBufferSize(kMaxRequestSize);
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, drop);
        deadline->start(m_timeout);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, drop] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxRequestSize)
                    drop();
                return;
            }
            if (socket->readLine(kMaxRequestSize) == kShowRequest) {
                socket->write(kAcknowledge);
                socket->flush();
                Q_EMIT instanceStarted();
            }
            socket->disconnectFromServer();
        });
    }
}

void SingleApplication::releaseInstanceGuard()
{
    m_server.close();
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleApplication::reacquireInstanceGuard()
{
    return m_lock || becomePrimary();
}
