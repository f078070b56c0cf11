#include "updater.h"

#include "logger.h"
#include "shell.h"
#include "updateinstaller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

// The messages of the updater are its own and are shown as they stand.
const char kNoService[] = "No update service is configured";
const char kBadService[] = "The update service address must be an https address";
const char kNoPlatform[] = "No updates are offered for this platform";
const char kInvalidResponse[] = "Invalid response";
const char kNoAnswer[] = "The update service did not answer in time";
const char kBadDownload[] = "The download address must be an https address";
const char kDownloadStalled[] = "The download stalled: nothing arrived in time";
const char kCreateDownloadFailed[] = "Failed to create download file";
const char kWriteDownloadFailed[] = "Failed to write download file";
const char kVerificationFailed[] = "Update verification failed: %1";
const char kNoValidDigest[] = "the update service gave no valid digest";
const char kNoDigestInTime[] = "the update service did not answer in time";
const char kNotReplaceable[] = "Cannot install the update: the program file or its folder is not writable";
const char kCreateScriptFailed[] = "Failed to create updater script";
const char kStartFailed[] = "Failed to start updater";

const char kDownloadName[] = "Kavrik_update";

// The service answers with a small JSON object; anything larger is not one of its answers, and
// reading on would only fill the memory.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

// The build target names the file the service must offer: a file for another system or
// processor must never replace the program.
QString targetPlatform()
{
#if defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QString();
#endif
}

QString targetArch()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("amd64");
#elif defined(Q_PROCESSOR_ARM_64)
    return QStringLiteral("arm64");
#else
    return QString();
#endif
}

QString message(const char *text)
{
    return QString::fromLatin1(text);
}

bool isHttpsAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Ends a reply that is no longer wanted without running its handlers.
void drop(QNetworkReply *reply, QObject *receiver)
{
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}

// The body of an answer of the service, or a null array when it is larger than any answer.
QByteArray answerBody(QNetworkReply *reply)
{
    const QByteArray body = reply->read(kMaxAnswerBytes + 1);
    return body.size() > kMaxAnswerBytes ? QByteArray() : body;
}

} // namespace

Updater::Updater(QObject *parent)
    : QObject(parent)
    , m_networkManager(new QNetworkAccessManager(this))
    , m_serviceAddress(QStringLiteral(KAVRIK_UPDATE_SERVICE))
    // quit() would first ask the windows to close, and the launcher window only hides.
    , m_quit([] { QCoreApplication::exit(0); })
    , m_stallTimer(new QTimer(this))
{
    // Redirects from https lead to https alone: the network layer refuses one to http, and one
    // to a scheme it does not fetch over the network, such as file or data.
    m_networkManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] { fail(message(kDownloadStalled)); });
}

Updater::~Updater()
{
    // An update that never reached its installer leaves nothing behind; once the installer
    // runs, the folder is its own.
    if (m_stage == Stage::Downloading || m_stage == Stage::Verifying)
        UpdateInstaller::removePrivateFolder(m_folder);
}

void Updater::setServiceAddress(const QString &address)
{
    m_serviceAddress = address;
}

void Updater::setExecutable(const QString &path)
{
    m_executable = path;
}

void Updater::setQuitHandler(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

void Updater::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
}

QString Updater::currentVersion() const
{
    return QStringLiteral("1.0.0");
}

QString Updater::serviceProblem() const
{
    if (m_serviceAddress.isEmpty())
        return message(kNoService);
    const QUrl url(m_serviceAddress, QUrl::StrictMode);
    if (!isHttpsAddress(url) || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return message(kBadService);
    return {};
}

QString Updater::serviceUrl(const QString &pathAndQuery) const
{
    QString base = m_serviceAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + pathAndQuery;
}

QNetworkReply *Updater::askService(const QUrl &url, std::function<void(Cut)> cut)
{
    QNetworkReply *reply = m_networkManager->get(QNetworkRequest(url));
    const auto giveUp = [this, reply, cut = std::move(cut)](Cut why) {
        if (!reply->isRunning())
            return;
        drop(reply, this);
        cut(why);
    };
    // Past the bound the network layer stops reading, and the answer is given up.
    reply->setReadBufferSize(kMaxAnswerBytes + 1);
    connect(reply, &QIODevice::readyRead, this, [reply, giveUp] {
        if (reply->bytesAvailable() > kMaxAnswerBytes)
            giveUp(Cut::TooLarge);
    });
    QTimer::singleShot(m_timeLimit, reply, [giveUp] { giveUp(Cut::TooSlow); });
    return reply;
}

// ---------------------------------------------------------------------------------------------
// Check

void Updater::checkForUpdate()
{
    QString problem = serviceProblem();
    if (problem.isEmpty() && (targetPlatform().isEmpty() || targetArch().isEmpty()))
        problem = message(kNoPlatform);
    if (!problem.isEmpty()) {
        // Reported from the event loop, as the answer to a request would be. A build without a
        // service wants no check, so that is no failure to log.
        QTimer::singleShot(0, this, [this, problem, logged = !m_serviceAddress.isEmpty()] {
            if (logged)
                failCheck(problem);
            else
                Q_EMIT checkError(problem);
        });
        return;
    }

    const QString text = serviceUrl(
        QStringLiteral("/api/v1/update/latest?platform=%1&arch=%2").arg(targetPlatform(), targetArch()));
    QNetworkReply *reply = askService(QUrl(text, QUrl::TolerantMode), [this](Cut why) {
        failCheck(message(why == Cut::TooLarge ? kInvalidResponse : kNoAnswer));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleCheckReply(reply); });
}

void Updater::handleCheckReply(QNetworkReply *reply)
{
    reply->deleteLater();
    // An error status counts too, so an error page is never read as an answer.
    if (reply->error() != QNetworkReply::NoError) {
        failCheck(reply->errorString());
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(answerBody(reply));
    if (!document.isObject()) {
        failCheck(message(kInvalidResponse));
        return;
    }
    const QJsonObject answer = document.object();
    if (!answer.value(QLatin1String("has_update")).toBool(false)) {
        Q_EMIT noUpdateAvailable();
        return;
    }
    const QString version = answer.value(QLatin1String("version")).toString();
    const QString changelog = answer.value(QLatin1String("changelog")).toString();
    const QString url = answer.value(QLatin1String("download_url")).toString();
    const bool mandatory = answer.value(QLatin1String("mandatory")).toBool(false);
    m_downloadUrl = url;
    Q_EMIT updateAvailable(version, changelog, url, mandatory);
}

void Updater::failCheck(const QString &text)
{
    qWarning().noquote() << "Update check failed:" << text;
    Q_EMIT checkError(text);
}

// ---------------------------------------------------------------------------------------------
// Download

void Updater::downloadAndInstall(const QString &url)
{
    // One reply, one file and one folder: a second request must not run into them.
    if (m_stage != Stage::Idle)
        return;
    // Without the service no digest can be had, and the download could never be installed.
    const QString problem = serviceProblem();
    if (!problem.isEmpty()) {
        Q_EMIT downloadError(problem);
        return;
    }
    // Any other scheme could read a local file or device, or bring the file in the clear.
    const QUrl address(url, QUrl::TolerantMode);
    if (!isHttpsAddress(address)) {
        Q_EMIT downloadError(message(kBadDownload));
        return;
    }

    m_stage = Stage::Downloading;
    m_folder = UpdateInstaller::makePrivateFolder();
    if (m_folder.isEmpty()) {
        fail(message(kCreateDownloadFailed));
        return;
    }
    m_downloadFile = new QFile(m_folder + QLatin1Char('/') + QLatin1String(kDownloadName), this);
    // Unbuffered: every chunk reaches the disk in its own write, whose count is checked.
    if (!m_downloadFile->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        qWarning().noquote() << "Cannot create" << m_downloadFile->fileName() << '-' << m_downloadFile->errorString();
        fail(message(kCreateDownloadFailed));
        return;
    }

    m_fetchedUrl = url;
    m_downloadReply = m_networkManager->get(QNetworkRequest(address));
    connect(m_downloadReply, &QNetworkReply::downloadProgress, this, &Updater::downloadProgress);
    connect(m_downloadReply, &QIODevice::readyRead, this, &Updater::onDownloadReadyRead);
    connect(m_downloadReply, &QNetworkReply::finished, this, &Updater::onDownloadFinished);
    m_stallTimer->start(m_timeLimit);
}

bool Updater::writeToDownload(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    const qint64 written = m_downloadFile->write(bytes);
    if (written == bytes.size())
        return true;
    qWarning().noquote() << "Cannot write" << m_downloadFile->fileName() << '-' << qMax(written, qint64(0)) << "of"
                         << bytes.size() << "bytes written"
                         << (m_downloadFile->error() != QFileDevice::NoError ? m_downloadFile->errorString() : QString());
    return false;
}

void Updater::onDownloadReadyRead()
{
    if (!m_downloadFile || !m_downloadReply)
        return;
    // Every arriving byte counts as progress, however slow.
    m_stallTimer->start();
    if (!writeToDownload(m_downloadReply->readAll()))
        fail(message(kWriteDownloadFailed));
}

void Updater::onDownloadFinished()
{
    if (!m_downloadReply || !m_downloadFile)
        return;
    if (m_downloadReply->error() != QNetworkReply::NoError) {
        fail(m_downloadReply->errorString());
        return;
    }
    if (!writeToDownload(m_downloadReply->readAll())) {
        fail(message(kWriteDownloadFailed));
        return;
    }
    m_downloadFile->close();
    if (m_downloadFile->error() != QFileDevice::NoError) {
        qWarning().noquote() << "Cannot write" << m_downloadFile->fileName() << '-' << m_downloadFile->errorString();
        fail(message(kWriteDownloadFailed));
        return;
    }

    m_stallTimer->stop();
    m_downloadPath = m_downloadFile->fileName();
    std::exchange(m_downloadFile, nullptr)->deleteLater();
    std::exchange(m_downloadReply, nullptr)->deleteLater();
    m_stage = Stage::Verifying;
    requestDigest();
}

// ---------------------------------------------------------------------------------------------
// Verification and installation

void Updater::requestDigest()
{
    QUrl url(serviceUrl(QStringLiteral("/api/v1/update/digest")), QUrl::TolerantMode);
    url.setQuery(QStringLiteral("url=") + QString::fromLatin1(QUrl::toPercentEncoding(m_fetchedUrl)));
    // The request keeps the network layer's peer verification: a service whose certificate
    // does not check out gives an error, never a digest.
    m_digestReply = askService(url, [this](Cut why) {
        fail(message(kVerificationFailed).arg(message(why == Cut::TooLarge ? kNoValidDigest : kNoDigestInTime)));
    });
    connect(m_digestReply, &QNetworkReply::finished, this, &Updater::onDigestReply);
}

void Updater::onDigestReply()
{
    QNetworkReply *reply = std::exchange(m_digestReply, nullptr);
    if (!reply)
        return;
    reply->deleteLater();
    const auto rejected = [this](const QString &why) { fail(message(kVerificationFailed).arg(why)); };
    if (reply->error() != QNetworkReply::NoError) {
        rejected(reply->errorString());
        return;
    }

    static const QRegularExpression sha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString digest = QJsonDocument::fromJson(answerBody(reply)).object().value(QLatin1String("sha256")).toString();
    if (!sha256.match(digest).hasMatch()) {
        rejected(message(kNoValidDigest));
        return;
    }

    // The file as it lies on disk is what gets installed, so that is what is checked.
    QFile file(m_downloadPath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || file.error() != QFileDevice::NoError) {
        rejected(QStringLiteral("the downloaded file cannot be read"));
        return;
    }
    if (file.size() == 0) {
        rejected(QStringLiteral("the downloaded file is empty"));
        return;
    }
    if (hash.result() != QByteArray::fromHex(digest.toLatin1())) {
        rejected(QStringLiteral("the downloaded file does not match its digest"));
        return;
    }
    install();
}

void Updater::install()
{
    m_stage = Stage::Installing;
    Q_EMIT downloadFinished();

    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    if (!UpdateInstaller::canReplace(executable)) {
        fail(message(kNotReplaceable));
        return;
    }
    const QString script = UpdateInstaller::writeScript(m_folder);
    if (script.isEmpty()) {
        fail(message(kCreateScriptFailed));
        return;
    }
    const QString logFolder = Logger::instance().logDir().isEmpty() ? Shell::dataFolder() : Logger::instance().logDir();
    if (!UpdateInstaller::start(script, m_downloadPath, executable, QCoreApplication::applicationPid(), logFolder)) {
        qWarning().noquote() << "Cannot start the update installer" << script;
        fail(message(kStartFailed));
        return;
    }
    // The installer waits for this process to end before it replaces the program.
    m_quit();
}

void Updater::fail(const QString &text)
{
    m_stallTimer->stop();
    for (QNetworkReply *reply : {std::exchange(m_downloadReply, nullptr), std::exchange(m_digestReply, nullptr)}) {
        if (reply)
            drop(reply, this);
    }
    if (QFile *file = std::exchange(m_downloadFile, nullptr)) {
        file->close();
        file->deleteLater();
    }
    UpdateInstaller::removePrivateFolder(std::exchange(m_folder, QString()));
    m_downloadPath.clear();
    m_fetchedUrl.clear();
    m_stage = Stage::Idle;
    // Last: the receiver may show a modal warning, and by then nothing is left half done.
    Q_EMIT downloadError(text);
}
