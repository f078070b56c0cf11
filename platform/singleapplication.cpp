#include "singleapplication.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <unistd.h>

namespace {

// What a second start says, and what the running instance answers once it has acted.
constexpr char kShowRequest[] = "kavrik:instance-started\n";
constexpr char kAcknowledge[] = "ok\n";

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString instanceKeyFor(const QString &executable, const QString &userData)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFileInfo(executable).absoluteFilePath().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(userData.toUtf8());
    const QString digest = QString::fromLatin1(hash.result().toHex().left(16));
    return QStringLiteral("%1/kavrik-%2-%3").arg(runtimeFolder()).arg(::getuid()).arg(digest);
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
    auto lock = std::make_unique<QLockFile>(m_key + QLatin1String(".lock"));
    // Only a dead owner makes a lock stale; age alone never does.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;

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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShowRequest) {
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
