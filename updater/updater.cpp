#include "updater.h"

#include <QNetworkAccessManager>
#include <QTimer>

namespace {
const char kNoService[] = "No update service is configured";
}

Updater::Updater(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

Updater::~Updater() = default;

void Updater::checkForUpdate()
{
    // Reported from the event loop, as a real reply would be.
    QTimer::singleShot(0, this, [this] { Q_EMIT checkError(QString::fromLatin1(kNoService)); });
}

void Updater::downloadAndInstall(const QString &url)
{
    m_downloadUrl = url;
    QTimer::singleShot(0, this, [this] { Q_EMIT downloadError(QString::fromLatin1(kNoService)); });
}
