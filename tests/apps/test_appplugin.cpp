// The "app" command over the index, with a recording URL handler in place of the desktop's.
#include "applauncher.h"
#include "appplugin.h"
#include "noinstalledapplications.h"
#include "urlrecorder.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Builds the action map the plugin is expected to attach to a row: type "launch", the given data,
// and plugin "app". Expected rows and execute inputs are then compared or passed as whole maps.
QVariantMap launchAction(const QString &data)
{
    return {{QStringLiteral("type"), QStringLiteral("launch")},
            {QStringLiteral("data"), data},
            {QStringLiteral("plugin"), QStringLiteral("app")}};
}

} // namespace

// Each test builds its own AppPlugin over the one AppLauncher made in initTestCase, except
// withoutLauncher. The second constructor argument is null in every test.
class TestAppPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void contract();
    void queryAddsALaunchActionToEverySearchRow_data();
    void queryAddsALaunchActionToEverySearchRow();
    void executeLaunchesTheData_data();
    void executeLaunchesTheData();
    void withoutLauncher();

private:
    std::unique_ptr<AppLauncher> m_launcher;
};

void TestAppPlugin::initTestCase()
{
    // Called before the AppLauncher is constructed, so it is in effect when the launcher builds
    // its index.
    hideInstalledApplications();
    m_launcher = std::make_unique<AppLauncher>();
}

void TestAppPlugin::contract()
{
    AppPlugin plugin(m_launcher.get(), nullptr);
    QCOMPARE(plugin.command(), QStringLiteral("app"));
    QCOMPARE(plugin.aliases(), QStringList());
    QCOMPARE(plugin.description(), QStringLiteral("Search and launch applications"));
    QVERIFY(!plugin.hasView());
    QVERIFY(!plugin.view());
    QVERIFY(plugin.inherits("IPlugin"));
}

void TestAppPlugin::queryAddsALaunchActionToEverySearchRow_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("search");
    // Each row pairs the raw argument with the term expected to reach the index. "  CALC " must
    // give the same rows as "calc", so the plugin trims and lower-cases before searching. An empty
    // argument searches with an empty term.
    QTest::newRow("bare command word lists everything") << QString() << QString();
    QTest::newRow("blanks and capitals") << QStringLiteral("  CALC ") << QStringLiteral("calc");
    QTest::newRow("no match") << QStringLiteral("zzz") << QStringLiteral("zzz");
}

void TestAppPlugin::queryAddsALaunchActionToEverySearchRow()
{
    QFETCH(QString, args);
    QFETCH(QString, search);
    AppPlugin plugin(m_launcher.get(), nullptr);
    const QVariantList rows = plugin.query(args);
    // The expected rows come from the index itself, so the test holds whatever the index holds.
    // When nothing matches, the loop runs zero times and only the sizes are checked.
    const QVariantList expected = m_launcher->search(search);
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantMap row = expected.at(i).toMap();
        // An expected row is the index row plus an "action" key whose data is that row's "path".
        // Rows must also come back in the index's order.
        row.insert(QStringLiteral("action"), launchAction(row.value(QStringLiteral("path")).toString()));
        QCOMPARE(rows.at(i).toMap(), row);
    }
    // The index's own rows are not changed by the plugin's additions.
    QVERIFY(!m_launcher->search(search).value(0).toMap().contains(QStringLiteral("action")));
}

void TestAppPlugin::executeLaunchesTheData_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("opened");
    // Only "data" is read: a row of another type still opens its data. Missing or empty data gives
    // false with nothing opened. A bare word that is no address fails without reaching the URL
    // handler.
    QTest::newRow("launch") << launchAction(QStringLiteral("https://www.bing.com")) << true
                            << QStringList{QStringLiteral("https://www.bing.com")};
    QTest::newRow("type is not consulted")
        << QVariantMap{{QStringLiteral("type"), QStringLiteral("openUrl")}, {QStringLiteral("data"), QStringLiteral("https://example.com")}}
        << true << QStringList{QStringLiteral("https://example.com")};
    QTest::newRow("no data") << QVariantMap{{QStringLiteral("type"), QStringLiteral("launch")}} << false << QStringList();
    QTest::newRow("empty data") << launchAction(QString()) << false << QStringList();
    QTest::newRow("failed launch") << launchAction(QStringLiteral("kavrik-no-such-program")) << false << QStringList();
}

void TestAppPlugin::executeLaunchesTheData()
{
    QFETCH(QVariantMap, action);
    QFETCH(bool, result);
    QFETCH(QStringList, opened);
    // The recorder exists before execute runs, so any URL opened during the call lands in
    // urls.urls.
    UrlRecorder urls;
    AppPlugin plugin(m_launcher.get(), nullptr);
    QCOMPARE(plugin.execute(action), result);
    QCOMPARE(urls.urls, opened);
}

void TestAppPlugin::withoutLauncher()
{
    UrlRecorder urls;
    // With a null launcher, query gives an empty list and execute gives false, opening nothing.
    AppPlugin plugin(nullptr, nullptr);
    QCOMPARE(plugin.query(QString()), QVariantList());
    QVERIFY(!plugin.execute(launchAction(QStringLiteral("https://www.bing.com"))));
    QCOMPARE(urls.urls, QStringList());
}

QTEST_MAIN(TestAppPlugin)
#include "test_appplugin.moc"
