// The update as a user meets it in the window: the window built as start-up builds it, the
// update service a local TLS server that only this test trusts, the questions answered with
// keys pressed through the X server, under a window manager that frames and places them.
// Starting the installer and quitting are recorded, never done.

#include "hangguard.h"
#include "installerrecorder.h"
#include "localserver.h"
#include "messageboxanswers.h"
#include "testcertificates.h"
#include "windowfixture.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kLatestPath = QStringLiteral("/api/v1/update/latest");
const QString kDigestPath = QStringLiteral("/api/v1/update/digest");
const QString kReleasePath = QStringLiteral("/releases/kavrik-2.0");

QByteArray offer(const QString &changelog, const QString &url)
{
    const QJsonObject answer{{QStringLiteral("has_update"), true},
                             {QStringLiteral("version"), QStringLiteral("2.0")},
                             {QStringLiteral("changelog"), changelog},
                             {QStringLiteral("download_url"), url},
                             {QStringLiteral("mandatory"), false}};
    return LocalServer::answer(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

} // namespace

class UpdateWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void acceptedOfferIsDownloaded();
    void stalledDownloadEndsInTheWarning();
    void longChangelogFitsTheScreen_data();
    void longChangelogFitsTheScreen();

private:
    // The window of a run, its updater asking the test's service; the check follows 3 s after
    // the window is made, as in every run.
    std::unique_ptr<WindowFixture> makeWindow(int timeLimit = 30000);

    TestCertificates m_certificates;
    std::unique_ptr<LocalServer> m_service;
    std::unique_ptr<InstallerRecorder> m_installer;
    int m_quits = 0;
};

void UpdateWindowTest::initTestCase()
{
    windowfixture::prepareEnvironment(0);
    const QString problem = m_certificates.make();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    m_certificates.trustTestAuthority();
    m_service = std::make_unique<LocalServer>(m_certificates.trusted);
}

void UpdateWindowTest::init()
{
    m_service->reset();
    m_installer = std::make_unique<InstallerRecorder>();
    m_quits = 0;
}

void UpdateWindowTest::cleanup()
{
    m_installer.reset();
}

std::unique_ptr<WindowFixture> UpdateWindowTest::makeWindow(int timeLimit)
{
    auto fixture = std::make_unique<WindowFixture>();
    fixture->updater.setServiceAddress(m_service->base());
    fixture->updater.setExecutable(m_installer->executable);
    fixture->updater.setQuitHandler([this] { ++m_quits; });
    fixture->updater.setTimeLimit(timeLimit);
    return fixture;
}

// Yes downloads what the service offered, and the check that brought the offer came about three
// seconds after the window was made, not before.
void UpdateWindowTest::acceptedOfferIsDownloaded()
{
    const QByteArray payload = QByteArray("new program ").repeated(5000);
    const QString offered = m_service->base() + kReleasePath + QStringLiteral("?build=7");
    m_service->respond(kLatestPath, offer(QStringLiteral("Fixes"), offered));
    m_service->respond(kReleasePath, LocalServer::answer(200, payload));
    m_service->respond(kDigestPath, LocalServer::digestAnswer(payload));

    MessageBoxAnswers answers({QMessageBox::Yes}, MessageBoxAnswers::Input::Keys);
    const auto fixture = makeWindow();
    const qint64 made = QDeadlineTimer::current().deadline();
    QVERIFY(fixture->showActive());
    QTRY_COMPARE_WITH_TIMEOUT(m_quits, 1, kHangGuardMs);

    QVERIFY(!m_service->requests.isEmpty());
    QVERIFY2(m_service->requests.first().startsWith(QStringLiteral("GET ") + kLatestPath + QLatin1Char('?')),
             qPrintable(m_service->requests.first()));
    // A coarse timer may fire up to 5 % early; on a busy machine it fires late.
    const qint64 checkedAfter = m_service->requestTimes.first() - made;
    QVERIFY2(checkedAfter >= 2800, qPrintable(QString::number(checkedAfter)));

    QCOMPARE(answers.shown.size(), 1);
    QCOMPARE(answers.shown.first().title, QStringLiteral("Update available"));
    QCOMPARE(m_service->requests.filter(kReleasePath), QStringList{QStringLiteral("GET ") + kReleasePath + QStringLiteral("?build=7")});
    const QStringList digestRequests = m_service->requests.filter(kDigestPath);
    QCOMPARE(digestRequests.size(), 1);
    const QUrl digestRequest(m_service->base() + digestRequests.first().section(QLatin1Char(' '), 1));
    QCOMPARE(QUrlQuery(digestRequest).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), offered);
    QCOMPARE(m_installer->starts.size(), 1);
    QCOMPARE(m_installer->starts.first().value(3), m_installer->executable);
}

// A download whose server stops sending ends in the warning after the time limit, and the
// progress dialog, which blocks the window and offers no cancel, closes.
void UpdateWindowTest::stalledDownloadEndsInTheWarning()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 100000\r\n\r\n";
    m_service->respond(kLatestPath, offer(QStringLiteral("Fixes"), m_service->base() + kReleasePath));
    // Pieces far enough apart for the network layer to report progress.
    m_service->stall(kReleasePath, head + QByteArray(3000, 'x'), 3);

    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok}, MessageBoxAnswers::Input::Keys);
    const auto fixture = makeWindow(2000);
    QVERIFY(fixture->showActive());
    QTRY_VERIFY_WITH_TIMEOUT(answers.done(), kHangGuardMs);

    QCOMPARE(answers.shown.size(), 2);
    QCOMPARE(answers.shown.last().title, QStringLiteral("Update failed"));
    QCOMPARE(answers.shown.last().text, QStringLiteral("The download stalled: nothing arrived in time"));
    // The dialog came with the first bytes and is gone with the failure.
    auto *dialog = fixture->window->findChild<QProgressDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kHangGuardMs);
    QCOMPARE(updateFolders(), QStringList());
    QCOMPARE(m_installer->starts.size(), 0);
    QCOMPARE(m_quits, 0);
}

void UpdateWindowTest::longChangelogFitsTheScreen_data()
{
    QTest::addColumn<QString>("changelog");

    QTest::newRow("110 KB of short lines") << QStringLiteral("- Fixed a crash at start.\n").repeated(4400);
    QTest::newRow("1 MB of words") << QStringLiteral("fixes ").repeated(170000);
    QTest::newRow("1 MB in one word") << QString(1000000, QLatin1Char('x'));
}

// However long the changelog the service sends, the question shows its start and fits the
// screen, frame included, so that its buttons can be reached.
void UpdateWindowTest::longChangelogFitsTheScreen()
{
    QFETCH(QString, changelog);
    m_service->respond(kLatestPath, offer(changelog, m_service->base() + kReleasePath));

    MessageBoxAnswers answers({QMessageBox::No}, MessageBoxAnswers::Input::Keys);
    const auto fixture = makeWindow();
    QVERIFY(fixture->showActive());
    QTRY_VERIFY_WITH_TIMEOUT(answers.done(), kHangGuardMs);

    QCOMPARE(answers.shown.size(), 1);
    const MessageBoxAnswers::Shown question = answers.shown.first();
    QVERIFY2(question.available.contains(question.frame),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                            .arg(question.frame.x()).arg(question.frame.y()).arg(question.frame.width())
                            .arg(question.frame.height()).arg(question.available.width()).arg(question.available.height())));
    QVERIFY(question.textFits);
    // The start of the changelog, shortened; long words may carry invisible break opportunities.
    const QString text = QString(question.text).remove(QChar(0x200B));
    const QString head = QStringLiteral("New version 2.0 is available.\n\n");
    const QString tail = QStringLiteral("\u2026\n\nUpdate now?");
    QVERIFY2(text.startsWith(head) && text.endsWith(tail), qPrintable(text.left(100)));
    const QString shown = text.mid(head.size()).chopped(tail.size());
    QVERIFY2(shown.size() >= 20 && shown.size() <= 3000, qPrintable(QString::number(shown.size())));
    QVERIFY(changelog.startsWith(shown));
    // No is no download.
    QTest::qWait(200);
    QCOMPARE(m_service->requests.filter(kReleasePath), QStringList());
}

QTEST_MAIN(UpdateWindowTest)
#include "test_update_window_wm.moc"
