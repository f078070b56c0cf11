#include "iconcache.h"

#include "fileiconengine.h"
#include "safefile.h"
#include "shell.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// The picture of a file within a square of the side, as an icon of the file gives it: a vector
// picture drawn to fit, a raster picture made smaller where it is larger, never larger. Only a
// picture file is read (IconTheme::readPictureFile); null when it cannot be read.
QImage readPicture(const QString &file, int side)
{
    QByteArray bytes;
    if (file.isEmpty() || !IconTheme::readPictureFile(file, bytes))
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const bool vector = reader.format().startsWith("svg");
    if (vector)
        reader.setScaledSize(reader.size().isValid() ? reader.size().scaled(side, side, Qt::KeepAspectRatio)
                                                     : QSize(side, side));
    const QImage image = reader.read();
    if (!vector && (image.width() > side || image.height() > side))
        return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Stores an icon's picture, fitted, and with doubleScale its double-scale picture beside it:
// `twice` where it has more pixels than the picture, else the picture once more, so that a
// double-scale picture that is missing is always one not made yet.
bool store(const QImage &picture, const QImage &twice, const QString &filePath, bool doubleScale)
{
    if (picture.isNull())
        return false;
    const QImage icon = IconCache::fitted(picture);
    if (!IconCache::save(icon, filePath))
        return false;
    if (doubleScale) {
        const bool morePixels = twice.width() > picture.width() || twice.height() > picture.height();
        IconCache::save(morePixels ? IconCache::fitted(twice, 2 * IconCache::IconSize) : icon,
                        IconCache::doubleScaleFile(filePath));
    }
    return true;
}

// Whether the file is there, as `exists` tells, and with doubleScale its double-scale picture.
template<typename Exists>
bool made(const QString &file, bool doubleScale, Exists exists)
{
    return exists(file) && (!doubleScale || exists(IconCache::doubleScaleFile(file)));
}

} // namespace

QString IconCache::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Kavrik/icons");
}

QString IconCache::hashName(const QString &path)
{
    return QString::number(qHash(QStringView(path), size_t(0)), 16);
}

QString IconCache::fileName(const QString &path)
{
    return hashName(path) + QStringLiteral(".png");
}

QString IconCache::directoryFileName(const QString &path)
{
    return QStringLiteral("dir_") + hashName(path) + QStringLiteral(".png");
}

QString IconCache::doubleScaleFile(const QString &filePath)
{
    const QLatin1String suffix(".png");
    if (!filePath.endsWith(suffix))
        return {};
    return filePath.chopped(suffix.size()) + QStringLiteral("@2x") + suffix;
}

QIcon IconCache::icon(const QString &filePath)
{
    QList<FileIconEngine::Picture> pictures{{filePath, IconSize, 1}};
    const QString doubleScale = doubleScaleFile(filePath);
    if (!doubleScale.isEmpty())
        pictures.append({doubleScale, IconSize, 2});
    return QIcon(new FileIconEngine(pictures));
}

bool IconCache::save(const QImage &image, const QString &filePath)
{
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", -1)
        || !SafeFile::write(filePath, png, SafeFile::Durability::Derived))
        return false;
    FileIconEngine::forget(filePath);
    return true;
}

bool IconCache::doubleScaleWanted()
{
    return qGuiApp && qGuiApp->devicePixelRatio() > 1.0;
}

bool IconCache::isMade(const QString &filePath, bool doubleScale)
{
    return made(filePath, doubleScale, [](const QString &file) { return QFileInfo::exists(file); });
}

bool IconCache::isMade(const QString &fileName, bool doubleScale, const QSet<QString> &listed)
{
    return made(fileName, doubleScale, [&listed](const QString &name) { return listed.contains(name); });
}

bool IconCache::needsMaking(const QString &filePath, bool doubleScale)
{
    if (QFileInfo(QDir::cleanPath(filePath)).absolutePath() != QDir::cleanPath(folder()))
        return false;
    if (!isMade(filePath, doubleScale))
        return true;
    // A screen at twice the scale draws the double-scale picture alone.
    const QString drawn = doubleScale ? doubleScaleFile(filePath) : filePath;
    if (!FileIconEngine::picture(drawn).isNull())
        return false;
    // Cut short or emptied by a crash of the system, as the saves are not forced to disk.
    qWarning().noquote() << "The cached icon" << drawn << "cannot be read and is made again";
    QFile::remove(drawn);
    return true;
}

QString IconCache::iconFile(const QString &path, const QString &filePath)
{
    const bool doubleScale = doubleScaleWanted();
    if (isMade(filePath, doubleScale))
        return filePath;
    const QIcon icon = Shell::fileIcon(path);
    const QImage picture = icon.pixmap(QSize(IconSize, IconSize), 1.0).toImage();
    // A screen above the normal scale draws the icon from twice the pixels, which it would
    // otherwise enlarge from this picture.
    const QImage twice = doubleScale ? icon.pixmap(QSize(IconSize, IconSize), 2.0).toImage() : QImage();
    return store(picture, twice, filePath, doubleScale) ? filePath : QString();
}

bool IconCache::make(const IconTheme::Source &source, IconTheme::Lookup &themes, const QString &filePath, bool doubleScale)
{
    const QString file = source.file.isEmpty() ? themes.file(source.names, IconSize, 1) : source.file;
    const QImage picture = readPicture(file, IconSize);
    QImage twice;
    if (doubleScale && !picture.isNull()) {
        const QString doubleFile = source.file.isEmpty() ? themes.file(source.names, IconSize, 2) : source.file;
        twice = readPicture(doubleFile, 2 * IconSize);
    }
    return store(picture, twice, filePath, doubleScale);
}
