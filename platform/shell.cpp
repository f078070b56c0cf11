#include "shell.h"

#include "applicationsmirror.h"
#include "counterparts.h"
#include "icontheme.h"
#include "launching.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

namespace {

Shell::OpenHandler &openHandler()
{
    static Shell::OpenHandler handler;
    return handler;
}

QHash<QString, Shell::UrlHandler> &urlHandlers()
{
    static QHash<QString, Shell::UrlHandler> handlers;
    return handlers;
}

// What a path leads to, links resolved. The name there tells what it is (a shortcut "*.lnk"
// to a "*.desktop" file is a desktop entry), while the path itself is what is read or opened:
// the system follows its links, and a file name that is not UTF-8 has no text that names it.
struct Target
{
    QString opened;
    bool isDesktopEntry = false;
};

Target targetOf(const QFileInfo &path)
{
    const QString name = path.canonicalFilePath();
    return {QFileInfo::exists(name) ? name : path.absoluteFilePath(),
            path.isFile() && QFileInfo(name).suffix() == QLatin1String("desktop")};
}

} // namespace

QString Shell::dataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Kavrik");
}

QString Shell::programsFolder(ProgramsFolder folder)
{
    if (folder == ProgramsFolder::AllUsers)
        return ApplicationsMirror::folder();
    const QString data = dataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/Start Menu/Programs");
}

Shell::InstalledUpdate Shell::updateInstalledApplications(const std::atomic_bool &cancelled)
{
    InstalledApplications installed(cancelled);
    InstalledUpdate update;
    update.mirrorChanged = ApplicationsMirror::update(installed, cancelled);
    if (!cancelled)
        update.counterparts = Counterparts::refresh(installed);
    return update;
}

bool Shell::isWindowsProgram(const QString &target)
{
    return Counterparts::isWindowsProgram(target);
}

QIcon Shell::fileIcon(const QString &path)
{
    // On the GUI thread the counterpart is the one that stands in now, the default application
    // included.
    if (!Counterparts::counterpartOf(path).isEmpty())
        return Counterparts::icon(path);
    return IconTheme::of(iconSource(path));
}

IconTheme::Source Shell::iconSource(const QString &path)
{
    if (!Counterparts::counterpartOf(path).isEmpty())
        return Counterparts::iconSource(Counterparts::known(path).value_or(Counterparts::Choice()));
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    // The icon of what a shortcut points to, not of the shortcut's own name.
    const Target target = targetOf(info);
    IconTheme::Source source;
    if (target.isDesktopEntry)
        source = IconTheme::sourceOfDesktopEntry(target.opened);
    source.fileType = target.opened;
    return source;
}

bool Shell::open(const QString &path)
{
    if (openHandler())
        return openHandler()(path);
    if (Counterparts::isWindowsProgram(path))
        return Counterparts::open(path);

    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        qWarning() << "Cannot open a missing path:" << path;
        return false;
    }
    const Target target = targetOf(info);
    if (target.isDesktopEntry)
        return Launching::launchDesktopEntry(target.opened);
    if (Launching::isProgram(QFileInfo(target.opened)))
        return Launching::startProgram(target.opened);
    return Launching::openWithDefaultApplication(target.opened);
}

bool Shell::openFolder(const QString &path)
{
    // The folder as it stands now, links resolved: what is checked is what the file manager gets.
    const QString folder = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        qWarning() << "Not opened:" << path << "is no folder";
        return false;
    }
    if (openHandler())
        return openHandler()(folder);
    return Counterparts::openInFileManager(folder);
}

bool Shell::openFile(const QString &path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

bool Shell::openUrl(const QUrl &url)
{
    if (const UrlHandler handler = urlHandlers().value(url.scheme()))
        return handler(url);
    if (url.isLocalFile())
        return Launching::openWithDefaultApplication(url.toLocalFile());
    return Launching::openAddress(url);
}

void Shell::setOpenHandler(OpenHandler handler)
{
    openHandler() = std::move(handler);
}

void Shell::setUrlHandler(const QString &scheme, UrlHandler handler)
{
    if (handler)
        urlHandlers().insert(scheme, std::move(handler));
    else
        urlHandlers().remove(scheme);
}
