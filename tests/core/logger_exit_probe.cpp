// Logs through Qt from a static object that outlives the Logger singleton: the message must
// reach Qt's default handler (stderr), not the destroyed logger.
#include "logger.h"

#include <QtGlobal>

#include <cstdlib>

namespace {
struct LateMessage {
    ~LateMessage() { qWarning("message after the logger"); }
};
} // namespace

int main(int, char *argv[])
{
    static LateMessage late; // constructed before the Logger, so destroyed after it
    Logger::instance().init(QString::fromLocal8Bit(argv[1]));
    Logger::instance().installMessageHandler();
    qWarning("message while logging");
    return EXIT_SUCCESS;
}
