#include "glibsupport.h"

#include "launching.h"

#include "applicationfolders.h"
#include "startupnotification.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace {

// The browsers that xdg-open tries, in its order, when no desktop environment names one (Debian's
// alternatives for the default graphical and text browser first), and those Qt itself tries
// where xdg-open is missing.
const char *const FallbackBrowsers[] = {
    "x-www-browser", "firefox", "iceweasel", "seamonkey", "mozilla", "epiphany", "konqueror", "chromium",
    "chromium-browser", "google-chrome", "www-browser", "links2", "elinks", "links", "lynx", "w3m", "opera",
};

bool reportLaunch(gboolean launched, GError *error, const QString &what)
{
    const GErrorPtr owned(error);
    if (!launched)
        qWarning() << "Cannot open" << what << ':' << (owned ? fromGlib(owned->message) : QString());
    return launched;
}

} // namespace

bool Launching::launchApplication(GAppInfo *app, const QStringList &files, const QString &what)
{
    std::vector<GObjectPtr<GFile>> owned;
    GList *list = nullptr;
    for (const QString &path : files) {
        owned.emplace_back(g_file_new_for_path(QFile::encodeName(path).constData()));
        list = g_list_append(list, owned.back().get());
    }
    const GObjectPtr<GAppLaunchContext> context(StartupNotification::newLaunchContext());
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch(app, list, context.get(), &error);
    g_list_free(list);
    return reportLaunch(launched, error, what);
}

bool Launching::launchDesktopEntry(const QString &entryPath)
{
    // GIO reads every folder of desktop entries before it makes the application of one.
    if (!ApplicationFolders::gioMayReadThem()) {
        qWarning() << "Cannot open" << entryPath << ": its application cannot be looked up";
        return false;
    }
    GObjectPtr<GDesktopAppInfo> app(
        g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData()));
    if (!app) {
        qWarning() << "Not a valid desktop entry:" << entryPath;
        return false;
    }
    return launchApplication(G_APP_INFO(app.get()), {}, entryPath);
}

bool Launching::openWithDefaultApplication(const QString &path)
{
    if (!ApplicationFolders::gioMayReadThem()) {
        qWarning() << "Cannot open" << path << ": no default application can be looked up";
        return false;
    }
    GObjectPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    char *uri = g_file_get_uri(file.get());
    const GObjectPtr<GAppLaunchContext> context(StartupNotification::newLaunchContext());
    GError *error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri, context.get(), &error);
    g_free(uri);
    return reportLaunch(launched, error, path);
}

bool Launching::hasWebBrowser(const QString &scheme)
{
    const QByteArray name = scheme.toUtf8();
    if (ApplicationFolders::gioMayReadThem()) {
        if (const GObjectPtr<GAppInfo> registered{g_app_info_get_default_for_uri_scheme(name.constData())})
            return true;
    }
    const auto found = [](const QString &command) {
        const QString program = command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        return !program.isEmpty() && !QStandardPaths::findExecutable(program).isEmpty();
    };
    // Each variable holds a list of commands, as xdg-open and Qt read it.
    for (const char *variable : {"BROWSER", "DEFAULT_BROWSER"}) {
        const QStringList commands = qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (std::any_of(commands.cbegin(), commands.cend(), found))
            return true;
    }
    return std::any_of(std::begin(FallbackBrowsers), std::end(FallbackBrowsers),
                       [&](const char *browser) { return found(QLatin1String(browser)); });
}

bool Launching::isProgram(const QFileInfo &file)
{
    if (!file.isFile() || !file.isExecutable())
        return false;
    QFile program(file.filePath());
    if (!program.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = program.read(4);
    return head == "\x7f" "ELF" || head.startsWith("#!");
}

bool Launching::startProgram(const QString &path)
{
    return QProcess::startDetached(path, {}, QString());
}
