#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Asks the update service whether a newer version is offered, and downloads, verifies and
// installs it when the user agrees. The launcher window starts the one check of a run and
// answers the signals.
//
// This build has no update service yet: a check sends nothing and reports checkError, and a
// download reports downloadError.
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void downloadAndInstall(const QString &url);

Q_SIGNALS:
    void updateAvailable(const QString &version, const QString &changelog, const QString &url, bool mandatory);
    void noUpdateAvailable();
    void checkError(const QString &message);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadFinished();
    void downloadError(const QString &message);

private:
    QNetworkAccessManager *m_network;
    QString m_downloadUrl;
};
