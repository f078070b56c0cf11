// Runs restartApplication in a process whose executable has gone, so the new copy cannot
// start, and prints what the running program was left with.
#include "globalhotkey.h"
#include "servicewiring.h"
#include "singleapplication.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000, QStringLiteral("Kavrik"));
    GlobalHotkey hotkeys;
    const QString key = app.instanceKey();
    QFile::remove(QCoreApplication::applicationFilePath());

    int rebinds = 0;
    QTimer::singleShot(0, &app, [&] {
        const bool started = restartApplication(app, hotkeys, [&] { ++rebinds; });
        QLockFile other(key + QStringLiteral(".lock"));
        QLocalSocket socket;
        socket.connectToServer(key + QStringLiteral(".sock"));
        std::printf("started=%d rebinds=%d guardHeld=%d listening=%d\n", started, rebinds,
                    !other.tryLock(0), socket.waitForConnected(1000));
        std::fflush(stdout);
        // Still running when this fires: a quit would have ended the loop with 0.
        QTimer::singleShot(300, &app, [] { QCoreApplication::exit(42); });
    });
    return app.exec();
}
