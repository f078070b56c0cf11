// Stands in for the program at a restart. Without RESTART_LOG it runs restartApplication in a
// process whose executable has gone, so the new copy cannot start, and prints what the running
// program was left with. With RESTART_LOG it chooses its platform for itself where it was
// given none, as the program does, and restarts for real: the copy, which finds the log there,
// writes what it began with into it and ends.
#include "globalhotkey.h"
#include "ownenvironment.h"
#include "servicewiring.h"
#include "singleapplication.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cstdio>

namespace {

// "NAME=value", or "NAME unset".
QByteArray variable(const char *name)
{
    return qEnvironmentVariableIsSet(name) ? name + ('=' + qgetenv(name)) : name + QByteArray(" unset");
}

// The copy's part: its working folder and the variables the restart must leave as given.
int reportStart(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::Append))
        return 1;
    file.write("cwd=" + QFile::encodeName(QDir::currentPath()) + '\t' + variable("QT_QPA_PLATFORM") + '\t'
               + variable("PWD") + '\n');
    return 0;
}

// Removes the executable, restarts and prints what the running program was left with.
void restartWithoutExecutable(SingleApplication &app, GlobalHotkey &hotkeys)
{
    const QString key = app.instanceKey();
    QFile::remove(QCoreApplication::applicationFilePath());
    int rebinds = 0;
    const bool started = restartApplication(app, hotkeys, [&] { ++rebinds; });
    QLockFile other(key + QStringLiteral(".lock"));
    QLocalSocket socket;
    socket.connectToServer(key + QStringLiteral(".sock"));
    std::printf("started=%d rebinds=%d guardHeld=%d listening=%d\n", started, rebinds, !other.tryLock(0),
                socket.waitForConnected(1000));
    std::fflush(stdout);
    // Still running when this fires: a quit would have ended the loop with 0.
    QTimer::singleShot(300, &app, [] { QCoreApplication::exit(42); });
}

} // namespace

int main(int argc, char *argv[])
{
    const QString log = qEnvironmentVariable("RESTART_LOG");
    if (!log.isEmpty() && QFile::exists(log))
        return reportStart(log);
    OwnEnvironment::setUnlessGiven("QT_QPA_PLATFORM", "offscreen");
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000, QStringLiteral("Kavrik"));
    GlobalHotkey hotkeys;
    QTimer::singleShot(0, &app, [&] {
        if (log.isEmpty())
            restartWithoutExecutable(app, hotkeys);
        else if (!QFile(log).open(QIODevice::WriteOnly) || !restartApplication(app, hotkeys, [] {}))
            QCoreApplication::exit(1);
    });
    return app.exec();
}
