#include "glibsupport.h"

#include "installedapplications.h"

#include "folderlisting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>

std::vector<InstalledApplication> InstalledApplications::read()
{
    std::vector<InstalledApplication> apps;
    GList *all = g_app_info_get_all();
    for (GList *item = all; item; item = item->next) {
        GAppInfo *app = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(app) || !g_app_info_should_show(app))
            continue;
        GDesktopAppInfo *desktopApp = G_DESKTOP_APP_INFO(app);
        const char *entryFile = g_desktop_app_info_get_filename(desktopApp);
        if (!entryFile)
            continue;
        const char *executable = g_app_info_get_executable(app);
        apps.push_back({QByteArray(g_app_info_get_id(app)), QFile::decodeName(entryFile),
                        fromGlib(g_app_info_get_display_name(app)).trimmed(),
                        fromGlib(g_desktop_app_info_get_categories(desktopApp)).split(QLatin1Char(';'), Qt::SkipEmptyParts),
                        bool(g_desktop_app_info_get_boolean(desktopApp, "Terminal")),
                        QByteArray(executable ? executable : "")});
    }
    g_list_free_full(all, g_object_unref);
    return apps;
}

InstalledApplications::InstalledApplications()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(qgetenv("XDG_CURRENT_DESKTOP") + '\0');
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : folders)
        FolderListing::addToHash(hash, folder, FolderListing::Status);
    m_stamp = hash.result().toHex();
}

const std::vector<InstalledApplication> &InstalledApplications::applications()
{
    if (!m_applications)
        m_applications = read();
    return *m_applications;
}
