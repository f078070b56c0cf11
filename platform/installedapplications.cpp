#include "installedapplications.h"

#include "applicationfolders.h"
#include "desktopentry.h"
#include "folderlisting.h"

#include <QCryptographicHash>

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

} // namespace

InstalledApplications::InstalledApplications() : InstalledApplications(NeverStopped) {}

InstalledApplications::InstalledApplications(const std::atomic_bool &stop) : m_stop(stop)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(qgetenv("XDG_CURRENT_DESKTOP") + '\0');
    for (const QString &folder : ApplicationFolders::list())
        FolderListing::addToHash(hash, folder, FolderListing::Status);
    m_stamp = hash.result().toHex();
}

const std::vector<InstalledApplication> &InstalledApplications::applications()
{
    if (!m_applications)
        m_applications = readApplications(m_stop);
    return *m_applications;
}
