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

bool isDesktopEntry(const QFileInfo &file)
{
    return file.isFile() && file.suffix() == QLatin1String("desktop");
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
    const QFileInfo target(info.canonicalFilePath());
    IconTheme::Source source;
    if (isDesktopEntry(target))
        source = IconTheme::sourceOfDesktopEntry(target.filePath());
    source.fileType = target.filePath();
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
    const QFileInfo target(info.canonicalFilePath());
    if (isDesktopEntry(target))
        return Launching::launchDesktopEntry(target.filePath());
    if (Launching::isProgram(target))
        return Launching::startProgram(target.filePath());
    return Launching::openWithDefaultApplication(target.filePath());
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
