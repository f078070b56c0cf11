#include "applicationsmirror.h"

#include "folderlisting.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

const QString ShortcutSuffix = QStringLiteral(".lnk");

// The main categories of the freedesktop.org menu standard, with the folder each is named as
// in desktop menus.
const struct
{
    const char *category;
    const char *folder;
} CategoryFolders[] = {
    {"AudioVideo", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Audio", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Video", QT_TRANSLATE_NOOP("ApplicationsMirror", "Sound & Video")},
    {"Development", QT_TRANSLATE_NOOP("ApplicationsMirror", "Programming")},
    {"Education", QT_TRANSLATE_NOOP("ApplicationsMirror", "Education")},
    {"Game", QT_TRANSLATE_NOOP("ApplicationsMirror", "Games")},
    {"Graphics", QT_TRANSLATE_NOOP("ApplicationsMirror", "Graphics")},
    {"Network", QT_TRANSLATE_NOOP("ApplicationsMirror", "Internet")},
    {"Office", QT_TRANSLATE_NOOP("ApplicationsMirror", "Office")},
    {"Science", QT_TRANSLATE_NOOP("ApplicationsMirror", "Science")},
    {"Settings", QT_TRANSLATE_NOOP("ApplicationsMirror", "Settings")},
    {"System", QT_TRANSLATE_NOOP("ApplicationsMirror", "System")},
    {"Utility", QT_TRANSLATE_NOOP("ApplicationsMirror", "Accessories")},
};

// The folder of a main category, named as desktop menus show it; "Other" for none.
QString categoryFolder(const QString &category)
{
    for (const auto &entry : CategoryFolders) {
        if (category == QLatin1String(entry.category))
            return QCoreApplication::translate("ApplicationsMirror", entry.folder);
    }
    return QCoreApplication::translate("ApplicationsMirror", "Other");
}

// The folder of an entry's categories: that of the first main category it lists.
QString categoriesFolder(const QStringList &listed)
{
    const auto isMain = [](const QString &category) {
        return std::any_of(std::begin(CategoryFolders), std::end(CategoryFolders),
                           [&](const auto &entry) { return category == QLatin1String(entry.category); });
    };
    const auto main = std::find_if(listed.cbegin(), listed.cend(), isMain);
    return categoryFolder(main == listed.cend() ? QString() : *main);
}

// The longest start of the text that takes at most room bytes in UTF-8, counted in one pass (a
// display name may be megabytes long), and never cut between the two halves of a character.
QString utf8Start(const QString &text, qsizetype room)
{
    qsizetype bytes = 0;
    qsizetype fits = 0;
    while (fits < text.size()) {
        const char16_t c = text.at(fits).unicode();
        const bool pair = QChar::isHighSurrogate(c) && fits + 1 < text.size() && text.at(fits + 1).isLowSurrogate();
        // Its bytes in UTF-8; a lone half takes those of the replacement character at most.
        bytes += pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes > room)
            break;
        fits += pair ? 2 : 1;
    }
    return text.first(fits);
}

// The text with what cannot stand in a file name, a slash or a control character, replaced.
QString withoutSlashes(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return text;
}

// A shortcut file name for a display name and a tail that tells it apart from others of that
// name (" (lxtask)"): a slash or a control character cannot stand in a file name, a leading
// dot would hide the file from the scan, and the name must fit the file system's limit of 255
// bytes, so a long display name is cut before the tail that tells it apart.
QString shortcutFileName(const QString &name, const QString &tail = QString())
{
    const qsizetype room = 255 - ShortcutSuffix.size();
    const QString fittedTail = utf8Start(withoutSlashes(tail), room);
    QString fileName = utf8Start(withoutSlashes(name), room - fittedTail.toUtf8().size()) + fittedTail;
    if (fileName.startsWith(QLatin1Char('.')))
        fileName[0] = QLatin1Char('_');
    return fileName + ShortcutSuffix;
}

// The shortcut file names an application may have, best first: its display name alone, then
// followed by what tells it apart from others of that name, the name of its program, that of
// its desktop id, and last a number, for where even those names are taken.
class ShortcutNames
{
public:
    explicit ShortcutNames(const InstalledApplication &app)
        : m_name(app.name.isEmpty() ? QFileInfo(QFile::decodeName(app.entryFile)).completeBaseName() : app.name),
          m_id(QString::fromUtf8(app.id.endsWith(".desktop") ? app.id.chopped(8) : app.id))
    {
        // The first word of the command line; a quoted or escaped one may not be the program's
        // whole path.
        const QByteArray &program = app.executable;
        if (!program.contains('"') && !program.contains('\'') && !program.contains('\\'))
            m_program = QFileInfo(QFile::decodeName(program)).fileName();
    }

    const QString &displayName() const { return m_name; }
    const QString &program() const { return m_program; }

    // The n-th name (from 0); with programTells false, the program's name is passed over.
    QString at(int n, bool programTells) const
    {
        switch (n) {
        case 0:
            return shortcutFileName(m_name);
        case 1:
            return programTells && !m_program.isEmpty() ? qualified(m_program) : QString();
        case 2:
            return qualified(m_id);
        default:
            return qualified(QString::number(n - 1));
        }
    }

    // Whether the file name is one of these names, the program's included.
    bool holds(const QString &fileName) const
    {
        if (fileName == at(0, true) || fileName == at(1, true) || fileName == at(2, true))
            return true;
        // A number: " (2)" and up, as at() writes it.
        const QString base = fileName.chopped(ShortcutSuffix.size());
        const qsizetype open = base.lastIndexOf(QLatin1String(" ("));
        const QString digits =
            open < 0 || !base.endsWith(QLatin1Char(')')) ? QString() : base.sliced(open + 2).chopped(1);
        bool isNumber = false;
        const int number = digits.toInt(&isNumber);
        return isNumber && number >= 2 && QString::number(number) == digits && fileName == at(number + 1, true);
    }

private:
    QString qualified(const QString &mark) const
    {
        return shortcutFileName(m_name, QStringLiteral(" (") + mark + QLatin1Char(')'));
    }

    QString m_name;
    QString m_id;
    QString m_program;
};

// The folders in the mirror's folder, links to folders left out.
QFileInfoList categoryFolders(const QString &root)
{
    return QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
}

// What a link holds, as the system has it; empty for no link.
QByteArray linkTarget(const QString &link)
{
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), target.data(), size_t(target.size()));
    return size < 0 || size == target.size() ? QByteArray() : target.left(size);
}

// The links the mirror holds, in its folder and its category folders (not through a link):
// relative link path -> where it leads, as the system has it (an entry's path need not be
// UTF-8, and would not survive a round through text).
QHash<QString, QByteArray> mirrorLinks(const QString &root)
{
    QHash<QString, QByteArray> links;
    const auto add = [&](const QString &folder, const QString &prefix) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink())
                links.insert(prefix + entry.fileName(), linkTarget(entry.filePath()));
        }
    };
    add(root, QString());
    for (const QFileInfo &subFolder : categoryFolders(root))
        add(subFolder.filePath(), subFolder.fileName() + QLatin1Char('/'));
    return links;
}

// Gives each application the name that a link of its own has now (present) and may keep, each
// name to one: a pin holds the link's path, and an application installed since never takes
// the name of one that has it.
void keepPresentNames(const std::vector<const InstalledApplication *> &apps, const std::vector<ShortcutNames> &names,
                      const QHash<QString, QByteArray> &present, std::vector<QString> &chosen, QSet<QString> &taken)
{
    QHash<QByteArray, QStringList> namesNow; // entry file -> names of its links
    for (auto link = present.cbegin(); link != present.cend(); ++link)
        namesNow[*link].append(QFileInfo(link.key()).fileName());
    for (size_t i = 0; i < apps.size(); ++i) {
        QStringList now = namesNow.value(apps[i]->entryFile);
        now.sort();
        for (const QString &name : std::as_const(now)) {
            if (names[i].holds(name) && !taken.contains(name)) {
                chosen[i] = name;
                taken.insert(name);
                break;
            }
        }
    }
}

// Gives each application still without a name the first of its names that is free, one kind of
// name after the other: first every display name alone, so that one followed by a program's
// name never takes another application's own ("Tool (tool)").
void giveFreeNames(const std::vector<ShortcutNames> &names, std::vector<QString> &chosen, QSet<QString> &taken)
{
    // A program that two of one name share tells neither apart, nor one named as they are.
    QHash<QString, int> startedBy; // display name, NUL, program -> applications
    const auto nameAndProgram = [](const ShortcutNames &own) { return own.displayName() + QChar(0) + own.program(); };
    for (const ShortcutNames &own : names)
        ++startedBy[nameAndProgram(own)];
    std::vector<size_t> waiting;
    for (size_t i = 0; i < names.size(); ++i) {
        if (chosen[i].isEmpty())
            waiting.push_back(i);
    }
    for (int n = 0; !waiting.empty(); ++n) {
        std::vector<size_t> stillWaiting;
        for (const size_t i : waiting) {
            const ShortcutNames &own = names[i];
            const bool programTells = startedBy.value(nameAndProgram(own)) == 1
                && own.program().compare(own.displayName(), Qt::CaseInsensitive) != 0;
            const QString name = own.at(n, programTells);
            if (!name.isEmpty() && !taken.contains(name)) {
                chosen[i] = name;
                taken.insert(name);
            } else {
                stillWaiting.push_back(i);
            }
        }
        waiting = std::move(stillWaiting);
    }
}

// The links the mirror should hold: relative link path -> desktop entry file. Every application
// has one, under a name of its own across all category folders, since the application index
// lists only the first shortcut of a name; the links the mirror holds now (present) keep their
// names wherever they can.
QHash<QString, QByteArray> wantedShortcuts(const std::vector<InstalledApplication> &installed,
                                           const QHash<QString, QByteArray> &present)
{
    // By desktop id, so the same entry wins a clash of names on every start.
    std::vector<const InstalledApplication *> apps;
    apps.reserve(installed.size());
    for (const InstalledApplication &app : installed)
        apps.push_back(&app);
    std::sort(apps.begin(), apps.end(),
              [](const InstalledApplication *a, const InstalledApplication *b) { return a->id < b->id; });
    std::vector<ShortcutNames> names;
    names.reserve(apps.size());
    for (const InstalledApplication *app : apps)
        names.emplace_back(*app);

    std::vector<QString> chosen(apps.size());
    QSet<QString> taken;
    keepPresentNames(apps, names, present, chosen, taken);
    giveFreeNames(names, chosen, taken);
    QHash<QString, QByteArray> wanted;
    for (size_t i = 0; i < apps.size(); ++i)
        wanted.insert(categoriesFolder(apps[i]->categories) + QLatin1Char('/') + chosen[i], apps[i]->entryFile);
    return wanted;
}

// Makes a folder of the mirror a real folder. A symbolic link in its place would lead every
// later write into whatever it points to, so the link itself is removed (never what lies
// behind it) and a folder made. False when no real folder stands there afterwards.
bool makeMirrorFolder(const QString &path)
{
    if (QFileInfo(path).isSymLink()) {
        qWarning().noquote() << "The application shortcut folder" << path
                             << "is a symbolic link; it is replaced by a folder";
        QFile::remove(path);
    }
    const QFileInfo folder(path);
    return (folder.isDir() && !folder.isSymLink()) || QDir().mkdir(path);
}

// Brings the folder from the links it holds (present) to the wanted links. Links that already
// point where they should stay untouched; only symbolic links are ever removed, so nothing the
// mirror did not make is lost. False when a wanted link could not be made; changed tells
// whether anything was removed or made.
bool syncShortcuts(const QString &root, const QHash<QString, QByteArray> &present, const QHash<QString, QByteArray> &wanted,
                   bool &changed, const std::atomic_bool &cancelled)
{
    bool complete = true;
    QSet<QString> kept;
    for (auto link = present.cbegin(); link != present.cend(); ++link) {
        const auto wantedTarget = wanted.constFind(link.key());
        if (wantedTarget != wanted.cend() && *link == *wantedTarget)
            kept.insert(link.key());
        else
            changed |= QFile::remove(root + QLatin1Char('/') + link.key());
    }
    const QFileInfoList subFolders = categoryFolders(root);

    QSet<QString> usedFolders;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (cancelled)
            return false;
        const QString linkPath = root + QLatin1Char('/') + it.key();
        const QString folder = QFileInfo(linkPath).path();
        if (folder != root)
            usedFolders.insert(QFileInfo(folder).fileName());
        if (kept.contains(it.key()))
            continue;
        if (folder != root && !makeMirrorFolder(folder)) {
            qWarning() << "Cannot create the application shortcut folder" << folder;
            complete = false;
            continue;
        }
        // Made with the entry's path as the system has it.
        if (::symlink(it->constData(), QFile::encodeName(linkPath).constData()) != 0) {
            qWarning() << "Cannot create the application shortcut" << linkPath;
            complete = false;
            continue;
        }
        changed = true;
    }

    // Categories that lost their last application go; a folder that is not empty stays.
    for (const QFileInfo &subFolder : subFolders) {
        if (!usedFolders.contains(subFolder.fileName()))
            changed |= QDir(root).rmdir(subFolder.fileName());
    }
    return complete;
}

// The installed applications as the mirror is made from them: their stamp, the language of the
// category folders, and the rules by which links are named (a mirror made by other rules is made
// again).
QByteArray applicationsStamp(const InstalledApplications &installed)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("rules 2\n");
    hash.addData(installed.stamp());
    hash.addData((categoryFolder(QStringLiteral("Utility")) + QLatin1Char('/') + categoryFolder(QString())).toUtf8());
    return hash.result().toHex();
}

// What the mirror holds: every entry below it by name and kind (link, folder or file), as the
// folder listings tell without a look at each entry. A mirror changed by hand (a link gone or
// added, a folder become a link) no longer matches its stamp, so the next start brings it back
// in line.
QByteArray mirrorListing(const QString &root, const QString &stampFile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FolderListing::addToHash(hash, root, QFileInfo(stampFile).fileName());
    return hash.result().toHex();
}

// The stamp the mirror was last made from; empty when there is none that can be read safely.
QByteArray mirrorStamp(const QString &file)
{
    QByteArray stamp;
    return SafeFile::readRegular(file, stamp, 256) ? stamp : QByteArray();
}


} // namespace

QString ApplicationsMirror::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/Kavrik/Start Menu/Programs");
}

bool ApplicationsMirror::update(InstalledApplications &installed, const std::atomic_bool &cancelled)
{
    const QString root = folder();
    if (root.isEmpty())
        return false;
    const QString startMenu = QFileInfo(root).path();
    if (!QDir().mkpath(QFileInfo(startMenu).path()) || !makeMirrorFolder(startMenu) || !makeMirrorFolder(root))
        return false;
    // Reading every desktop entry is what costs most with many applications: it is done only
    // when the entries changed since the mirror was made.
    const QString stampFile = root + QStringLiteral("/.applications-stamp");
    const QByteArray applications = applicationsStamp(installed);
    const QByteArray listing = mirrorListing(root, stampFile);
    if (mirrorStamp(stampFile) == applications + ' ' + listing || cancelled)
        return false;
    const std::vector<InstalledApplication> &apps = installed.applications();
    // A reading that was stopped gave only a part: no link is swept out for what it missed.
    if (cancelled)
        return false;
    bool changed = false;
    const QHash<QString, QByteArray> present = mirrorLinks(root);
    if (syncShortcuts(root, present, wantedShortcuts(apps, present), changed, cancelled))
        SafeFile::write(stampFile, applications + ' ' + (changed ? mirrorListing(root, stampFile) : listing),
                        SafeFile::Durability::Derived);
    return changed;
}
