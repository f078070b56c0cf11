// The task list in the real program on a private X server with a tray host, used as a user
// would: a task added on the page outlives a quit and is on the page after the next start.
#include "hangguard.h"
#include "programwindows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTest>

namespace {

bool keys(const QStringList &names)
{
    return QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                                    QStringLiteral("80")} + names) == 0;
}

bool type(const QString &text)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("40"), text}) == 0;
}

QJsonArray storedTasks()
{
    QFile file(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Kavrik/todo.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

} // namespace

class TestTodoX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void taskOutlivesARestart();

private:
    bool start();
    // Types the command word and opens its page with Enter, as a user does.
    bool openTaskPage();
    bool quitFromTheTray();

    QProcess m_trayer;
    QProcess m_kavrik;
    QRect m_panel;
};

void TestTodoX11::initTestCase()
{
    startTrayHost(m_trayer);
    QVERIFY(m_trayer.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(!trayPanel().isNull(), kHangGuardMs);
    m_panel = trayPanel();
}

void TestTodoX11::cleanupTestCase()
{
    m_kavrik.terminate();
    m_kavrik.waitForFinished(kHangGuardMs);
    m_trayer.terminate();
    m_trayer.waitForFinished(kHangGuardMs);
}

bool TestTodoX11::start()
{
    m_kavrik.setStandardOutputFile(QProcess::nullDevice());
    m_kavrik.setStandardErrorFile(QProcess::nullDevice());
    m_kavrik.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
    return m_kavrik.waitForStarted(kHangGuardMs) && QTest::qWaitFor(launcherShown, kHangGuardMs);
}

bool TestTodoX11::openTaskPage()
{
    // The launcher searches once typing pauses; a user sees the row before pressing Enter.
    if (!type(QStringLiteral("todo")))
        return false;
    QTest::qWait(400);
    const bool opened = keys({QStringLiteral("Return")});
    QTest::qWait(300);
    return opened;
}

bool TestTodoX11::quitFromTheTray()
{
    constexpr int kQuit = 4; // the tray menu's last item
    return chooseFromTrayMenu(m_kavrik.processId(), m_panel, kQuit) && m_kavrik.waitForFinished(kHangGuardMs)
           && m_kavrik.exitStatus() == QProcess::NormalExit && m_kavrik.exitCode() == 0;
}

void TestTodoX11::taskOutlivesARestart()
{
    QVERIFY(start());
    QVERIFY(openTaskPage());
    QVERIFY(type(QStringLiteral("Buy milk")) && keys({QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(storedTasks().size(), 1, kHangGuardMs);
    const QJsonObject added = storedTasks().first().toObject();
    QCOMPARE(added.value(QLatin1String("title")).toString(), QStringLiteral("Buy milk"));
    QVERIFY(!added.value(QLatin1String("completed")).toBool());
    QVERIFY(quitFromTheTray());

    // After the next start the task is on the page: the keyboard reaches it in the tree (from
    // the input line past the filter) and ticks it.
    QVERIFY(start());
    QVERIFY(openTaskPage());
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    QTRY_VERIFY_WITH_TIMEOUT(storedTasks().first().toObject().value(QLatin1String("completed")).toBool(), kHangGuardMs);
    QCOMPARE(storedTasks().size(), 1);
    QCOMPARE(storedTasks().first().toObject().value(QLatin1String("id")), added.value(QLatin1String("id")));
    QVERIFY(quitFromTheTray());
}

QTEST_GUILESS_MAIN(TestTodoX11)
#include "test_todo_x11.moc"
