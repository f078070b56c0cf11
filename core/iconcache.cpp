#include "iconcache.h"

#include "fileiconengine.h"
#include "safefile.h"
#include "shell.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>

namespace {
constexpr int IconSize = 32;
}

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

QPixmap IconCache::fitted(const QPixmap &pixmap)
{
    if (pixmap.width() == IconSize && pixmap.height() == IconSize)
        return pixmap;
    return pixmap.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon IconCache::icon(const QString &filePath)
{
    return filePath.isEmpty() ? QIcon() : QIcon(new FileIconEngine(filePath));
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
    const QPixmap pixmap = Shell::fileIcon(path).pixmap(QSize(IconSize, IconSize), QIcon::Normal, QIcon::Off);
    if (pixmap.isNull())
        return {};
    return save(size == Size::Fitted ? fitted(pixmap) : pixmap, filePath) ? filePath : QString();
}
