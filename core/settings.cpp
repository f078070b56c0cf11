#include "settings.h"

#include "autostart.h"
#include "safefile.h"
#include "settingstext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QKeySequence>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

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

// While another process holds the settings lock, a save is tried again this often.
constexpr int kLockRetryMs = 1000;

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

// The files of the user's that the store reads: the program's own and the organisation-wide one.
QStringList storeFiles()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/');
    return {folder + kStoreName + QLatin1Char('/') + kStoreName + QStringLiteral(".conf"),
            folder + kStoreName + QStringLiteral(".conf")};
}

QString lockOf(const QString &file)
{
    return file + QStringLiteral(".lock");
}

// Settings files hold a few kilobytes; one far larger is no settings file of the program's.
// A save has QSettings read the text to save and the saved file (and first the file's text,
// where another program wrote it): at this size some 50 ms for the shape QSettings reads
// slowest, thousands of sections.
constexpr qint64 kLargestFile = 128 * 1024;
const char kLargestFileText[] = "128 KiB";

// The one bound for a settings file of the store's: for the files it reads, at the start and
// at every save, and for the text a save writes, so that no save writes a file that the next
// start, or the next save, would not read.
bool withinBound(qint64 size)
{
    return size <= kLargestFile;
}

// The store's lock is taken and let go within each write, so a lock file naming this process
// on this machine when no write is under way was left by an earlier run that had the same id,
// killed in the middle of a write: the lock would take it for this process's own, held for
// good. A lock of the same id on another machine that shares the home folder is that
// machine's.
void removeLeftoverLock(const QString &lock)
{
    qint64 process = 0;
    QString host;
    QString program;
    if (!QFileInfo(lock).isFile() || !QLockFile(lock).getLockInfo(&process, &host, &program)
        || process != QCoreApplication::applicationPid() || host != QSysInfo::machineHostName()
        || program != QFileInfo(QCoreApplication::applicationFilePath()).fileName()) // as QLockFile names it
        return;
    qWarning() << "Removing a settings lock left by an earlier run:" << lock;
    QFile::remove(lock);
}

bool moveAsideTooLarge(const QString &path)
{
    qWarning().noquote() << "Cannot use the settings file" << path << "- it is larger than" << kLargestFileText;
    return !SafeFile::moveAside(path).isEmpty();
}

// The store reads its files as it opens and after every write, and a write reads the program's
// own and takes a lock file beside it: a FIFO in one of those places would block the program
// for good (a folder in the lock's place would hold the lock for good), a folder or an
// unreadable file would make every save fail, and a file far larger than any settings file
// would hold the window while it is read. So nothing but a readable regular file of a
// settings file's size (or none) is left there: anything else is moved aside with a warning.
// False when something stays there that the store must not touch.
bool clearPlace(const QString &path)
{
    const QFileInfo file(path);
    const bool readable = file.isFile() && file.isReadable();
    if (!file.exists() || (readable && withinBound(file.size())))
        return true;
    if (readable)
        return moveAsideTooLarge(path);
    qWarning() << "Cannot use the settings file" << path << "- it is no readable regular file";
    return !SafeFile::keepAside(path).isEmpty();
}

bool clearStorePlaces()
{
    const QStringList files = storeFiles();
    bool clear = true;
    for (const QString &path : {files.at(0), files.at(1), lockOf(files.at(0))})
        clear = clearPlace(path) && clear;
    removeLeftoverLock(lockOf(files.at(0)));
    return clear;
}

// A file written whole loses what a person wrote in it besides the values (comments, layout):
// a copy of it is kept beside it first, and without one it is not written.
bool mayWriteWhole(const QString &file, const SettingsText::Saving &saving, QString &cause)
{
    if (saving.kept == SettingsText::Kept::Lines || !QFileInfo::exists(file))
        return true;
    const QString copy = SafeFile::keepAside(file);
    if (copy.isEmpty()) {
        cause = QStringLiteral("%1 would be written whole, and no copy of it can be kept").arg(file);
        return false;
    }
    QString without = QStringLiteral("its comments and layout");
    if (!saving.dropped.isEmpty()) {
        QStringList keys;
        for (const QString &key : saving.dropped)
            keys.append(QLatin1Char('"') + key + QLatin1Char('"'));
        without += QStringLiteral(" and the keys %1, whose values QSettings cannot read and whose text cannot be kept")
                       .arg(keys.join(QStringLiteral(", ")));
    }
    qWarning().noquote() << QStringLiteral("The settings file %1 holds text that cannot be kept line by line: it is"
                                          " written whole, without %2; what it held is kept as %3")
                                .arg(file, without, copy);
    return true;
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kLockRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { save(); });
    if (clearStorePlaces())
        m_store.emplace(kStoreName, kStoreName);
    else
        qWarning() << "Settings cannot be read or saved in this run: the defaults are used";
    m_autoStart = stored(kAutoStart, false).toBool();
    applyAutoStart(m_autoStart);
}

Settings::~Settings()
{
    const QSignalBlocker quiet(this);
    save(true);
}

QString Settings::globalHotkey() const
{
    if (contains(kGlobalHotkey))
        return stored(kGlobalHotkey).toString();

    const int modifiers = stored(kHotkeyModifiers, 0x0C000000).toInt();
    const int key = qtKeyFromLegacy(stored(kHotkeyKey, 32).toInt());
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
    return stored(kSearchEngine, kDefaultSearchEngine).toString();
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
    store({{kAutoStart, enabled}});
    applyAutoStart(enabled);
    Q_EMIT autoStartChanged();
}

QString Settings::theme() const
{
    return stored(kTheme, kDefaultTheme).toString();
}

void Settings::setTheme(const QString &theme)
{
    if (setText(kTheme, this->theme(), theme))
        Q_EMIT themeChanged();
}

bool Settings::showFloatIcon() const
{
    return stored(kShowFloatIcon, true).toBool();
}

void Settings::setShowFloatIcon(bool show)
{
    if (setBool(kShowFloatIcon, true, show))
        Q_EMIT showFloatIconChanged();
}

bool Settings::autoHideOnFocusLoss() const
{
    return stored(kAutoHideOnFocusLoss, false).toBool();
}

void Settings::setAutoHideOnFocusLoss(bool enabled)
{
    if (setBool(kAutoHideOnFocusLoss, false, enabled))
        Q_EMIT autoHideOnFocusLossChanged();
}

bool Settings::appLaunchRequiresDoubleClick() const
{
    return stored(kAppLaunchRequiresDoubleClick, true).toBool();
}

void Settings::setAppLaunchRequiresDoubleClick(bool required)
{
    if (setBool(kAppLaunchRequiresDoubleClick, true, required))
        Q_EMIT appLaunchRequiresDoubleClickChanged();
}

bool Settings::showAllAppsWhenSearchEmpty() const
{
    return stored(kShowAllAppsWhenSearchEmpty, true).toBool();
}

void Settings::setShowAllAppsWhenSearchEmpty(bool show)
{
    if (setBool(kShowAllAppsWhenSearchEmpty, true, show))
        Q_EMIT showAllAppsWhenSearchEmptyChanged();
}

bool Settings::isPluginEnabled(const QString &name) const
{
    return stored(pluginEnabledKey(name), true).toBool();
}

void Settings::setPluginEnabled(const QString &name, bool enabled)
{
    if (setBool(pluginEnabledKey(name), true, enabled))
        Q_EMIT pluginEnabledChanged(name);
}

bool Settings::pluginAutoEnter() const
{
    return stored(kPluginAutoEnter, false).toBool();
}

void Settings::setPluginAutoEnter(bool enabled)
{
    if (setBool(kPluginAutoEnter, false, enabled))
        Q_EMIT pluginAutoEnterChanged();
}

QPoint Settings::floatIconPos() const
{
    return QPoint(stored(kFloatIconX, -1).toInt(), stored(kFloatIconY, -1).toInt());
}

void Settings::setFloatIconPos(const QPoint &pos)
{
    store({{kFloatIconX, pos.x()}, {kFloatIconY, pos.y()}});
}

QString Settings::pluginHotkey(const QString &name) const
{
    return stored(pluginHotkeyKey(name)).toString();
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

QString Settings::unsavedCause() const
{
    return m_unsavedCause;
}

QVariant Settings::stored(const QString &key, const QVariant &defaultValue) const
{
    if (m_values.contains(key))
        return m_values.value(key);
    return m_store ? m_store->value(key, defaultValue) : defaultValue;
}

bool Settings::contains(const QString &key) const
{
    return m_values.contains(key) || (m_store && m_store->contains(key));
}

void Settings::store(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        m_values.insert(it.key(), it.value());
        if (!m_unsaved.contains(it.key()))
            m_unsaved.append(it.key());
    }
    save();
}

void Settings::save(bool lastChance)
{
    m_retry.stop();
    if (m_unsaved.isEmpty())
        return;
    QString cause;
    const Saving saving = writeUnsaved(cause);
    if (saving == Saving::Done) {
        m_unsaved.clear();
        m_waitingForLock = false;
        setUnsavedCause(QString());
        return;
    }
    if (saving == Saving::LockHeld && !lastChance) {
        if (!m_waitingForLock)
            qWarning().noquote() << "Settings are saved once the lock" << lockOf(storeFiles().at(0))
                                 << "is free: another process holds it";
        m_waitingForLock = true;
        m_retry.start();
    } else {
        for (const QString &key : std::as_const(m_unsaved))
            qWarning().noquote() << "Setting not saved:" << key << '-' << cause;
    }
    setUnsavedCause(cause);
}

// Never waits for the lock: QSettings would wait for it without end, and a lock left by a
// program on another machine that shares this home folder only counts as stale after half a
// minute.
Settings::Saving Settings::writeUnsaved(QString &cause)
{
    if (!m_store) {
        cause = QStringLiteral("the settings files cannot be used in this run");
        return Saving::Failed;
    }
    if (!clearStorePlaces()) {
        cause = QStringLiteral("what stands in the place of a settings file cannot be moved aside");
        return Saving::Failed;
    }
    const QString file = storeFiles().at(0);
    {
        // A lock that cannot be made at all (in a read-only folder) keeps no other writer out
        // either: the save says what fails.
        QLockFile lock(lockOf(file));
        if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
            cause = QStringLiteral("the lock %1 is held by another process").arg(lockOf(file));
            return Saving::LockHeld;
        }
        QByteArray text;
        if (QFileInfo::exists(file) && !SafeFile::readRegular(file, text, kLargestFile + 1)) {
            cause = QStringLiteral("%1 cannot be read").arg(file);
            return Saving::Failed;
        }
        if (!withinBound(text.size())) { // it grew since it was looked at
            if (!moveAsideTooLarge(file)) {
                cause = QStringLiteral("%1 is larger than %2 and cannot be moved aside").arg(file, kLargestFileText);
                return Saving::Failed;
            }
            text.clear();
        }
        QVariantMap values;
        for (const QString &key : std::as_const(m_unsaved))
            values.insert(key, m_values.value(key));
        const std::optional<SettingsText::Saving> saving = m_text.withValues(text, values, cause);
        if (!saving)
            return Saving::Failed;
        if (!withinBound(saving->text.size())) {
            cause = QStringLiteral("the settings file %1 would be larger than %2").arg(file, kLargestFileText);
            return Saving::Failed;
        }
        if (!mayWriteWhole(file, *saving, cause)
            || !SafeFile::write(file, saving->text, SafeFile::Durability::Synced, &cause))
            return Saving::Failed;
    }
    m_store->sync(); // reads the new file; with nothing of its own to write it takes no lock
    return Saving::Done;
}

void Settings::setUnsavedCause(const QString &cause)
{
    if (cause == m_unsavedCause)
        return;
    m_unsavedCause = cause;
    Q_EMIT unsavedCauseChanged();
}

bool Settings::setBool(const QString &key, bool defaultValue, bool value)
{
    return storeChange(stored(key, defaultValue).toBool() != value, key, value);
}

bool Settings::setText(const QString &key, const QString &current, const QString &value)
{
    return storeChange(current != value, key, value);
}

bool Settings::storeChange(bool changed, const QString &key, const QVariant &value)
{
    if (changed)
        store({{key, value}});
    return changed;
}
