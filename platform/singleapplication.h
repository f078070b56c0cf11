#pragma once

#include <QApplication>
#include <QLockFile>
#include <QLocalServer>

#include <memory>

// The application object that lets one instance run per user and executable path.
//
// The first start takes a lock file in the user's runtime folder and listens on a local
// socket beside it. A later start finds the lock taken, connects to that socket (retrying
// until the timeout, since the first may not listen yet), tells the running instance, which
// emits instanceStarted(), and ends its own process with status 0 from the constructor.
// A lock left behind by a killed process is taken over; a stale socket is removed. A lock that
// cannot be made, or a lock path that is no file, ends the start with status 1 and a critical
// message: a second instance never runs unguarded.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    enum Option {
        User = 0x1, // one instance per user (the only scope supported)
    };
    Q_DECLARE_FLAGS(Options, Option)

    SingleApplication(int &argc, char *argv[], bool allowSecondary = false,
                      Options options = User, int timeout = 1000,
                      const QString &userData = QString());
    ~SingleApplication() override;

    // Lets go of the instance guard, so a new copy can become the running instance.
    void releaseInstanceGuard();
    // Takes the guard back after releaseInstanceGuard(); false when another start took it.
    bool reacquireInstanceGuard();

    // The folder-qualified name of the lock file and socket, derived from the user and the
    // executable path. Exposed for diagnostics and tests.
    QString instanceKey() const { return m_key; }

Q_SIGNALS:
    // A second start of the same program has asked this instance to come forward.
    void instanceStarted();

private:
    bool becomePrimary();
    bool notifyPrimary(int timeoutMs);
    void acceptConnection();

    QString m_key;
    QString m_guardError; // why the guard can never be taken; empty while it may be
    int m_timeout;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
