#include "glibsupport.h"

#include "launching.h"

#include "applicationfolders.h"
#include "ownenvironment.h"
#include "startupnotification.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

bool reportLaunch(gboolean launched, GError *error, const QString &what)
{
    const GErrorPtr owned(error);
    if (!launched)
        qWarning() << "Cannot open" << what << ':' << (owned ? fromGlib(owned->message) : QString());
    return launched;
}

// The kernel's own form of a signal's disposition. glibc's sigaction() refuses the two signals
// it keeps for itself (32 and 33), which the launcher may have inherited ignored all the same
// (make leaves them so), so the dispositions are set through the system call.
struct KernelSigaction
{
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

// Runs in the started program between fork and exec, so it makes only async-signal-safe
// calls. The launcher's own signal handling (handlers, ignored and blocked signals) is no
// business of the program's, nor is the terminal the launcher may have been started from.
// GLib itself closes every descriptor but 0-2 before the exec. The folder, where one is given,
// is where the program begins; GLib has gone to a desktop entry's own Path= by then, and no
// folder is given for such an entry.
void startClean(gpointer folder)
{
    const KernelSigaction standard{SIG_DFL, 0, nullptr, 0};
    for (int signal = 1; signal < NSIG; ++signal) // SIGKILL and SIGSTOP refuse, as they should
        ::syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.mask);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    // The folder was found enterable before the start; should it have gone since, the program
    // begins where the launcher is.
    if (folder && ::chdir(static_cast<const char *>(folder)) != 0)
        return;
}

// The environment the launcher was given, for the program a launch context starts in the folder
// (null: the launcher's own working folder).
void useGivenEnvironment(GAppLaunchContext *context, const char *folder)
{
    OwnEnvironment::forProgram(folder, [context](const char *name, const char *value) {
        if (value)
            g_app_launch_context_setenv(context, name, value);
        else
            g_app_launch_context_unsetenv(context, name);
    });
}

// The environment the launcher was given, for a program spawned in the folder (null: the
// launcher's own working folder). Made before the spawn: the child setup may not allocate.
GStrvPtr givenEnvironment(const char *folder)
{
    char **environment = g_get_environ();
    OwnEnvironment::forProgram(folder, [&environment](const char *name, const char *value) {
        environment = value ? g_environ_setenv(environment, name, value, true) : g_environ_unsetenv(environment, name);
    });
    return GStrvPtr(environment);
}

// The home folder, where a program started for the user begins; null where it cannot be
// entered (gone, or closed to the user), and the program begins in the launcher's own working
// folder, which PWD then names as it does for the launcher.
QByteArray homeToBeginIn()
{
    const QByteArray home = QFile::encodeName(QDir::homePath());
    return QFileInfo(QDir::homePath()).isDir() && ::access(home.constData(), X_OK) == 0 ? home : QByteArray();
}

const char *orNull(const QByteArray &folder)
{
    return folder.isNull() ? nullptr : folder.constData();
}

// Launches the application of a desktop entry in the folder its entry names (Path=), where GLib
// takes it (and starts nothing where it cannot enter it), else in the home folder where it can
// be entered.
gboolean launchEntry(GDesktopAppInfo *entry, GList *addresses, GAppLaunchContext *context, GError **error)
{
    char *path = g_desktop_app_info_get_string(entry, "Path");
    const bool ownFolder = path && *path;
    const QByteArray folder = ownFolder
        ? QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(path))))
        : homeToBeginIn();
    g_free(path);
    useGivenEnvironment(context, orNull(folder));
    return g_desktop_app_info_launch_uris_as_manager(entry, addresses, context, G_SPAWN_SEARCH_PATH, startClean,
                                                     ownFolder ? nullptr : const_cast<char *>(orNull(folder)),
                                                     nullptr, nullptr, error);
}

// Launches the application of a desktop entry with the addresses (file:// ones for files).
bool launchWithAddresses(GAppInfo *app, const std::vector<QByteArray> &addresses, const QString &what)
{
    GList *list = nullptr;
    for (const QByteArray &address : addresses)
        list = g_list_append(list, const_cast<char *>(address.constData()));
    const GObjectPtr<GAppLaunchContext> context(StartupNotification::newLaunchContext());
    GError *error = nullptr;
    gboolean launched = false;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        launched = launchEntry(G_DESKTOP_APP_INFO(app), list, context.get(), &error);
    } else {
        useGivenEnvironment(context.get(), nullptr);
        launched = g_app_info_launch_uris(app, list, context.get(), &error);
    }
    g_list_free(list);
    return reportLaunch(launched, error, what);
}

QByteArray fileAddress(const QString &path)
{
    const GObjectPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    char *uri = g_file_get_uri(file.get());
    const QByteArray address(uri);
    g_free(uri);
    return address;
}

QString entryFileOf(const GObjectPtr<GAppInfo> &app)
{
    const char *file = app && G_IS_DESKTOP_APP_INFO(app.get())
        ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get()))
        : nullptr;
    return file ? QFile::decodeName(file) : QString();
}

GObjectPtr<GAppInfo> defaultForType(const char *type)
{
    GAppInfo *app = nullptr;
    Launching::askRegistry([&] { app = g_app_info_get_default_for_type(type, false); });
    return GObjectPtr<GAppInfo>(app);
}

GObjectPtr<GAppInfo> defaultForScheme(const QString &scheme)
{
    const QByteArray name = scheme.toUtf8();
    GAppInfo *app = nullptr;
    Launching::askRegistry([&] { app = g_app_info_get_default_for_uri_scheme(name.constData()); });
    return GObjectPtr<GAppInfo>(app);
}

bool spawnDetached(const QString &program, const QStringList &arguments, const char *folder)
{
    // A relative path names a program from the launcher's working folder, wherever the program
    // then begins; a bare name is looked for in PATH.
    const bool bareName = !program.contains(QLatin1Char('/'));
    std::vector<QByteArray> bytes{QFile::encodeName(bareName ? program : QFileInfo(program).absoluteFilePath())};
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const GStrvPtr environment = givenEnvironment(folder);
    GError *error = nullptr;
    const gboolean started = g_spawn_async(nullptr, argv.data(), environment.get(),
                                           bareName ? G_SPAWN_SEARCH_PATH : G_SPAWN_DEFAULT, startClean,
                                           const_cast<char *>(folder), nullptr, &error);
    return reportLaunch(started, error, program);
}

} // namespace

bool Launching::launchApplication(GAppInfo *app, const QStringList &files, const QString &what)
{
    std::vector<QByteArray> addresses;
    for (const QString &path : files)
        addresses.push_back(fileAddress(path));
    return launchWithAddresses(app, addresses, what);
}

bool Launching::launchDesktopEntry(const QString &entryPath)
{
    GDesktopAppInfo *entry = nullptr;
    askRegistry([&] { entry = g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath).constData()); });
    const GObjectPtr<GDesktopAppInfo> app(entry);
    if (!app) {
        qWarning() << "Not a valid desktop entry:" << entryPath;
        return false;
    }
    return launchApplication(G_APP_INFO(app.get()), {}, entryPath);
}

bool Launching::openWithDefaultApplication(const QString &path)
{
    const GObjectPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    GError *error = nullptr;
    const GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                       G_FILE_QUERY_INFO_NONE, nullptr, &error));
    const GErrorPtr failed(error);
    const char *type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type) {
        qWarning() << "Cannot open" << path << ':' << (failed ? fromGlib(failed->message) : QString());
        return false;
    }
    const GObjectPtr<GAppInfo> app = defaultForType(type);
    if (!app) {
        qWarning().noquote() << "No application on this desktop opens" << path << "of the type" << fromGlib(type);
        return false;
    }
    return launchApplication(app.get(), {path}, path);
}

bool Launching::openAddress(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    const GObjectPtr<GAppInfo> app = scheme.isEmpty() ? GObjectPtr<GAppInfo>() : defaultForScheme(scheme);
    if (!app) {
        qWarning().noquote() << "No application on this desktop opens addresses of the scheme"
                             << (scheme.isEmpty() ? QStringLiteral("(none)") : scheme) << "such as"
                             << address.toString();
        return false;
    }
    return launchWithAddresses(app.get(), {address.toEncoded()}, address.toString());
}

QString Launching::defaultHandlerOf(const QString &scheme)
{
    return entryFileOf(defaultForScheme(scheme));
}

QString Launching::defaultApplicationFor(const char *mimeType)
{
    return entryFileOf(defaultForType(mimeType));
}

void Launching::askRegistry(const std::function<void()> &question)
{
    // GLib reads every folder of desktop entries before it answers, following links without
    // looking where they lead: with a loop among them it would never answer.
    if (ApplicationFolders::gioMayReadThem())
        question();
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
    return spawnDetached(path, {}, orNull(homeToBeginIn()));
}

bool Launching::startDetached(const QString &program, const QStringList &arguments)
{
    return spawnDetached(program, arguments, nullptr);
}
