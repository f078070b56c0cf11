#include "glibsupport.h"

#include "installedapplications.h"

#include "applicationfolders.h"
#include "desktopentry.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

namespace {

const std::atomic_bool NeverStopped = false;

// Every application a menu shows, in the order of the walk; a part of them once stop is set.
std::vector<InstalledApplication> readApplications(const std::atomic_bool &stop)
{
    std::vector<InstalledApplication> apps;
    for (const ApplicationFolders::Entry &found : ApplicationFolders::entries(stop)) {
        if (stop)
            break;
        const std::optional<DesktopEntry> entry = DesktopEntry::read(found.file);
        if (!entry || entry->hidden || !entry->shown)
            continue;
        apps.push_back({found.id, found.file, entry->name.trimmed(), entry->categories, entry->terminal,
                        entry->executable});
    }
    return apps;
}

// The folders where GLib looks for the programs that entries name (TryExec, Exec), as it looks:
// a program installed or removed there changes the folder's time of change.
void addProgramFoldersToHash(QCryptographicHash &hash)
{
    const QByteArray path = qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : QByteArrayLiteral("/bin:/usr/bin:.");
    for (const QByteArray &folder : path.split(':')) {
        struct stat status {};
        if (::stat(folder.isEmpty() ? "." : folder.constData(), &status) != 0)
            continue;
        const qint64 facts[] = {qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_mtim.tv_sec),
                                qint64(status.st_mtim.tv_nsec)};
        hash.addData(folder + '\0');
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(facts), sizeof facts));
    }
}

} // namespace

InstalledApplications::InstalledApplications() : InstalledApplications(NeverStopped) {}

InstalledApplications::InstalledApplications(const std::atomic_bool &stop) : m_stop(stop)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Which entries show, and the names they show under: the desktop and the user's languages.
    hash.addData(qgetenv("XDG_CURRENT_DESKTOP") + '\0');
    for (const char *const *language = g_get_language_names(); *language; ++language)
        hash.addData(QByteArray(*language) + '\0');
    addProgramFoldersToHash(hash);
    ApplicationFolders::addToHash(hash, stop);
    m_stamp = hash.result().toHex();
}

const std::vector<InstalledApplication> &InstalledApplications::applications()
{
    if (!m_applications)
        m_applications = readApplications(m_stop);
    return *m_applications;
}
