/*
 * Checks SystemColorScheme in three ways: mapping a portal "color-scheme" value to a scheme,
 * guessing from the application palette when no portal answers, and following a portal over D-Bus.
 * initTestCase starts a private dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it for the rest
 * of the run. portalIsFollowed serves FakePortalSettings on a second, named connection to that bus
 * and sends SettingChanged signals through emitSettingChanged. Without dbus-daemon, m_busAddress
 * stays empty and only portalIsFollowed is skipped. cleanupTestCase ends the daemon only if it was
 * started.
 */
#include "hangguard.h"
#include "systemcolorscheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Scheme = SystemColorScheme::Scheme;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The settings interface of a desktop portal, answering "color-scheme" as real portals do:
// a variant inside a variant.
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The value Read answers; 1 maps to Dark, as the portalValue rows show.
    uint m_colorScheme = 1;

public Q_SLOTS:
    // For "color-scheme" in the appearance group, the value is wrapped twice. Any other group or
    // key gets an empty string, which maps to Unknown.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
        return QDBusVariant(QString());
    }
};

// Sets only Window and WindowText; every other role keeps the default palette's color.
QPalette paletteWith(const QColor &window, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

} // namespace

class TestSystemColorScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void portalValue_data();
    void portalValue();
    void paletteGuessWithoutPortal();
    void portalIsFollowed();

private:
    void emitSettingChanged(const QString &group, const QString &key, uint value);

    // Holds both the bus configuration and the unix socket that the daemon listens on.
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QString m_busAddress;
};

// A private session bus, so the tests never reach the desktop they run in. It has no service
// files, so nothing is started on demand: the portal is there only while a test provides it.
void TestSystemColorScheme::initTestCase()
{
    // Without a daemon the test case does not fail; m_busAddress stays empty and portalIsFollowed
    // skips.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    const QString config = m_busDir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A session bus on a unix socket inside m_busDir, with EXTERNAL authentication and a default
    // policy that lets any client own names and send to any destination.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>")
                   .arg(m_busDir.path())
                   .toUtf8());
    file.close();

    // --nofork keeps the daemon as this QProcess, so cleanupTestCase can end it. --print-address
    // writes the line read just below.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address")});
    QVERIFY(m_bus.waitForStarted(kHangGuardMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), kHangGuardMs);
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    // Later session-bus connections made in this process go to the private bus, never to the
    // desktop's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
}

void TestSystemColorScheme::cleanupTestCase()
{
    if (m_bus.state() == QProcess::NotRunning)
        return;
    m_bus.terminate();
    if (!m_bus.waitForFinished(kHangGuardMs))
        m_bus.kill();
}

void TestSystemColorScheme::portalValue_data()
{
    // The value column covers unsigned, signed, once-nested and twice-nested numbers, plus text
    // and an invalid variant. "1" as text and 0 or 3 all give Unknown.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Scheme>("scheme");

    QTest::newRow("1 is dark") << QVariant(1u) << Scheme::Dark;
    QTest::newRow("2 is light") << QVariant(2u) << Scheme::Light;
    QTest::newRow("0 is no preference") << QVariant(0u) << Scheme::Unknown;
    QTest::newRow("3 is unknown") << QVariant(3u) << Scheme::Unknown;
    QTest::newRow("signed 1") << QVariant(1) << Scheme::Dark;
    QTest::newRow("nested once") << QVariant::fromValue(QDBusVariant(2u)) << Scheme::Light;
    QTest::newRow("nested twice") << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))
                                  << Scheme::Dark;
    QTest::newRow("text") << QVariant(QStringLiteral("1")) << Scheme::Unknown;
    QTest::newRow("nothing") << QVariant() << Scheme::Unknown;
}

void TestSystemColorScheme::portalValue()
{
    QFETCH(QVariant, value);
    QFETCH(Scheme, scheme);
    QCOMPARE(SystemColorScheme::schemeFromPortalValue(value), scheme);
}

void TestSystemColorScheme::paletteGuessWithoutPortal()
{
    // Restored at the end, and the test also expects it to be a light palette.
    const QPalette original = QGuiApplication::palette();
    QGuiApplication::setPalette(paletteWith(Qt::white, Qt::black));

    SystemColorScheme scheme;
    scheme.followDesktop();
    // There is no portal service, so followDesktop falls back to the palette: white window with
    // black text gives Light.
    QCOMPARE(scheme.colorScheme(), Scheme::Light);
    // The spy is made after the first reading, so only later changes are counted.
    QSignalSpy changed(&scheme, &SystemColorScheme::colorSchemeChanged);

    QGuiApplication::setPalette(paletteWith(QColor(0x20, 0x20, 0x20), QColor(0xee, 0xee, 0xee)));
    QCOMPARE(scheme.colorScheme(), Scheme::Dark);
    // The change is reported through the signal asynchronously, hence the polling compare.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kHangGuardMs);
    QCOMPARE(changed.at(0).at(0).value<Scheme>(), Scheme::Dark);

    // A palette change that keeps the scheme is no scheme change.
    QGuiApplication::setPalette(paletteWith(Qt::black, Qt::white));
    QGuiApplication::setPalette(original);
    // The black-on-white step is still Dark and must add no signal. Only restoring the original
    // palette brings the second signal, with Light.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, kHangGuardMs);
    QCOMPARE(changed.at(1).at(0).value<Scheme>(), Scheme::Light);
}

void TestSystemColorScheme::portalIsFollowed()
{
    if (m_busAddress.isEmpty())
        QSKIP("dbus-daemon is not installed");

    // A separate named connection, so the portal's service name belongs to another bus client than
    // the one SystemColorScheme uses.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("fakePortal"));
    QVERIFY(portalBus.isConnected());
    FakePortalSettings portal;
    QVERIFY(portalBus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(kPortalService));

    // The application palette is light, so only the portal can make the scheme dark.
    QGuiApplication::setPalette(paletteWith(Qt::white, Qt::black));
    SystemColorScheme scheme;
    // The spy is made before followDesktop, so the switch from the light palette to the portal's
    // Dark counts as signal 1.
    QSignalSpy changed(&scheme, &SystemColorScheme::colorSchemeChanged);
    scheme.followDesktop();
    QTRY_COMPARE_WITH_TIMEOUT(scheme.colorScheme(), Scheme::Dark, kHangGuardMs);
    QCOMPARE(changed.count(), 1);

    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, kHangGuardMs);
    QCOMPARE(changed.at(1).at(0).value<Scheme>(), Scheme::Light);

    // Another key of the same group, and the same key of another group, are not the scheme.
    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    emitSettingChanged(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), 1);
    // The signals arrive in order; this one must move the scheme from Light back to Dark, which
    // makes the third signal.
    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, kHangGuardMs);
    QCOMPARE(scheme.colorScheme(), Scheme::Dark);

    // "No preference" hands the decision back to the palette.
    emitSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, kHangGuardMs);
    QCOMPARE(scheme.colorScheme(), Scheme::Light);

    // The service and connection are released so the fake portal does not outlive the test.
    portalBus.unregisterService(kPortalService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
}

void TestSystemColorScheme::emitSettingChanged(const QString &group, const QString &key, uint value)
{
    // Sent from the fake portal's connection with the portal's object path and interface, which is
    // where SystemColorScheme listens.
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"));
    // The value is wrapped once in QDBusVariant so it travels as a D-Bus variant, as a portal
    // sends it.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    // A failing QVERIFY here returns only from this helper; the caller's QTRY then times out.
    QVERIFY(QDBusConnection(QStringLiteral("fakePortal")).send(signal));
}

QTEST_MAIN(TestSystemColorScheme)
#include "test_systemcolorscheme.moc"
