#include "safefile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Reading { Whole, NotOpened, Failed };

// Reads a regular file whole, or its first maxSize bytes when maxSize is not negative. Tells a
// file that could not be opened (no regular file, no read access) from one whose reading failed
// on the way. Qt's resources (":/...") count as regular files.
Reading readFile(const QString &path, QByteArray &bytes, qint64 maxSize)
{
    if (!QFileInfo(path).isFile())
        return Reading::NotOpened;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Reading::NotOpened;
    bytes = maxSize < 0 ? file.readAll() : file.read(maxSize);
    return file.error() == QFileDevice::NoError ? Reading::Whole : Reading::Failed;
}

// The same for a path as the system has it. Opened without waiting, so that a FIFO in the
// file's place cannot block the opening; what was opened is then checked.
Reading readFile(const QByteArray &path, QByteArray &bytes, qint64 maxSize)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Reading::NotOpened;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Reading::NotOpened;
    bytes.clear();
    bytes.reserve(maxSize < 0 ? qint64(status.st_size) : std::min(maxSize, qint64(status.st_size)));
    char buffer[65536];
    while (maxSize < 0 || bytes.size() < maxSize) {
        const qint64 room = maxSize < 0 ? qint64(sizeof buffer) : std::min(qint64(sizeof buffer), maxSize - bytes.size());
        const ssize_t got = ::read(fd, buffer, size_t(room));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Reading::Failed;
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return Reading::Whole;
}

// The earlier copy of these bytes beside the file, if one stands there.
QString existingCopy(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QFileInfoList copies = QDir(info.absolutePath()).entryInfoList(
        {info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &copy : copies) {
        QByteArray copyBytes;
        if (copy.size() == bytes.size() && SafeFile::readRegular(copy.absoluteFilePath(), copyBytes)
            && copyBytes == bytes)
            return copy.absoluteFilePath();
    }
    return {};
}

// "<path>.corrupt-<stamp>", with a number added when a copy of other bytes took the name
// within the same second.
QString freeAsideName(const QString &path)
{
    const QString base = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// Logs why the file was not saved, and hands the cause to the caller that asked for it.
bool refuse(const QString &path, const QString &cause, QString *causeOut, const char *consequence = nullptr)
{
    if (consequence)
        qWarning().noquote() << "Cannot save" << path << '-' << cause << '-' << consequence;
    else
        qWarning().noquote() << "Cannot save" << path << '-' << cause;
    if (causeOut)
        *causeOut = cause;
    return false;
}

const char kPreviousKept[] = "the previous file is kept";

// The derived file: written to a temporary file beside it, closed, then renamed over it. The
// rename replaces the name at once, so a reader never sees a part of the file, and two saves
// under the same name (the icon cache's makers on two threads) each leave a whole file.
bool writeDerived(const QString &path, const QByteArray &bytes, QString *cause)
{
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.saving-XXXXXX"));
    // Unbuffered, as write() saves, so a failed write names its cause; QFile's open() takes the
    // mode that QTemporaryFile hides.
    if (!static_cast<QFile &>(file).open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return refuse(path, file.errorString(), cause);
    if (!SafeFile::writeAll(file, bytes))
        return refuse(path, file.errorString(), cause, kPreviousKept);
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return refuse(path, QStringLiteral("it cannot replace the previous file"), cause);
    file.setAutoRemove(false);
    return true;
}

// Held shared by every save, and by endSaves() for good.
std::shared_mutex &savesUnderWay()
{
    static std::shared_mutex saves;
    return saves;
}

} // namespace

bool SafeFile::write(const QString &path, const QByteArray &bytes, Durability durability, QString *cause)
{
    const std::shared_lock saving(savesUnderWay());
    // A link in a derived file's place is replaced, never written through: what it points to is
    // not the program's. Anything else that is no regular file (a folder, a device, a FIFO, a
    // socket, also behind a link to one) is never replaced.
    const QFileInfo info(path);
    const bool replacesLink = durability == Durability::Derived && info.isSymLink();
    if (!replacesLink && info.exists() && !info.isFile())
        return refuse(path, QStringLiteral("it is no regular file"), cause);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return refuse(path, QStringLiteral("the folder cannot be created"), cause);
    if (durability == Durability::Derived)
        return writeDerived(path, bytes, cause);
    // Unbuffered, so no write waits for a flush inside commit(), where its failure would go
    // unseen.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return refuse(path, file.errorString(), cause);
    if (!SafeFile::writeAll(file, bytes) || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return refuse(path, error, cause, kPreviousKept);
    }
    return true;
}

bool SafeFile::writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

void SafeFile::endSaves()
{
    savesUnderWay().lock();
}

QString SafeFile::keepAside(const QString &path)
{
    QByteArray bytes;
    const Reading reading = readFile(path, bytes, -1);
    if (reading == Reading::Failed) {
        // It could be opened, so it holds what the user had, though not all of it could be read
        // now: a copy would be cut short, and moving it would lose it for the next start.
        qWarning().noquote() << path << "could not be used; it could not be read whole, so no copy of it could be kept";
        return {};
    }
    if (reading == Reading::Whole) {
        const QString earlier = existingCopy(path, bytes);
        if (!earlier.isEmpty()) {
            qWarning().noquote() << path << "could not be used; its content is already kept as" << earlier;
            return earlier;
        }
        const QString aside = freeAsideName(path);
        if (SafeFile::write(aside, bytes)) {
            qWarning().noquote() << path << "could not be used; a copy is kept as" << aside;
            return aside;
        }
        // A file that was read stays where it is: the run shows what it read, and should its
        // saves fail as well (a full disk), a moved file would leave the next start with none.
        qWarning().noquote() << path << "could not be used, and no copy of it could be kept";
        return {};
    }
    // Nothing of it could be read: move it out of the way, so that saves can go on.
    return moveAside(path);
}

QString SafeFile::moveAside(const QString &path)
{
    // Renamed by the system alone: where that fails, QFile::rename would fall back on copying,
    // which opens the file, and opening a FIFO blocks for good.
    const QString aside = freeAsideName(path);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        qWarning().noquote() << path << "could not be used; it is moved aside as" << aside;
        return aside;
    }
    qWarning().noquote() << path << "could not be used and could not be kept aside";
    return {};
}

bool SafeFile::readRegular(const QString &path, QByteArray &bytes, qint64 maxSize)
{
    return readFile(path, bytes, maxSize) == Reading::Whole;
}

bool SafeFile::readRegular(const QByteArray &path, QByteArray &bytes, qint64 maxSize)
{
    return readFile(path, bytes, maxSize) == Reading::Whole;
}
