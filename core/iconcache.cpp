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
#include <QPixmap>
#include <QStandardPaths>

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

QPixmap IconCache::fitted(const QPixmap &pixmap, int side)
{
    if (pixmap.width() == side && pixmap.height() == side)
        return pixmap;
    return pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon IconCache::icon(const QString &filePath)
{
    QList<FileIconEngine::Picture> pictures{{filePath, IconSize, 1}};
    const QString doubleScale = doubleScaleFile(filePath);
    if (!doubleScale.isEmpty())
        pictures.append({doubleScale, IconSize, 2});
    return QIcon(new FileIconEngine(pictures));
}

bool IconCache::save(const QPixmap &pixmap, const QString &filePath)
{
    if (pixmap.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !pixmap.save(&buffer, "PNG", -1))
        return false;
    return SafeFile::write(filePath, png);
}

QString IconCache::iconFile(const QString &path, const QString &filePath, Size size)
{
    if (QFile::exists(filePath))
        return filePath;
    const QIcon icon = Shell::fileIcon(path);
    const QPixmap picture = icon.pixmap(QSize(IconSize, IconSize), 1.0);
    if (picture.isNull() || !save(size == Size::Fitted ? fitted(picture) : picture, filePath))
        return {};
    // A screen above the normal scale draws the icon from twice the pixels, which it would
    // otherwise enlarge from this picture. An icon with no more pixels to give keeps to this one.
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        const QPixmap doubleScale = icon.pixmap(QSize(IconSize, IconSize), 2.0);
        if (doubleScale.width() > picture.width() || doubleScale.height() > picture.height())
            save(size == Size::Fitted ? fitted(doubleScale, 2 * IconSize) : doubleScale, doubleScaleFile(filePath));
    }
    return filePath;
}
