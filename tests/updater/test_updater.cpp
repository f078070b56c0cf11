// The updater against local servers: the update service and the download server over TLS
// with a test authority that only this test trusts, a TLS server nobody vouches for, and a
// plain HTTP server. Starting the installer and quitting are recorded, never done; the log is
// written into the test's own folder.

#include "filesizelimit.h"
#include "hangguard.h"
#include "installerrecorder.h"
#include "localserver.h"
#include "logger.h"
#include "testcertificates.h"
#include "updateinstaller.h"
#include "updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path the download servers answer on; the data rows add a query to it, and downloadOutcomes
// checks that the whole address, query included, reached the service.
const QString kDownloadPath = QStringLiteral("/kavrik-new");
// Path on the update service that is asked for a download's digest; downloadOutcomes reads the
// asked-for download address back from its "url" query item.
const QString kDigestPath = QStringLiteral("/api/v1/update/digest");
// Path of the update check; checkOutcomes serves it on three servers at once, so whichever server
// a row points the updater at answers with the same bytes.
const QString kLatestPath = QStringLiteral("/api/v1/update/latest");
// Short enough for the tests of stalled peers, long enough for a busy machine's handshakes.
const int kTimeLimit = 3000;

// How a response ends: "close" after its bytes, "stall" with the connection left open, or
// "flood" with filler after them without end.
void serve(LocalServer &server, const QString &path, const QByteArray &bytes, const QString &end)
{
    // Any other text, "close" included, falls through to an ordinary response that closes after
    // its bytes.
    if (end == QLatin1String("stall"))
        server.stall(path, bytes);
    else if (end == QLatin1String("flood"))
        server.flood(path, bytes);
    else
        server.respond(path, bytes);
}

// The head of a response whose body never ends.
QByteArray endlessHead()
{
    // The stated length is far beyond any body these tests send, so a client that trusts
    // Content-Length keeps waiting for more; with "stall" or "flood" this gives an answer that
    // never completes.
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1610612736\r\n\r\n";
}

// A JSON object offering version 2.0 whose body is exactly `size` bytes, padded in its changelog.
QByteArray offerOfSize(int size)
{
    // The changelog string is left open here so that the padding lands inside it and the JSON
    // stays valid.
    const QByteArray head = R"({"has_update": true, "version": "2.0", "changelog": ")";
    const QByteArray tail = R"("})";
    // The padding is size minus both ends, so the result is exactly size bytes; offerOfSize(1024 *
    // 1024 + 1) is one byte past the 1 MiB answer that still passes. size must be at least the two
    // ends together.
    return head + QByteArray(size - head.size() - tail.size(), 'c') + tail;
}

// Download payloads: bytes of every value rather than text, the same on every run for a given
// size.
QByteArray randomBytes(int size)
{
    // No zero-filling is needed, since the loop below writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed repeats the sequence, so a failing row gets the same payload again when rerun.
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Each test function runs once per data row, between init() and cleanup(); initTestCase() runs
// once before all of them.
class UpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the certificates, starts the four servers, points the logger at a temporary folder
    // and finds a port nothing listens on.
    void initTestCase();
    // Clears every server's responses, held paths and recorded requests, skips the log lines
    // written so far and gives a fresh installer recorder, so each row sees only its own traffic.
    void init();
    // Drops the recorder, so the next init() builds a new one whose starts list begins empty.
    void cleanup();

    void checkOutcomes_data();
    void checkOutcomes();
    // Checks the exact request line the update check sends.
    void checkRequest();

    void downloadOutcomes_data();
    void downloadOutcomes();
    void installationRefused_data();
    void installationRefused();
    void secondDownloadIgnored();
    // Destroying an updater in mid-download must remove its folder.
    void abandonedDownloadLeavesNothing();

private:
    // The lines the daily log gained since the last call.
    QStringList newLogLines();

    // The updater is aimed at the named server, starts the recorder's executable, only counts
    // quits, and gives up on silent peers after kTimeLimit.
    std::unique_ptr<Updater> makeUpdater(const QString &service);
    // Maps a data row's server name to its base address.
    QString serviceBase(const QString &name) const;
    // Runs one download of the address to its end: an error, or the program asked to quit.
    bool runDownload(Updater &updater, const QString &url);

    // Makes the test authority and the certificates whose trusted and rogue configurations the
    // servers use.
    TestCertificates m_certificates;
    std::unique_ptr<LocalServer> m_service; // TLS, vouched for by the test authority
    std::unique_ptr<LocalServer> m_rogue;   // TLS, vouched for by nobody
    std::unique_ptr<LocalServer> m_files;   // TLS, vouched for by the test authority: the downloads
    std::unique_ptr<LocalServer> m_plain;   // plain HTTP
    // Offset in the daily log up to which newLogLines has read.
    qint64 m_logRead = 0;
    // Connections there are refused, which gives the "connection refused" row.
    QString m_refusedBase;                  // a port nobody listens on
    // Recreated for each row in init(), so its starts count from zero.
    std::unique_ptr<InstallerRecorder> m_installer;
    // Counted by the quit handler makeUpdater installs, in place of a real quit, so a finished
    // update leaves the test process running.
    int m_quits = 0;
};

void UpdaterTest::initTestCase()
{
    // make() returns an empty string on success and otherwise the problem, which becomes the
    // failure message.
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Done before any server or updater exists, so the trusted servers pass verification while the
    // rogue one does not.
    m_certificates.trustTestAuthority();
    m_service = std::make_unique<LocalServer>(m_certificates.trusted);
    m_rogue = std::make_unique<LocalServer>(m_certificates.rogue);
    m_files = std::make_unique<LocalServer>(m_certificates.trusted);
    // With no configuration this server speaks plain HTTP.
    m_plain = std::make_unique<LocalServer>();
    // The log goes under the temporary folder; newLogLines reads the same folder through logDir().
    Logger::instance().init(QDir::tempPath() + QStringLiteral("/Kavrik"));
    // Routes Qt messages into the daily log, where checkOutcomes looks for the updater's "Update
    // check failed" warnings.
    Logger::instance().installMessageHandler();

    QTcpServer closed;
    // With no port given the system picks a free one.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // An https address, so the updater's scheme check passes and the failure comes from the
    // refused connection itself.
    m_refusedBase = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    // Once closed, the port has no listener, so a connection to it is refused.
    closed.close();
}

void UpdaterTest::init()
{
    // Clears responses, held paths and recorded requests, so request counts in each row start at
    // zero.
    for (LocalServer *server : {m_service.get(), m_rogue.get(), m_files.get(), m_plain.get()})
        server->reset();
    // The lines are discarded; the call only moves m_logRead to the log's current end.
    newLogLines();
    m_installer = std::make_unique<InstallerRecorder>();
    m_quits = 0;
}

void UpdaterTest::cleanup()
{
    m_installer.reset();
}

std::unique_ptr<Updater> UpdaterTest::makeUpdater(const QString &service)
{
    auto updater = std::make_unique<Updater>();
    // For "none" serviceBase gives an empty string, the case the updater reports as "No update
    // service is configured".
    updater->setServiceAddress(serviceBase(service));
    updater->setExecutable(m_installer->executable);
    // Counts instead of quitting, so the test process survives a successful install.
    updater->setQuitHandler([this] { ++m_quits; });
    updater->setTimeLimit(kTimeLimit);
    return updater;
}

QString UpdaterTest::serviceBase(const QString &name) const
{
    if (name == QLatin1String("service"))
        return m_service->base();
    if (name == QLatin1String("rogue"))
        return m_rogue->base();
    if (name == QLatin1String("plain"))
        return m_plain->base();
    if (name == QLatin1String("refused"))
        return m_refusedBase;
    // Any other name, "none" among them, gives an empty address.
    return QString();
}

QStringList UpdaterTest::newLogLines()
{
    // The daily log is named Kavrik_ with the current date in ISO form, so a run across midnight
    // reads a new file.
    QFile log(Logger::instance().logDir() + QStringLiteral("/Kavrik_") + QDate::currentDate().toString(Qt::ISODate)
              + QStringLiteral(".log"));
    // A log that cannot be opened reads as no lines; qMin keeps the seek inside a file shorter
    // than what was read before, so with m_logRead at 500 and a file of 200 bytes reading starts
    // at 200.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(qMin(m_logRead, log.size())))
        return {};
    const QByteArray added = log.readAll();
    // Remembers where reading stopped, so the next call returns only lines appended after this
    // one.
    m_logRead = log.pos();
    // Log lines end in CR LF; SkipEmptyParts drops the empty piece after the last line end.
    return QString::fromUtf8(added).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

bool UpdaterTest::runDownload(Updater &updater, const QString &url)
{
    // The spy must exist before downloadAndInstall, or an error emitted during that call would be
    // missed.
    QSignalSpy errors(&updater, &Updater::downloadError);
    updater.downloadAndInstall(url);
    // True once an error has arrived or the quit handler has run, false after kHangGuardMs.
    return QTest::qWaitFor([&] { return !errors.isEmpty() || m_quits > 0; }, kHangGuardMs);
}

// ---------------------------------------------------------------------------------------------

void UpdaterTest::checkOutcomes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("end");        // how the answer ends, as serve() takes it
    QTest::addColumn<QString>("outcome");    // "update", "none" or "error"
    QTest::addColumn<QString>("message");    // the error's text; empty: the network layer's own
    QTest::addColumn<QVariantList>("offer"); // version, changelog, URL, mandatory

    // A 200 response with an exact Content-Length around the given body.
    const auto ok = [](const QByteArray &body) { return LocalServer::answer(200, body); };
    const QString close = QStringLiteral("close");
    // An object without has_update counts as no update rather than as an error.
    QTest::newRow("empty object") << "service" << ok("{}") << close << "none" << QString() << QVariantList();
    QTest::newRow("update offered")
        << "service"
        << ok(R"({"has_update": true, "version": "2.0", "changelog": "Fixes", "download_url": "https://example.invalid/k", "mandatory": true, "other": 1})")
        << close << "update" << QString() << QVariantList{"2.0", "Fixes", "https://example.invalid/k", true};
    // Fields that are missing come through as empty strings and false.
    QTest::newRow("has_update alone")
        << "service" << ok(R"({"has_update": true})") << close << "update" << QString() << QVariantList{"", "", "", false};
    // Only a JSON true offers an update; the string and the number rows both expect "none".
    QTest::newRow("has_update as a string") << "service" << ok(R"({"has_update": "true"})") << close << "none" << QString() << QVariantList();
    QTest::newRow("has_update as a number") << "service" << ok(R"({"has_update": 1})") << close << "none" << QString() << QVariantList();
    // An error status wins over a body that offers an update; the error text is the network
    // layer's.
    QTest::newRow("error status with a JSON body")
        << "service" << LocalServer::answer(500, R"({"has_update": true})") << close << "error" << QString() << QVariantList();
    // Valid JSON that is not an object is refused just like malformed text.
    QTest::newRow("top-level array") << "service" << ok("[]") << close << "error" << "Invalid response" << QVariantList();
    QTest::newRow("empty body") << "service" << ok("") << close << "error" << "Invalid response" << QVariantList();
    QTest::newRow("malformed") << "service" << ok("{\"has_update\": tru") << close << "error" << "Invalid response" << QVariantList();
    // An answer of exactly 1 MiB is accepted; one byte more is an invalid response.
    const int mib = 1024 * 1024;
    const QByteArray largest = offerOfSize(mib);
    // The expected changelog is read back from the same bytes, so it matches the padding whatever
    // its length.
    QTest::newRow("answer of 1 MiB")
        << "service" << ok(largest) << close << "update" << QString()
        << QVariantList{"2.0", QJsonDocument::fromJson(largest).object().value(QStringLiteral("changelog")).toString(), "", false};
    QTest::newRow("answer over 1 MiB")
        << "service" << ok(offerOfSize(mib + 1)) << close << "error" << "Invalid response" << QVariantList();
    // endlessHead claims a long body and "flood" keeps sending filler, so the updater must stop on
    // its own; checkOutcomes bounds how much was sent.
    QTest::newRow("answer without end")
        << "service" << endlessHead() + offerOfSize(1000) << "flood" << "error" << "Invalid response" << QVariantList();
    // The connection is accepted and nothing is sent, so only kTimeLimit ends the wait.
    QTest::newRow("no answer")
        << "service" << QByteArray() << "stall" << "error" << "The update service did not answer in time" << QVariantList();
    // Part of a body followed by silence also ends in the time-out, not in a parse error.
    QTest::newRow("half an answer, then nothing")
        << "service" << endlessHead() + "{\"has_update\": " << "stall" << "error"
        << "The update service did not answer in time" << QVariantList();
    // The https service redirects to plain http; the network layer must refuse it, and m_plain
    // must record no request.
    QTest::newRow("redirect to http")
        << "service" << LocalServer::redirect(m_plain->base() + kLatestPath) << close << "error" << QString() << QVariantList();
    // Points the updater at m_refusedBase.
    QTest::newRow("connection refused") << "refused" << QByteArray() << close << "error" << QString() << QVariantList();
    // The rogue certificate is not vouched for by the test authority, so the handshake fails with
    // the network layer's text.
    QTest::newRow("untrusted certificate") << "rogue" << ok(R"({"has_update": true})") << close << "error" << QString() << QVariantList();
    // The scheme is checked before connecting, so m_plain records no request.
    QTest::newRow("http base refused")
        << "plain" << ok(R"({"has_update": true})") << close << "error" << "The update service address must be an https address"
        << QVariantList();
    // "none" maps to an empty base address, which fails without any network traffic.
    QTest::newRow("no service") << "none" << QByteArray() << close << "error" << "No update service is configured" << QVariantList();
}

void UpdaterTest::checkOutcomes()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, answer);
    QFETCH(QString, end);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    QFETCH(QVariantList, offer);

    // The same answer on all three servers, so the row's service name alone decides which one is
    // asked.
    for (LocalServer *server : {m_service.get(), m_rogue.get(), m_plain.get()})
        serve(*server, kLatestPath, answer, end);
    const auto updater = makeUpdater(service);
    QSignalSpy offers(updater.get(), &Updater::updateAvailable);
    QSignalSpy nothing(updater.get(), &Updater::noUpdateAvailable);
    QSignalSpy errors(updater.get(), &Updater::checkError);

    updater->checkForUpdate();
    // Waits for the first of the three possible signals.
    QTRY_VERIFY_WITH_TIMEOUT(offers.count() + nothing.count() + errors.count() > 0, kHangGuardMs);
    // The pause lets a second, unwanted signal arrive before the count is required to be exactly
    // one.
    QTest::qWait(50);
    QCOMPARE(offers.count() + nothing.count() + errors.count(), 1);

    // Read once per row and filtered to the updater's failure warnings.
    const QStringList logged = newLogLines().filter(QStringLiteral("Update check failed"));
    if (outcome == QLatin1String("update")) {
        QCOMPARE(offers.count(), 1);
        QCOMPARE(offers.first(), offer);
    } else if (outcome == QLatin1String("none")) {
        QCOMPARE(nothing.count(), 1);
    } else {
        QCOMPARE(errors.count(), 1);
        // The error's message is the first argument of the first checkError emission.
        const QString text = errors.first().first().toString();
        // An empty expected message stands for the network layer's own text: any non-empty text
        // other than the updater's "Invalid response".
        if (message.isEmpty())
            QVERIFY2(!text.isEmpty() && text != QLatin1String("Invalid response"), qPrintable(text));
        else
            QCOMPARE(text, message);
        // One warning in the daily log tells why, unless no service was ever set.
        if (service != QLatin1String("none")) {
            // Each failed check logs exactly one such warning.
            QCOMPARE(logged.size(), 1);
            // The warning line carries the warning level and ends with the very text sent through
            // checkError.
            QVERIFY2(logged.first().contains(QStringLiteral("[warning]")) && logged.first().endsWith(text),
                     qPrintable(logged.first()));
        }
    }
    // Successes and the no-service case log no such warning.
    if (outcome != QLatin1String("error") || service == QLatin1String("none"))
        QCOMPARE(logged, QStringList());
    // An address that is not https is never asked.
    QVERIFY(m_plain->requests.isEmpty());
    // An answer without end is given up once it is past the largest answer, not read on.
    QVERIFY2(m_service->flooded < 32 * 1024 * 1024, qPrintable(QString::number(m_service->flooded)));
}

void UpdaterTest::checkRequest()
{
    // "{}" yields noUpdateAvailable, which here only signals that the request completed.
    m_service->respond(kLatestPath, LocalServer::answer(200, "{}"));
    const auto updater = makeUpdater(QStringLiteral("service"));
    // A trailing slash on the base; the expected request line below has a single slash before the
    // path.
    updater->setServiceAddress(m_service->base() + QLatin1Char('/'));
    QSignalSpy nothing(updater.get(), &Updater::noUpdateAvailable);
    updater->checkForUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(nothing.count(), 1, kHangGuardMs);
#if defined(Q_PROCESSOR_X86_64)
    // The expected arch follows the build's processor: amd64 on x86-64, arm64 on any other.
    const QString arch = QStringLiteral("amd64");
#else
    const QString arch = QStringLiteral("arm64");
#endif
    // Exactly one request, with the path and the platform and arch query items in this order.
    QCOMPARE(m_service->requests, QStringList{"GET /api/v1/update/latest?platform=linux&arch=" + arch});
}

// ---------------------------------------------------------------------------------------------

void UpdaterTest::downloadOutcomes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("address");      // what is offered for download
    QTest::addColumn<QByteArray>("download");  // the response at the download path of both download servers
    QTest::addColumn<QString>("downloadEnd");  // how it ends, as serve() takes it
    QTest::addColumn<QByteArray>("digest");    // the service's response to the digest request
    QTest::addColumn<QString>("digestEnd");
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<QString>("error"); // empty: installed; "*": the network layer's text; "text*": a prefix

    // One payload feeds the download, its digest and the flipped copy.
    const QByteArray payload = randomBytes(300 * 1024);
    const QByteArray download = LocalServer::answer(200, payload);
    // Built from the unaltered payload, so any row that alters the download must end in a
    // mismatch.
    const QByteArray digest = LocalServer::digestAnswer(payload);
    QByteArray flipped = payload;
    // XOR with 1 changes a single bit of byte 1000 and keeps the size, so only the digest can
    // tell.
    flipped[1000] = char(flipped[1000] ^ 0x01);
    const QString verification = QStringLiteral("Update verification failed: ");
    const QString mismatch = verification + QStringLiteral("the downloaded file does not match its digest");
    const QString invalidDigest = verification + QStringLiteral("the update service gave no valid digest");
    const QString notHttps = QStringLiteral("The download address must be an https address");
    // Delimiters in the download's address must reach the service as part of its one value.
    const QString address = m_files->base() + kDownloadPath + QStringLiteral("?build=2&arch=amd64");
    const QString close = QStringLiteral("close");
    // Zero means no file size limit; typed qint64 to match the column.
    const qint64 none = 0;

    QTest::newRow("good update") << "service" << address << download << close << digest << close << none << QString();
    QTest::newRow("flipped byte")
        << "service" << address << LocalServer::answer(200, flipped) << close << digest << close << none << mismatch;
    // Without Content-Length half a body looks complete, so only the digest catches it.
    QTest::newRow("truncated body without Content-Length")
        << "service" << address << LocalServer::answer(200, payload.left(payload.size() / 2), LocalServer::Length::Missing)
        << close << digest << close << none << mismatch;
    // The connection closes before the stated length is reached, which the network layer reports
    // itself, hence "*".
    QTest::newRow("Content-Length longer than the body")
        << "service" << address << LocalServer::answer(200, payload, LocalServer::Length::Longer) << close << digest
        << close << none << "*";
    QTest::newRow("download not found")
        << "service" << address << LocalServer::answer(404, "gone") << close << digest << close << none << "*";
    // Half of the whole response, head included, then silence: the stall time-out ends it.
    QTest::newRow("download stalls")
        << "service" << address << download.left(download.size() / 2) << "stall" << digest << close << none
        << "The download stalled: nothing arrived in time";
    // The digest matches the empty body, so only the check for an empty file is left to refuse it.
    QTest::newRow("empty download")
        << "service" << address << LocalServer::answer(200, QByteArray()) << close << LocalServer::digestAnswer(QByteArray()) << close
        << none << verification + QStringLiteral("the downloaded file is empty");
    // A prefix row: the text must go on past "Update verification failed: " with the failed
    // request's reason.
    QTest::newRow("digest not found")
        << "service" << address << download << close << LocalServer::answer(404, "none") << close << none << verification + "*";
    // The payload's SHA-256 in hex, 64 characters; the next rows spoil it.
    const QByteArray hex = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    // One character short counts as no valid digest, not as a mismatch.
    QTest::newRow("digest of 63 characters")
        << "service" << address << download << close << LocalServer::answer(200, "{\"sha256\": \"" + hex.left(63) + "\"}")
        << close << none << invalidDigest;
    // The right hex, but bare rather than in a JSON object.
    QTest::newRow("digest not in JSON")
        << "service" << address << download << close << LocalServer::answer(200, hex) << close << none << invalidDigest;
    QTest::newRow("digest never answered")
        << "service" << address << download << close << QByteArray() << "stall" << none
        << verification + QStringLiteral("the update service did not answer in time");
    // The "pad" string never closes and "flood" keeps sending, so the digest answer never becomes
    // valid JSON.
    QTest::newRow("digest answer without end")
        << "service" << address << download << close << endlessHead() + "{\"sha256\": \"" + hex + "\", \"pad\": \""
        << "flood" << none << invalidDigest;
    // The rogue server as the service fails the digest request's handshake; the prefix is followed
    // by the network layer's text.
    QTest::newRow("untrusted service certificate")
        << "rogue" << address << download << close << digest << close << none << verification + "SSL handshake failed*";
    // A 100 KiB file size limit, below the 300 KiB payload, makes writing the download fail.
    QTest::newRow("disk full")
        << "service" << address << download << close << digest << close << qint64(100 * 1024) << "Failed to write download file";
    // With no service the download itself is never fetched, which downloadOutcomes checks on
    // m_files.
    QTest::newRow("no service")
        << "none" << address << download << close << digest << close << none << "No update service is configured";

    // Nothing but https is fetched, also where a redirect leads (the network layer's refusal);
    // the digest would match.
    const QString payloadFile = QDir::tempPath() + QStringLiteral("/payload");
    // A real file with the payload, so a file address would give matching bytes; its refusal must
    // come from the scheme.
    QFile file(payloadFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(payload) == payload.size());
    const QString fifo = QDir::tempPath() + QStringLiteral("/fifo");
    // Reused when left from an earlier run; opening a FIFO for reading waits for a writer, so a
    // file address to it must be refused without opening it.
    QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // downloadOutcomes makes /redirect on the files server redirect to whatever follows "to=".
    const QString redirected = m_files->base() + QStringLiteral("/redirect?to=");
    // Every one of these is refused by scheme with notHttps before any fetch; QMap gives the rows
    // a fixed order by name.
    const QMap<QString, QString> refused{
        {QStringLiteral("http address"), m_plain->base() + kDownloadPath},
        {QStringLiteral("file address"), QUrl::fromLocalFile(payloadFile).toString()},
        {QStringLiteral("file address of a FIFO"), QUrl::fromLocalFile(fifo).toString()},
        {QStringLiteral("data address"), QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(payload.toBase64())},
        {QStringLiteral("no address"), QString()},
    };
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << "service" << it.value() << download << close << digest << close << none << notHttps;
    // Starts over https and is refused by the network layer at the redirect, so m_plain records
    // nothing.
    QTest::newRow("redirect to http")
        << "service" << redirected + m_plain->base() + kDownloadPath << download << close << digest << close << none << "*";
    QTest::newRow("redirect to a file")
        << "service" << redirected + QUrl::fromLocalFile(payloadFile).toString() << download << close << digest << close
        << none << "*";
    // An https redirect is followed and the update installs.
    QTest::newRow("redirect to https")
        << "service" << redirected + m_files->base() + kDownloadPath << download << close << digest << close << none << QString();
}

void UpdaterTest::downloadOutcomes()
{
    QFETCH(QString, service);
    QFETCH(QString, address);
    QFETCH(QByteArray, download);
    QFETCH(QString, downloadEnd);
    QFETCH(QByteArray, digest);
    QFETCH(QString, digestEnd);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, error);

    // The plain server serves the same download, so only the request check below catches a fetch
    // in the clear.
    for (LocalServer *server : {m_files.get(), m_plain.get()})
        serve(*server, kDownloadPath, download, downloadEnd);
    const QString redirectPrefix = m_files->base() + QStringLiteral("/redirect?to=");
    // Redirect rows answer /redirect with the target cut from the address; LocalServer matches the
    // path without its query.
    if (address.startsWith(redirectPrefix))
        m_files->respond(QStringLiteral("/redirect"), LocalServer::redirect(address.mid(redirectPrefix.size())));
    // Both candidate services serve the digest, so a "rogue" row fails only on its certificate.
    serve(*m_service, kDigestPath, digest, digestEnd);
    serve(*m_rogue, kDigestPath, digest, digestEnd);
    const auto updater = makeUpdater(service);
    QSignalSpy progress(updater.get(), &Updater::downloadProgress);
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    {
        // The limit lives only through the download; it ends with this block, before the checks
        // below.
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSizeLimit > 0)
            limit = std::make_unique<FileSizeLimit>(rlim_t(fileSizeLimit));
        // Fails the row if the download neither errs nor quits within kHangGuardMs.
        QVERIFY(runDownload(*updater, address));
    }
    // Lets late signals or requests arrive before they are counted.
    QTest::qWait(50);
    // Nothing is ever fetched in the clear, and an answer without end is not read on.
    QCOMPARE(m_plain->requests, QStringList());
    QVERIFY2(m_service->flooded < 32 * 1024 * 1024, qPrintable(QString::number(m_service->flooded)));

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
        // A failure must stop before installing: no finished signal, no installer start and no
        // quit.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(m_installer->starts.size(), 0);
        QCOMPARE(m_quits, 0);
        QCOMPARE(updateFolders(), QStringList()); // neither the download nor a script is left
        // With no service even the download must not be fetched.
        if (service == QLatin1String("none"))
            QVERIFY(m_files->requests.isEmpty());
        return;
    }

    QCOMPARE(errors.count(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_installer->starts.size(), 1);
    QCOMPARE(m_quits, 1);
    QVERIFY(!progress.isEmpty());
    // The body's length is the response minus its head and the four-byte blank line; for the good
    // update that is 307200.
    const qlonglong size = download.size() - download.indexOf("\r\n\r\n") - 4;
    // The last progress report gives received and total both equal to the body's length.
    QCOMPARE(progress.last(), (QList<QVariant>{size, size}));

    // sh <script> <download> <executable> <pid> <log folder>
    const QStringList start = m_installer->starts.first();
    // The recorder keeps each start as the program followed by its arguments, six entries in all.
    QCOMPARE(start.size(), 6);
    QCOMPARE(start.at(0), QStringLiteral("/bin/sh"));
    const QString script = start.at(1);
    const QString downloaded = start.at(2);
    QCOMPARE(start.at(3), m_installer->executable);
    QCOMPARE(start.at(4), QString::number(QCoreApplication::applicationPid()));
    QVERIFY(!start.at(5).isEmpty());

    // Both files in one new folder of the temporary folder that only this user can enter.
    const QString folder = QFileInfo(script).path();
    QCOMPARE(QFileInfo(downloaded).path(), folder);
    // The folder sits directly in the temporary folder.
    QCOMPARE(QFileInfo(folder).path(), QDir::tempPath());
    // Exactly one update folder exists, the one holding these two files.
    QCOMPARE(updateFolders(), QStringList{QFileInfo(folder).fileName()});
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // 07777 keeps the permission bits, setuid, setgid and sticky included; 0700 is the owner
    // alone.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QFile scriptFile(script);
    QVERIFY(scriptFile.open(QIODevice::ReadOnly));
    // The script on disk matches UpdateInstaller::script() byte for byte.
    QCOMPARE(scriptFile.readAll(), UpdateInstaller::script());
    QFile downloadFile(downloaded);
    QVERIFY(downloadFile.open(QIODevice::ReadOnly));
    // The downloaded file holds the body alone, without the response head.
    QCOMPARE(downloadFile.readAll(), download.mid(download.indexOf("\r\n\r\n") + 4));

    // The service was asked for the digest of exactly the address that was offered.
    QCOMPARE(m_service->requests.size(), 1);
    // A recorded request is "GET /path?query"; the part after the first space, put after the base,
    // parses as a URL.
    const QUrl digestRequest(m_service->base() + m_service->requests.first().section(QLatin1Char(' '), 1));
    QCOMPARE(digestRequest.path(), kDigestPath);
    // FullyDecoded undoes the percent-encoding, so the value compares with the raw offered
    // address.
    QCOMPARE(QUrlQuery(digestRequest).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), address);
}

void UpdaterTest::installationRefused_data()
{
    QTest::addColumn<bool>("executableExists");
    QTest::addColumn<bool>("startSucceeds");
    QTest::addColumn<QString>("error");

    // The executable sits in a folder that does not exist, so the install is refused after a
    // complete download.
    QTest::newRow("program file missing")
        << false << true << "Cannot install the update: the program file or its folder is not writable";
    // The recorder is told to fail the start.
    QTest::newRow("installer does not start") << true << false << "Failed to start updater";
}

void UpdaterTest::installationRefused()
{
    QFETCH(bool, executableExists);
    QFETCH(bool, startSucceeds);
    QFETCH(QString, error);

    const QByteArray payload = randomBytes(4096);
    m_files->respond(kDownloadPath, LocalServer::answer(200, payload));
    m_service->respond(kDigestPath, LocalServer::digestAnswer(payload));
    m_installer->startSucceeds = startSucceeds;
    const auto updater = makeUpdater(QStringLiteral("service"));
    // A path under a folder that does not exist.
    if (!executableExists)
        updater->setExecutable(QDir::tempPath() + QStringLiteral("/nowhere/kavrik"));
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    QVERIFY(runDownload(*updater, m_files->base() + kDownloadPath));
    // The download itself succeeded, so downloadFinished comes once before the error.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), error);
    // A refused program file stops before any start; a failed start is still recorded once.
    QCOMPARE(m_installer->starts.size(), startSucceeds ? 0 : 1);
    QCOMPARE(m_quits, 0);
    // The failed attempt leaves no update folder behind.
    QCOMPARE(updateFolders(), QStringList());

    // The program keeps running and can try again.
    m_installer->startSucceeds = true;
    updater->setExecutable(m_installer->executable);
    // The same updater runs again; one quit shows the failed attempt left it able to install.
    QVERIFY(runDownload(*updater, m_files->base() + kDownloadPath));
    QCOMPARE(m_quits, 1);
}

void UpdaterTest::secondDownloadIgnored()
{
    const QByteArray payload = randomBytes(64 * 1024);
    m_files->respond(kDownloadPath, LocalServer::answer(200, payload));
    m_service->respond(kDigestPath, LocalServer::digestAnswer(payload));
    const auto updater = makeUpdater(QStringLiteral("service"));
    QSignalSpy finished(updater.get(), &Updater::downloadFinished);
    QSignalSpy errors(updater.get(), &Updater::downloadError);

    // Two calls back to back; the second must be dropped while the first runs.
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    // Also while the digest is asked for, and once the installer runs.
    QTRY_COMPARE_WITH_TIMEOUT(m_files->requests.size(), 1, kHangGuardMs);
    // Waits until the digest has been asked for or the install has already happened.
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->requests.isEmpty() || m_quits > 0, kHangGuardMs);
    // A call while the digest is asked for or after installing, both of which must be ignored.
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    QTRY_COMPARE_WITH_TIMEOUT(m_quits, 1, kHangGuardMs);
    // A call after the quit, which must also be ignored.
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    // Gives ignored calls time to show up as requests had they not been ignored.
    QTest::qWait(100);

    // One fetch and one digest request for all four calls.
    QCOMPARE(m_files->requests.size(), 1);
    QCOMPARE(m_service->requests.size(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_installer->starts.size(), 1);
    QCOMPARE(m_quits, 1);
}

void UpdaterTest::abandonedDownloadLeavesNothing()
{
    // The request is accepted and never answered, keeping the download in progress.
    m_files->stall(kDownloadPath);
    auto updater = makeUpdater(QStringLiteral("service"));
    updater->downloadAndInstall(m_files->base() + kDownloadPath);
    QTRY_COMPARE_WITH_TIMEOUT(m_files->requests.size(), 1, kHangGuardMs);
    // The update folder exists as soon as the download starts, before any byte arrives.
    QCOMPARE(updateFolders().size(), 1);

    // Destroying the updater in mid-download must remove its folder.
    updater.reset();
    QCOMPARE(updateFolders(), QStringList());
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "test_updater.moc"
