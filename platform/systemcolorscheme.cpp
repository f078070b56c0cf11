#include "systemcolorscheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// A portal that is missing or slow must not hold up the start; the palette guess serves
// until its answer comes.
constexpr int kPortalTimeoutMs = 3000;

// Whether a session bus can be reached without starting one. With no address set, libdbus
// falls back to the per-user bus socket and then to launching a new bus for the X display;
// a desktop session always has one of the first two, so without them there is no portal to
// ask, and no bus should be started on our account.
bool sessionBusExpected()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

} // namespace

QPointer<SystemColorScheme> SystemColorScheme::s_installed;
QPointer<SystemColorScheme> SystemColorScheme::s_desktop;

SystemColorScheme *SystemColorScheme::instance()
{
    if (s_installed)
        return s_installed;
    if (!s_desktop) {
        s_desktop = new SystemColorScheme(QCoreApplication::instance());
        s_desktop->followDesktop();
    }
    return s_desktop;
}

void SystemColorScheme::setInstance(SystemColorScheme *source)
{
    s_installed = source;
}

SystemColorScheme::SystemColorScheme(QObject *parent)
    : QObject(parent)
{
}

SystemColorScheme::~SystemColorScheme() = default;

SystemColorScheme::Scheme SystemColorScheme::colorScheme() const
{
    if (m_portalScheme != Scheme::Unknown)
        return m_portalScheme;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Scheme::Unknown;
    return schemeFromPalette(QGuiApplication::palette());
}

void SystemColorScheme::followDesktop()
{
    if (m_following)
        return;
    m_following = true;
    m_reported = colorScheme();

    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);

    if (!sessionBusExpected() || !QDBusConnection::sessionBus().isConnected()) {
        qDebug() << "No session bus; the colour scheme is guessed from the palette";
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &SystemColorScheme::portalReadFinished);
}

SystemColorScheme::Scheme SystemColorScheme::schemeFromPortalValue(const QVariant &value)
{
    QVariant inner = value;
    while (inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    // The portal sends an unsigned 32-bit number; a signed one is read the same.
    if (inner.userType() != QMetaType::UInt && inner.userType() != QMetaType::Int)
        return Scheme::Unknown;
    switch (inner.toUInt()) {
    case 1:
        return Scheme::Dark;
    case 2:
        return Scheme::Light;
    default:
        return Scheme::Unknown;
    }
}

SystemColorScheme::Scheme SystemColorScheme::schemeFromPalette(const QPalette &palette)
{
    const int window = palette.color(QPalette::Window).lightness();
    const int text = palette.color(QPalette::WindowText).lightness();
    return window < text ? Scheme::Dark : Scheme::Light;
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        reportIfChanged();
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kAppearanceGroup && key == kColorSchemeKey)
        setPortalScheme(schemeFromPortalValue(value.variant()));
}

void SystemColorScheme::portalReadFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        qDebug() << "Desktop portal gives no colour scheme:" << reply.error().message();
        return;
    }
    setPortalScheme(schemeFromPortalValue(reply.value().variant()));
}

void SystemColorScheme::setPortalScheme(Scheme scheme)
{
    m_portalScheme = scheme;
    reportIfChanged();
}

void SystemColorScheme::reportIfChanged()
{
    const Scheme scheme = colorScheme();
    if (scheme == m_reported)
        return;
    m_reported = scheme;
    Q_EMIT colorSchemeChanged(scheme);
}
