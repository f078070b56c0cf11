#include "iconcache.h"

#include "fileiconengine.h"
#include "safefile.h"
#include "shell.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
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

} // namespace

QString IconCache::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/Kavrik/icons");
}

bool IconCache::makeFolder()
{
    return QDir().mkpath(folder());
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
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", -1))
        return false;
    return SafeFile::write(filePath, png, SafeFile::Durability::Derived);
}

QString IconCache::iconFile(const QString &path, const QString &filePath, Size size)
{
    if (QFile::exists(filePath))
        return filePath;
    const QIcon icon = Shell::fileIcon(path);
    const QPixmap picture = icon.pixmap(QSize(IconSize, IconSize), 1.0);
    if (picture.isNull() || !save((size == Size::Fitted ? fitted(picture) : picture).toImage(), filePath))
        return {};
    // A screen above the normal scale draws the icon from twice the pixels, which it would
    // otherwise enlarge from this picture. An icon with no more pixels to give keeps to this one.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        const QPixmap doubleScale = icon.pixmap(QSize(IconSize, IconSize), 2.0);
        if (doubleScale.width() > picture.width() || doubleScale.height() > picture.height())
            save((size == Size::Fitted ? fitted(doubleScale, 2 * IconSize) : doubleScale).toImage(),
                 doubleScaleFile(filePath));
    }
    return filePath;
}

bool IconCache::make(const IconTheme::Source &source, IconTheme::Lookup &themes, const QString &filePath, bool doubleScale)
{
    const QString file = source.file.isEmpty() ? themes.file(source.names, IconSize, 1) : source.file;
    const QImage picture = readPicture(file, IconSize);
    if (picture.isNull() || !save(fitted(picture), filePath))
        return false;
    // As iconFile(): a double-scale picture only where the icon has more pixels to give.
    if (doubleScale) {
        const QString doubleFile = source.file.isEmpty() ? themes.file(source.names, IconSize, 2) : source.file;
        const QImage twice = readPicture(doubleFile, 2 * IconSize);
        if (twice.width() > picture.width() || twice.height() > picture.height())
            save(fitted(twice, 2 * IconSize), doubleScaleFile(filePath));
    }
    return true;
}
