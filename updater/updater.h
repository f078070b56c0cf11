#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

// Asks the update service whether a new version is offered, and downloads, verifies and
// installs it when the user agrees. The launcher window starts the one check of a run and
// answers the signals.
//
// The service's address is fixed when the program is built and must use https; without one a
// check sends nothing and reports checkError. A download goes into a folder of its own that only
// this user can enter. It is installed only when its SHA-256 digest, read back from the disk,
// equals the digest the service gives over a verified TLS connection; then the installer is
// started and the program quits, so that the installer can replace it.
//
// Nothing but https is fetched, redirects included. The service's answers are small: one that
// grows past 1 MiB or takes longer than the time limit is given up, and so is a download that
// receives nothing for as long, so that a stalled peer never leaves the progress dialog open.
// A failed check is logged, nothing more.
//
// Service API, relative to the address:
//   GET /api/v1/update/latest?platform=<linux>&arch=<amd64|arm64>
//       -> {"has_update": bool, "version": str, "changelog": str, "download_url": str, "mandatory": bool}
//   GET /api/v1/update/digest?url=<the download's address, percent-encoded>
//       -> {"sha256": "<64 hexadecimal digits>"}
class Updater : public QObject
{
    Q_OBJECT

public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    Q_INVOKABLE void checkForUpdate();
    // Ignored while an earlier download, its verification or its installation is pending.
    Q_INVOKABLE void downloadAndInstall(const QString &url);
    Q_INVOKABLE QString currentVersion() const;

    // The service's address; the build setting by default. Anything but an https address
    // (scheme, host and optional port) is refused: checks and downloads report an error.
    void setServiceAddress(const QString &address);

    // The program file an installation replaces; the running executable by default.
    void setExecutable(const QString &path);

    // How the program quits once the installer has started; by default the event loop ends.
    void setQuitHandler(std::function<void()> quit);

    // How long an answer of the service may take, and a download may go without receiving
    // anything; 30 seconds unless set.
    void setTimeLimit(int milliseconds);

Q_SIGNALS:
    void updateAvailable(const QString &version, const QString &changelog, const QString &url, bool mandatory);
    void noUpdateAvailable();
    void checkError(const QString &message);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadFinished();
    void downloadError(const QString &message);

private Q_SLOTS:
    void onDownloadFinished();
    void onDownloadReadyRead();

private:
    enum class Stage { Idle, Downloading, Verifying, Installing };
    // Why an answer of the service was given up before its end.
    enum class Cut { TooLarge, TooSlow };

    // Asks the service. The answer is given up once it grows past the largest answer the
    // service gives, or when it has not come within the time limit; `cut` then runs, once and
    // instead of the reply's own end.
    QNetworkReply *askService(const QUrl &url, std::function<void(Cut)> cut);
    void handleCheckReply(QNetworkReply *reply);
    // Logs the failed check and reports it.
    void failCheck(const QString &message);
    // Why the service cannot be asked, or an empty string when it can.
    QString serviceProblem() const;
    QString serviceUrl(const QString &pathAndQuery) const;
    bool writeToDownload(const QByteArray &bytes);
    void requestDigest();
    void onDigestReply();
    void install();
    // Drops the download (reply, file and folder), goes idle and reports the message.
    void fail(const QString &message);

    QNetworkAccessManager *m_networkManager;
    QNetworkReply *m_downloadReply = nullptr;
    QFile *m_downloadFile = nullptr;
    QString m_downloadUrl;

    QString m_serviceAddress;
    QString m_executable;
    std::function<void()> m_quit;
    Stage m_stage = Stage::Idle;
    QString m_folder;      // the private folder of the pending update
    QString m_fetchedUrl;  // the address being downloaded, named again when asking for its digest
    QString m_downloadPath;
    QNetworkReply *m_digestReply = nullptr;
    int m_timeLimit = 30000;
    QTimer *m_stallTimer; // runs while a download receives nothing
};
