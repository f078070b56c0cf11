// The updater against local servers: the update service over TLS with a test authority that
// only this test trusts, a second TLS server nobody vouches for, and a plain HTTP server for
// the downloads. Starting the installer and quitting are recorded, never done.

#include "filesizelimit.h"
#include "localserver.h"
#include "testcertificates.h"
#include "updateinstaller.h"
#include "updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDownloadPath = QStringLiteral("/kavrik-new");
const QString kDigestPath = QStringLiteral("/api/v1/update/digest");
const QString kLatestPath = QStringLiteral("/api/v1/update/latest");

QByteArray digestAnswer(const QByteArray &bytes)
{
    return LocalServer::answer(
        200, "{\"sha256\": \"" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\"}");
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// The update folders left in the temporary folder.
QStringList updateFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("Kavrik-update-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class UpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void checkOutcomes_data();
    void checkOutcomes();
    void checkRequest();

    void downloadOutcomes_data();
    void downloadOutcomes();
    void installationRefused_data();
    void installationRefused();
    void secondDownloadIgnored();
    void abandonedDownloadLeavesNothing();

private:
    std::unique_ptr<Updater> makeUpdater(const QString &service);
    QString serviceBase(const QString &name) const;
    // Runs one download of the address to its end: an error, or the program asked to quit.
    bool runDownload(Updater &updater, const QString &url);

    TestCertificates m_certificates;
    std::unique_ptr<LocalServer> m_service; // TLS, vouched for by the test authority
    std::unique_ptr<LocalServer> m_rogue;   // TLS, vouched for by nobody
    std::unique_ptr<LocalServer> m_files;   // plain HTTP
    QString m_refusedBase;                  // a port nobody listens on
    QString m_executable;                   // stands in for the program file
    QList<QStringList> m_starts;            // program, then arguments
    bool m_startSucceeds = true;
    int m_quits = 0;
};

void UpdaterTest::initTestCase()
{
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_certificates.trustTestAuthority();
    m_service = std::make_unique<LocalServer>(m_certificates.trusted);
    m_rogue = std::make_unique<LocalServer>(m_certificates.rogue);
    m_files = std::make_unique<LocalServer>();

    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refusedBase = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    m_executable = QDir::tempPath() + QStringLiteral("/program/kavrik");
    QVERIFY(QDir().mkpath(QFileInfo(m_executable).path()));
    QFile program(m_executable);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("old program");
}

void UpdaterTest::init()
{
    m_service->reset();
    m_rogue->reset();
    m_files->reset();
    m_starts.clear();
    m_startSucceeds = true;
    m_quits = 0;
    UpdateInstaller::setStartHandler([this](const QString &program, const QStringList &arguments) {
        m_starts.append(QStringList{program} + arguments);
        return m_startSucceeds;
    });
}

void UpdaterTest::cleanup()
{
    UpdateInstaller::setStartHandler({});
    for (const QString &folder : updateFolders())
        QDir(QDir::tempPath() + QLatin1Char('/') + folder).removeRecursively();
}

std::unique_ptr<Updater> UpdaterTest::makeUpdater(const QString &service)
{
    auto updater = std::make_unique<Updater>();
    updater->setServiceAddress(serviceBase(service));
    updater->setExecutable(m_executable);
    updater->setQuitHandler([this] { ++m_quits; });
    return updater;
}

QString UpdaterTest::serviceBase(const QString &name) const
{
    if (name == QLatin1String("service"))
        return m_service->base();
    if (name == QLatin1String("rogue"))
        return m_rogue->base();
    if (name == QLatin1String("plain"))
        return m_files->base();
    if (name == QLatin1String("refused"))
        return m_refusedBase;
    return QString();
}

bool UpdaterTest::runDownload(Updater &updater, const QString &url)
{
    QSignalSpy errors(&updater, &Updater::downloadError);
    updater.downloadAndInstall(url);
    return QTest::qWaitFor([&] { return !errors.isEmpty() || m_quits > 0; }, 20000);
}

// ---------------------------------------------------------------------------------------------

void UpdaterTest::checkOutcomes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");  // "update", "none" or "error"
    QTest::addColumn<QString>("message");  // the error's text; empty: the network layer's own
    QTest::addColumn<QVariantList>("offer"); // version, changelog, URL, mandatory

    const auto ok = [](const QByteArray &body) { return LocalServer::answer(200, body); };
    QTest::newRow("empty object") << "service" << ok("{}") << "none" << QString() << QVariantList();
    QTest::newRow("update offered")
        << "service"
        << ok(R"({"has_update": true, "version": "2.0", "changelog": "Fixes", "download_url": "https://example.invalid/k", "mandatory": true, "other": 1})")
        << "update" << QString() << QVariantList{"2.0", "Fixes", "https://example.invalid/k", true};
    QTest::newRow("has_update alone")
        << "service" << ok(R"({"has_update": true})") << "update" << QString() << QVariantList{"", "", "", false};
    QTest::newRow("has_update as a string") << "service" << ok(R"({"has_update": "true"})") << "none" << QString() << QVariantList();
    QTest::newRow("has_update as a number") << "service" << ok(R"({"has_update": 1})") << "none" << QString() << QVariantList();
    QTest::newRow("error status with a JSON body")
        << "service" << LocalServer::answer(500, R"({"has_update": true})") << "error" << QString() << QVariantList();
    QTest::newRow("top-level array") << "service" << ok("[]") << "error" << "Invalid response" << QVariantList();
    QTest::newRow("empty body") << "service" << ok("") << "error" << "Invalid response" << QVariantList();
    QTest::newRow("malformed") << "service" << ok("{\"has_update\": tru") << "error" << "Invalid response" << QVariantList();
    QTest::newRow("connection refused") << "refused" << QByteArray() << "error" << QString() << QVariantList();
    QTest::newRow("untrusted certificate") << "rogue" << ok(R"({"has_update": true})") << "error" << QString() << QVariantList();
    QTest::newRow("http base refused")
        << "plain" << ok(R"({"has_update": true})") << "error" << "The update service address must be an https address"
        << QVariantList();
    QTest::newRow("no service") << "none" << QByteArray() << "error" << "No update service is configured" << QVariantList();
}

void UpdaterTest::checkOutcomes()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    QFETCH(QVariantList, offer);

    for (LocalServer *server : {m_service.get(), m_rogue.get(), m_files.get()})
        server->respond(kLatestPath, answer);
    const auto updater = makeUpdater(service);
    QSignalSpy offers(updater.get(), &Updater::updateAvailable);
    QSignalSpy nothing(updater.get(), &Updater::noUpdateAvailable);
    QSignalSpy errors(updater.get(), &Updater::checkError);

    updater->checkForUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(offers.count() + nothing.count() + errors.count() > 0, 20000);
    QTest::qWait(50);
    QCOMPARE(offers.count() + nothing.count() + errors.count(), 1);

    if (outcome == QLatin1String("update")) {
        QCOMPARE(offers.count(), 1);
        QCOMPARE(offers.first(), offer);
    } else if (outcome == QLatin1String("none")) {
        QCOMPARE(nothing.count(), 1);
    } else {
        QCOMPARE(errors.count(), 1);
        const QString text = errors.first().first().toString();
        if (message.isEmpty())
            QVERIFY2(!text.isEmpty() && text != QLatin1String("Invalid response"), qPrintable(text));
        else
            QCOMPARE(text, message);
    }
    // An address that is not https is never asked.
    QVERIFY(m_files->requests.isEmpty());
}

void UpdaterTest::checkRequest()
{
    m_service->respond(kLatestPath, LocalServer::answer(200, "{}"));
    const auto updater = makeUpdater(QStringLiteral("service"));
    updater->setServiceAddress(m_service->base() + QLatin1Char('/'));
    QSignalSpy nothing(updater.get(), &Updater::noUpdateAvailable);
    updater->checkForUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(nothing.count(), 1, 20000);
#if defined(Q_PROCESSOR_X86_64)
    const QString arch = QStringLiteral("amd64");
#else
    const QString arch = QStringLiteral("arm64");
#endif
    QCOMPARE(m_service->requests, QStringList{"GET /api/v1/update/latest?platform=linux&arch=" + arch});
}

// ---------------------------------------------------------------------------------------------

void UpdaterTest::downloadOutcomes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("download"); // the response to the download request
    QTest::addColumn<QByteArray>("digest");   // the service's response to the digest request
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<QString>("error"); // empty: installed; "*": the network layer's text; "text*": a prefix

    const QByteArray payload = randomBytes(300 * 1024);
    const QByteArray download = LocalServer::answer(200, payload);
    const QByteArray digest = digestAnswer(payload);
    QByteArray flipped = payload;
    flipped[1000] = char(flipped[1000] ^ 0x01);
    const QString verification = QStringLiteral("Update verification failed: ");
    const QString mismatch = verification + QStringLiteral("the downloaded file does not match its digest");
    const QString invalidDigest = verification + QStringLiteral("the update service gave no valid digest");

    QTest::newRow("good update") << "service" << download << digest << qint64(0) << QString();
    QTest::newRow("flipped byte") << "service" << LocalServer::answer(200, flipped) << digest << qint64(0) << mismatch;
    QTest::newRow("truncated body without Content-Length")
        << "service" << LocalServer::answer(200, payload.left(payload.size() / 2), LocalServer::Length::Missing)
        << digest << qint64(0) << mismatch;
    QTest::newRow("Content-Length longer than the body")
        << "service" << LocalServer::answer(200, payload, LocalServer::Length::Longer) << digest << qint64(0) << "*";
    QTest::newRow("download not found") << "service" << LocalServer::answer(404, "gone") << digest << qint64(0) << "*";
    QTest::newRow("empty download")
        << "service" << LocalServer::answer(200, QByteArray()) << digestAnswer(QByteArray()) << qint64(0)
        << verification + QStringLiteral("the downloaded file is empty");
    QTest::newRow("digest not found")
        << "service" << download << LocalServer::answer(404, "none") << qint64(0) << verification + "*";
    const QByteArray hex = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    QTest::newRow("digest of 63 characters")
        << "service" << download << LocalServer::answer(200, "{\"sha256\": \"" + hex.left(63) + "\"}") << qint64(0)
        << invalidDigest;
    QTest::newRow("digest not in JSON") << "service" << download << LocalServer::answer(200, hex) << qint64(0) << invalidDigest;
    QTest::newRow("untrusted service certificate")
        << "rogue" << download << digest << qint64(0) << verification + "SSL handshake failed*";
    QTest::newRow("disk full") << "service" << download << digest << qint64(100 * 1024)
                               << "Failed to write download file";
    QTest::newRow("no service") << "none" << download << digest << qint64(0) << "No update service is configured";
}

void UpdaterTest::downloadOutcomes()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, download);
    QFETCH(QByteArray, digest);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, error);

    // Delimiters in the download's address must reach the service as part of its one value.
    const QString url = m_files->base() + kDownloadPath + QStringLiteral("?build=2&arch=amd64");
    m_files->respond(kDownloadPath, download);
    m_service->respond(kDigestPath, digest);
    m_rogue->respond(kDigestPath, digest);
    const auto updater = makeUpdater(service);
    QSignalSpy progress(updater.get(), &Updater::downloadProgress);
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    {
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSizeLimit > 0)
            limit = std::make_unique<FileSizeLimit>(rlim_t(fileSizeLimit));
        QVERIFY(runDownload(*updater, url));
    }
    QTest::qWait(50);

    if (!error.isEmpty()) {
        const QString verification = QStringLiteral("Update verification failed: ");
        QCOMPARE(errors.count(), 1);
        const QString text = errors.first().first().toString();
        if (error == QLatin1String("*")) // the network layer's text, not one of the updater's own
            QVERIFY2(!text.isEmpty() && !text.startsWith(verification), qPrintable(text));
        else if (error.endsWith(QLatin1Char('*')))
            QVERIFY2(text.startsWith(error.chopped(1)) && text.size() > error.size(), qPrintable(text));
        else
            QCOMPARE(text, error);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_starts.size(), 0);
        QCOMPARE(m_quits, 0);
        QCOMPARE(updateFolders(), QStringList()); // neither the download nor a script is left
        if (service == QLatin1String("none"))
            QVERIFY(m_files->requests.isEmpty());
        return;
    }

    QCOMPARE(errors.count(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_starts.size(), 1);
    QCOMPARE(m_quits, 1);
    QVERIFY(!progress.isEmpty());
    const qlonglong size = download.size() - download.indexOf("\r\n\r\n") - 4;
    QCOMPARE(progress.last(), (QList<QVariant>{size, size}));

    // sh <script> <download> <executable> <pid> <log folder>
    const QStringList start = m_starts.first();
    QCOMPARE(start.size(), 6);
    QCOMPARE(start.at(0), QStringLiteral("/bin/sh"));
    const QString script = start.at(1);
    const QString downloaded = start.at(2);
    QCOMPARE(start.at(3), m_executable);
    QCOMPARE(start.at(4), QString::number(QCoreApplication::applicationPid()));
    QVERIFY(!start.at(5).isEmpty());

    // Both files in one new folder of the temporary folder that only this user can enter.
    const QString folder = QFileInfo(script).path();
    QCOMPARE(QFileInfo(downloaded).path(), folder);
    QCOMPARE(QFileInfo(folder).path(), QDir::tempPath());
    QCOMPARE(updateFolders(), QStringList{QFileInfo(folder).fileName()});
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QFile scriptFile(script);
    QVERIFY(scriptFile.open(QIODevice::ReadOnly));
    QCOMPARE(scriptFile.readAll(), UpdateInstaller::script());
    QFile downloadFile(downloaded);
    QVERIFY(downloadFile.open(QIODevice::ReadOnly));
    QCOMPARE(downloadFile.readAll(), download.mid(download.indexOf("\r\n\r\n") + 4));

    // The service was asked for the digest of exactly the address that was downloaded.
    QCOMPARE(m_service->requests.size(), 1);
    const QUrl digestRequest(m_service->base() + m_service->requests.first().section(QLatin1Char(' '), 1));
    QCOMPARE(digestRequest.path(), kDigestPath);
    QCOMPARE(QUrlQuery(digestRequest).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), url);
}

void UpdaterTest::installationRefused_data()
{
    QTest::addColumn<bool>("executableExists");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<QString>("error");

    QTest::newRow("program file missing")
        << false << true << "Cannot install the update: the program file or its folder is not writable";
    QTest::newRow("installer does not start") << true << false << "Failed to start updater";
}

void UpdaterTest::installationRefused()
{
    QFETCH(bool, executableExists);
    QFETCH(bool, startSucceeds);
    QFETCH(QString, error);

    const QByteArray payload = randomBytes(4096);
    m_files->respond(kDownloadPath, LocalServer::answer(200, payload));
    m_service->respond(kDigestPath, digestAnswer(payload));
    m_startSucceeds = startSucceeds;
    const auto updater = makeUpdater(QStringLiteral("service"));
    if (!executableExists)
        updater->setExecutable(QDir::tempPath() + QStringLiteral("/nowhere/kavrik"));
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    QVERIFY(runDownload(*updater, m_files->base() + kDownloadPath));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), error);
    QCOMPARE(m_starts.size(), startSucceeds ? 0 : 1);
    QCOMPARE(m_quits, 0);
    QCOMPARE(updateFolders(), QStringList());

    // The program keeps running and can try again.
    m_startSucceeds = true;
    updater->setExecutable(m_executable);
    QVERIFY(runDownload(*updater, m_files->base() + kDownloadPath));
    QCOMPARE(m_quits, 1);
}

void UpdaterTest::secondDownloadIgnored()
{
    const QByteArray payload = randomBytes(64 * 1024);
    m_files->respond(kDownloadPath, LocalServer::answer(200, payload));
    m_service->respond(kDigestPath, digestAnswer(payload));
    const auto updater = makeUpdater(QStringLiteral("service"));
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    // Also while the digest is asked for, and once the installer runs.
    QTRY_COMPARE_WITH_TIMEOUT(m_files->requests.size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->requests.isEmpty() || m_quits > 0, 20000);
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    QTRY_COMPARE_WITH_TIMEOUT(m_quits, 1, 20000);
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    QTest::qWait(100);

    QCOMPARE(m_files->requests.size(), 1);
    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_starts.size(), 1);
    QCOMPARE(m_quits, 1);
}

void UpdaterTest::abandonedDownloadLeavesNothing()
{
    m_files->hold(kDownloadPath);
    auto updater = makeUpdater(QStringLiteral("service"));
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    QTRY_COMPARE_WITH_TIMEOUT(m_files->requests.size(), 1, 20000);
    QCOMPARE(updateFolders().size(), 1);

    updater.reset();
    QCOMPARE(updateFolders(), QStringList());
}

QTEST_GUILESS_MAIN(UpdaterTest)
#include "test_updater.moc"
