#include "logger.h"
#include "singleapplication.h"
#include "translation.h"

#include <QIcon>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    Logger::instance().init(QString());
    Logger::instance().installMessageHandler();

    SingleApplication app(argc, argv, false, SingleApplication::User, 1000, QStringLiteral("Kavrik"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QIcon appIcon(QStringLiteral(":/assets/icon.png"));
    QGuiApplication::setWindowIcon(appIcon);

    QTranslator translator;
    if (loadTranslation(translator, QLocale::system().uiLanguages(), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    return app.exec();
}
