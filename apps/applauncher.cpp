#include "applauncher.h"

#include "iconcache.h"
#include "jsonkeys.h"
#include "launching.h"
#include "safefile.h"
#include "shell.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString PinsFileName = QStringLiteral("pins.json");

// The pins a first run starts with, where the desktop has what they start.
const struct
{
    const char *path;
    const char *name;
} DefaultPins[] = {
    {"calc", QT_TRANSLATE_NOOP("AppLauncher", "Calculator")},
    {"taskmgr", QT_TRANSLATE_NOOP("AppLauncher", "Task Manager")},
};

// Whether a save writes the pin back with all it holds: its three members, each text, and a
// path.
bool pinKeptWhole(const QJsonObject &pin)
{
    for (auto member = pin.constBegin(); member != pin.constEnd(); ++member) {
        const bool known = member.key() == QLatin1String("name") || member.key() == QLatin1String("path")
            || member.key() == QLatin1String("iconPath");
        if (!known || !member.value().isString())
            return false;
    }
    return !pin.value(QLatin1String("path")).toString().isEmpty();
}

bool isAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

} // namespace

AppLauncher::AppLauncher(QObject *parent)
    : QObject(parent),
      m_pinsFile(pinsFilePath())
{
    m_iconCacheDir = IconCache::folder();
    QDir().mkpath(m_iconCacheDir);
    m_texts = AppIndex::translatedTexts();
    // The counterparts as the last update left them: the built-in entries they stand for are
    // offered at once. The index itself is built meanwhile, while the rest of the program starts.
    m_counterparts = Counterparts::saved();
    if (m_counterparts)
        Counterparts::setKnown(*m_counterparts);
    m_builtIndex = std::make_shared<AppIndex>();
    m_indexBuild = WorkerThread(
        this, [built = m_builtIndex, sources = indexSources()](const WorkerThread::Control &) { *built = AppIndex::build(sources); },
        WorkerThread::Priority::Awaited);
    connect(&m_iconMaker, &IconMaker::made, this, &AppLauncher::takeIcons);

    // Default pins only on a first run. A file that is there but does not load is kept
    // aside instead, so the user's pins are never overwritten unseen.
    moveLegacyPinsFile();
    const QString &pinsFile = m_pinsFile.path();
    const bool hadPinsFile = QFileInfo::exists(pinsFile) || QFileInfo(pinsFile).isSymLink();
    if (!loadPins()) {
        if (hadPinsFile) {
            m_pinsFile.keepAside();
        } else {
            m_defaultPinsOwed = true;
            makeDefaultPins();
        }
    }
}

AppLauncher::~AppLauncher() = default;

// ---------------------------------------------------------------------------------------------
// The index

AppIndex::Sources AppLauncher::indexSources() const
{
    return {m_texts, Shell::programsFolder(Shell::ProgramsFolder::User),
            Shell::programsFolder(Shell::ProgramsFolder::AllUsers), m_iconCacheDir, IconCache::doubleScaleWanted(),
            m_counterparts};
}

const AppIndex &AppLauncher::index() const
{
    if (m_indexBuild.started()) {
        m_indexBuild.wait();
        m_index = std::move(*m_builtIndex);
        m_builtIndex.reset();
    }
    return m_index;
}

QVariantList AppLauncher::search(const QString &query) const
{
    return index().search(query);
}

void AppLauncher::updateInstalledApplications()
{
    if (m_update.started())
        return;
    // Reading thousands of desktop entries takes a while: it runs beside the window, which
    // goes on answering, and so does the building of the new index.
    index();
    // The work uses only what it is given; this launcher is reached on the GUI thread alone,
    // through what the work hands back.
    m_update = WorkerThread(this, [this, sources = indexSources()](const WorkerThread::Control &control) {
        const Shell::InstalledUpdate update = Shell::updateInstalledApplications(control.stopped());
        std::optional<AppIndex> updatedIndex;
        if (!control.stopped() && (update.mirrorChanged || sources.counterparts != update.counterparts)) {
            AppIndex::Sources updated = sources;
            updated.counterparts = update.counterparts;
            updatedIndex = AppIndex::build(updated);
        }
        control.handBack([this, counterparts = update.counterparts, updatedIndex = std::move(updatedIndex)] {
            takeInstalledUpdate(counterparts, updatedIndex);
        });
    });
}

void AppLauncher::takeInstalledUpdate(const Counterparts::Choices &counterparts, std::optional<AppIndex> updatedIndex)
{
    // Its work is done but for giving back memory, which it finishes on its own.
    m_update = WorkerThread();
    m_counterparts = counterparts;
    Counterparts::setKnown(*m_counterparts);
    makeDefaultPins();
    if (!updatedIndex)
        return;
    m_index = std::move(*updatedIndex);
    if (m_extractingIcons)
        requestMissingIcons();
    emit applicationsChanged();
}

// ---------------------------------------------------------------------------------------------
// Icons

QString AppLauncher::cachedIconOf(const QString &path) const
{
    return m_iconCacheDir + QLatin1Char('/') + IconCache::fileName(path);
}

void AppLauncher::extractMissingIcons()
{
    m_extractingIcons = true;
    requestMissingIcons();
}

void AppLauncher::requestMissingIcons()
{
    // Icons still being made for an index taken over since are made all the same: the new
    // index finds their files.
    QList<IconMaker::Request> requests = index().missingIcons();
    // A pin whose icon file is not made (never made, removed since, cut short by a crash of the
    // system, or without its double-scale picture) has it made anew, and takes it once made.
    const bool doubleScale = IconCache::doubleScaleWanted();
    for (PinnedApp &pin : m_pins) {
        if (!pin.iconPath.isEmpty() && !IconCache::needsMaking(pin.iconPath, doubleScale))
            continue;
        pin.iconPath.clear();
        requests.append({pin.path, cachedIconOf(pin.path)});
    }
    m_iconMaker.make(requests);
}

void AppLauncher::takeIcons(const QList<IconMaker::Made> &icons)
{
    QHash<QString, QString> iconOfPath;
    bool pinsUpdated = false;
    for (const IconMaker::Made &made : icons) {
        if (made.file.isEmpty())
            continue;
        const QString entry = m_index.takeIcon(made.path, made.file);
        if (!entry.isEmpty())
            iconOfPath.insert(entry, made.file);
        for (PinnedApp &pin : m_pins) {
            if (pin.path == made.path && pin.iconPath.isEmpty()) {
                pin.iconPath = made.file;
                pinsUpdated = true;
            }
        }
    }
    if (pinsUpdated) {
        savePins();
        emit pinsChanged();
    }
    if (!iconOfPath.isEmpty())
        emit iconsChanged(iconOfPath);
}

// ---------------------------------------------------------------------------------------------
// Launching

bool AppLauncher::launch(const QString &path)
{
    if (path.isEmpty())
        return false;
    qDebug() << "Launching:" << path;
    // The Windows programs of the built-in entries start their counterparts on this desktop.
    if (Shell::isWindowsProgram(path))
        return Shell::open(path);
    if (isAddress(path))
        return Shell::openUrl(QUrl(path));
    if (const QFileInfo shortcut(path); shortcut.suffix().toLower() == QLatin1String("lnk")) {
        // A shortcut to a folder shows it in the file manager, as a folder of "cd" does.
        return shortcut.isDir() ? Shell::openFolder(path) : Shell::open(path);
    }
    // The whole path is the program: it is never split into arguments.
    return Launching::startProgram(path);
}

// ---------------------------------------------------------------------------------------------
// Pins

bool AppLauncher::pinApp(const QString &path, const QString &name, const QString &iconPath)
{
    if (path.isEmpty() || isPinned(path))
        return false;
    QString icon = iconPath;
    if (icon.isEmpty()) {
        // An icon file that is made and decodes is the icon; else it is made off the GUI thread.
        const QString cached = cachedIconOf(path);
        if (!IconCache::needsMaking(cached, IconCache::doubleScaleWanted()))
            icon = cached;
        else
            m_iconMaker.make({{path, cached}});
    }
    m_pins.append({name, path, icon});
    savePins();
    emit pinsChanged();
    return true;
}

void AppLauncher::makeDefaultPins()
{
    // Made once the counterparts are known, for what the desktop has; until one is made the
    // first run lasts, and "pins.json" is not written for them.
    if (!m_defaultPinsOwed || !m_counterparts)
        return;
    for (const auto &pin : DefaultPins) {
        const QString path = QString::fromLatin1(pin.path);
        if (m_counterparts->value(Counterparts::programOf(path)).kind == Counterparts::Choice::Kind::None)
            continue;
        pinApp(path, tr(pin.name), QString());
        m_defaultPinsOwed = false;
    }
}

bool AppLauncher::unpinApp(const QString &path)
{
    for (qsizetype i = 0; i < m_pins.size(); ++i) {
        if (m_pins.at(i).path == path) {
            m_pins.removeAt(i);
            savePins();
            emit pinsChanged();
            return true;
        }
    }
    return false;
}

bool AppLauncher::isPinned(const QString &path) const
{
    for (const PinnedApp &pin : m_pins) {
        if (pin.path == path)
            return true;
    }
    return false;
}

QVariantList AppLauncher::pinnedApps() const
{
    QVariantList pins;
    pins.reserve(m_pins.size());
    for (const PinnedApp &pin : m_pins) {
        pins.append(QVariantMap{
            {QStringLiteral("name"), pin.name},
            {QStringLiteral("path"), pin.path},
            {QStringLiteral("icon"), pin.iconPath},
        });
    }
    return pins;
}

int AppLauncher::pinCount() const
{
    return int(m_pins.size());
}

QString AppLauncher::pinsFilePath()
{
    return Shell::dataFolder() + QLatin1Char('/') + PinsFileName;
}

void AppLauncher::moveLegacyPinsFile()
{
    // Earlier versions kept the pins in a folder named after the executable (lower case), apart
    // from the logs and shortcuts. Brought over once; a file already in place is never replaced.
    const QString legacy = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QLatin1Char('/') + PinsFileName;
    const QString current = pinsFilePath();
    if (legacy == current || !QFileInfo(legacy).isFile() || QFileInfo::exists(current)
        || QFileInfo(current).isSymLink())
        return;
    if (QDir().mkpath(QFileInfo(current).absolutePath()) && QFile::rename(legacy, current))
        qInfo().noquote() << "Pinned applications moved from" << legacy << "to" << current;
    else
        qWarning().noquote() << "Cannot move the pinned applications from" << legacy << "to" << current;
}

bool AppLauncher::loadPins()
{
    QByteArray bytes;
    if (!SafeFile::readRegular(m_pinsFile.path(), bytes))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return false;

    // Lenient by design: a wrong member reads as empty text rather than failing. An element
    // that is no pin at all (not an object, or without a path) is left out. Either way, and
    // where an object holds a key of another's or one written twice, a save would not carry the
    // file through whole: it is kept aside before the first save.
    const QJsonArray pins = document.array();
    bool whole = JsonKeys::eachReadOnce(bytes, pins);
    for (const QJsonValue &value : pins) {
        const QJsonObject pin = value.toObject();
        whole = whole && value.isObject() && pinKeptWhole(pin);
        const QString path = pin.value(QLatin1String("path")).toString();
        if (path.isEmpty())
            continue;
        m_pins.append({pin.value(QLatin1String("name")).toString(), path,
                       pin.value(QLatin1String("iconPath")).toString()});
    }
    if (!whole)
        m_pinsFile.keepAsideBeforeSaving();
    return true;
}

void AppLauncher::savePins()
{
    if (!m_pinsFile.maySave())
        return;
    QJsonArray pins;
    for (const PinnedApp &pin : m_pins) {
        pins.append(QJsonObject{
            {QStringLiteral("name"), pin.name},
            {QStringLiteral("path"), pin.path},
            {QStringLiteral("iconPath"), pin.iconPath},
        });
    }
    SafeFile::write(m_pinsFile.path(), QJsonDocument(pins).toJson(QJsonDocument::Compact));
}
