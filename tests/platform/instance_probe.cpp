// A stand-in for the launcher in single-instance tests. It prints "primary" once it runs as
// the instance and "notified" for each later start; it ends when its standard input closes.
#include "singleapplication.h"

#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    SingleApplication app(argc, argv, false, SingleApplication::User, 1000, QStringLiteral("Kavrik"));
    std::printf("primary\n");
    std::fflush(stdout);

    QObject::connect(&app, &SingleApplication::instanceStarted, [] {
        std::printf("notified\n");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
