#include "settings.h"

#include "autostart.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QKeySequence>
#include <QStandardPaths>

namespace {

const QString kStoreName = QStringLiteral("Kavrik"); // organisation and application alike

const QString kGlobalHotkey = QStringLiteral("globalHotkey");
const QString kSearchEngine = QStringLiteral("searchEngine");
const QString kPluginAutoEnter = QStringLiteral("pluginAutoEnter");
const QString kAutoStart = QStringLiteral("autoStart");
const QString kTheme = QStringLiteral("theme");
const QString kShowFloatIcon = QStringLiteral("showFloatIcon");
const QString kAutoHideOnFocusLoss = QStringLiteral("autoHideOnFocusLoss");
const QString kAppLaunchRequiresDoubleClick = QStringLiteral("appLaunchRequiresDoubleClick");
const QString kShowAllAppsWhenSearchEmpty = QStringLiteral("showAllAppsWhenSearchEmpty");
const QString kFloatIconX = QStringLiteral("floatIconX");
const QString kFloatIconY = QStringLiteral("floatIconY");
const QString kHotkeyModifiers = QStringLiteral("hotkeyModifiers");
const QString kHotkeyKey = QStringLiteral("hotkeyKey");

const QString kDefaultSearchEngine = QStringLiteral("Bing");
const QString kDefaultTheme = QStringLiteral("system");

QString pluginEnabledKey(const QString &name) { return QStringLiteral("plugins/") + name; }
QString pluginHotkeyKey(const QString &name) { return QStringLiteral("pluginHotkeys/") + name; }

// The legacy keys stored the key as a Windows virtual-key code; F1..F12 (112..123) differ
// from Qt's codes, while letters, digits and Space share theirs.
int qtKeyFromLegacy(int key)
{
    constexpr int firstFunctionKey = 112;
    constexpr int lastFunctionKey = 123;
    if (key >= firstFunctionKey && key <= lastFunctionKey)
        return key + 0x00FFFFC0;
    return key;
}

// The store reads its files as it opens and whenever they change: a FIFO in their place would
// block the program for good, and a folder or an unreadable file would make every save fail
// unseen. So only a regular, readable file (or none) is left there; anything else is moved
// aside with a warning and the defaults are used. These are the two files of the user's that
// the store reads: the program's own and the organisation-wide one.
QSettings openStore()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    for (const QString &path : {folder + kStoreName + QLatin1Char('/') + kStoreName + QStringLiteral(".conf"),
                                folder + kStoreName + QStringLiteral(".conf")}) {
        const QFileInfo file(path);
        if (file.exists() && !(file.isFile() && file.isReadable())) {
            qWarning() << "Cannot read settings:" << path << "- the defaults are used";
            SafeFile::keepAside(path);
        }
    }
    return QSettings(kStoreName, kStoreName);
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent), m_store(openStore())
{
    m_autoStart = m_store.value(kAutoStart, false).toBool();
    applyAutoStart(m_autoStart);
}

QString Settings::globalHotkey() const
{
    if (m_store.contains(kGlobalHotkey))
        return m_store.value(kGlobalHotkey).toString();

    const int modifiers = m_store.value(kHotkeyModifiers, 0x0C000000).toInt();
    const int key = qtKeyFromLegacy(m_store.value(kHotkeyKey, 32).toInt());
    return QKeySequence(QKeyCombination::fromCombined(modifiers | key))
        .toString(QKeySequence::PortableText);
}

void Settings::setGlobalHotkey(const QString &sequence)
{
    if (setText(kGlobalHotkey, globalHotkey(), sequence))
        Q_EMIT globalHotkeyChanged();
}

QString Settings::searchEngine() const
{
    return m_store.value(kSearchEngine, kDefaultSearchEngine).toString();
}

void Settings::setSearchEngine(const QString &engine)
{
    if (setText(kSearchEngine, searchEngine(), engine))
        Q_EMIT searchEngineChanged();
}

bool Settings::autoStart() const
{
    return m_autoStart;
}

void Settings::setAutoStart(bool enabled)
{
    if (enabled == m_autoStart)
        return;
    m_autoStart = enabled;
    m_store.setValue(kAutoStart, enabled);
    applyAutoStart(enabled);
    Q_EMIT autoStartChanged();
}

QString Settings::theme() const
{
    return m_store.value(kTheme, kDefaultTheme).toString();
}

void Settings::setTheme(const QString &theme)
{
    if (setText(kTheme, this->theme(), theme))
        Q_EMIT themeChanged();
}

bool Settings::showFloatIcon() const
{
    return m_store.value(kShowFloatIcon, true).toBool();
}

void Settings::setShowFloatIcon(bool show)
{
    if (setBool(kShowFloatIcon, true, show))
        Q_EMIT showFloatIconChanged();
}

bool Settings::autoHideOnFocusLoss() const
{
    return m_store.value(kAutoHideOnFocusLoss, false).toBool();
}

void Settings::setAutoHideOnFocusLoss(bool enabled)
{
    if (setBool(kAutoHideOnFocusLoss, false, enabled))
        Q_EMIT autoHideOnFocusLossChanged();
}

bool Settings::appLaunchRequiresDoubleClick() const
{
    return m_store.value(kAppLaunchRequiresDoubleClick, true).toBool();
}

void Settings::setAppLaunchRequiresDoubleClick(bool required)
{
    if (setBool(kAppLaunchRequiresDoubleClick, true, required))
        Q_EMIT appLaunchRequiresDoubleClickChanged();
}

bool Settings::showAllAppsWhenSearchEmpty() const
{
    return m_store.value(kShowAllAppsWhenSearchEmpty, true).toBool();
}

void Settings::setShowAllAppsWhenSearchEmpty(bool show)
{
    if (setBool(kShowAllAppsWhenSearchEmpty, true, show))
        Q_EMIT showAllAppsWhenSearchEmptyChanged();
}

bool Settings::isPluginEnabled(const QString &name) const
{
    return m_store.value(pluginEnabledKey(name), true).toBool();
}

void Settings::setPluginEnabled(const QString &name, bool enabled)
{
    if (setBool(pluginEnabledKey(name), true, enabled))
        Q_EMIT pluginEnabledChanged(name);
}

bool Settings::pluginAutoEnter() const
{
    return m_store.value(kPluginAutoEnter, false).toBool();
}

void Settings::setPluginAutoEnter(bool enabled)
{
    if (setBool(kPluginAutoEnter, false, enabled))
        Q_EMIT pluginAutoEnterChanged();
}

QPoint Settings::floatIconPos() const
{
    return QPoint(m_store.value(kFloatIconX, -1).toInt(), m_store.value(kFloatIconY, -1).toInt());
}

void Settings::setFloatIconPos(const QPoint &pos)
{
    m_store.setValue(kFloatIconX, pos.x());
    m_store.setValue(kFloatIconY, pos.y());
}

QString Settings::pluginHotkey(const QString &name) const
{
    return m_store.value(pluginHotkeyKey(name)).toString();
}

void Settings::setPluginHotkey(const QString &name, const QString &sequence)
{
    if (setText(pluginHotkeyKey(name), pluginHotkey(name), sequence))
        Q_EMIT pluginHotkeyChanged(name);
}

void Settings::applyAutoStart(bool enabled)
{
    // A failure leaves the option as set; the layer has already said why in the log.
    if (enabled)
        Autostart::enable(QCoreApplication::applicationFilePath());
    else
        Autostart::disable();
}

bool Settings::setBool(const QString &key, bool defaultValue, bool value)
{
    if (m_store.value(key, defaultValue).toBool() == value)
        return false;
    m_store.setValue(key, value);
    return true;
}

bool Settings::setText(const QString &key, const QString &current, const QString &value)
{
    if (current == value)
        return false;
    m_store.setValue(key, value);
    return true;
}
