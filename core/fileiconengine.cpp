#include "fileiconengine.h"

#include "icontheme.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

QImage readPicture(const QString &file)
{
    QByteArray bytes;
    if (!IconTheme::readPictureFile(file, bytes))
        return {};
    // Named as a PNG file, it is read as one: guessing its format would first load every
    // image-format plugin there is, which costs a start more than the picture itself.
    if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return QImage::fromData(bytes);
}

// The pictures read last, by file, null ones included (so a missing file is not looked for at
// every repaint), costed by their bytes: enough for far more rows than a window shows at once.
// Images rather than pixmaps, so they may outlive the application object at exit; behind a
// lock, since a file saved anew on a worker thread is forgotten from there.
struct Pictures
{
    QMutex mutex;
    QCache<QString, QImage> images{2 * 1024 * 1024};
};

Pictures &pictures()
{
    static Pictures pictures;
    return pictures;
}

} // namespace

QImage FileIconEngine::picture(const QString &file)
{
    Pictures &read = pictures();
    // Read under the lock, so that a file saved anew meanwhile is not forgotten before its older
    // picture is kept; a read is bounded, so a thread that forgets a file waits little.
    const QMutexLocker lock(&read.mutex);
    if (const QImage *picture = read.images.object(file))
        return *picture;
    QImage picture = readPicture(file);
    read.images.insert(file, new QImage(picture), qMax<qsizetype>(picture.sizeInBytes(), 1));
    return picture;
}

void FileIconEngine::forget(const QString &file)
{
    Pictures &read = pictures();
    const QMutexLocker lock(&read.mutex);
    read.images.remove(file);
}

FileIconEngine::FileIconEngine(QList<Picture> pictures)
    : m_pictures(std::move(pictures))
{
}

int FileIconEngine::pixelSide(qsizetype index) const
{
    return m_pictures.at(index).side * m_pictures.at(index).scale;
}

QSize FileIconEngine::shownSize(const QSize &within) const
{
    int side = 0;
    for (const Picture &picture : m_pictures)
        side = std::max(side, picture.side);
    // Like any icon, it is made smaller to fit, never larger.
    return QSize(side, side).scaled(within.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
}

QImage FileIconEngine::pictureFor(int pixels) const
{
    // The smallest picture with enough pixels first, then the larger ones, then the smaller ones
    // from the largest down: a picture that cannot be read gives way to the next best, as a
    // picture for screens at twice the scale need not exist.
    QList<qsizetype> order(m_pictures.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) { return pixelSide(a) < pixelSide(b); });
    const auto firstLarge = std::find_if(order.begin(), order.end(), [&](qsizetype i) { return pixelSide(i) >= pixels; });
    std::reverse(order.begin(), firstLarge);
    std::rotate(order.begin(), firstLarge, order.end());
    for (qsizetype index : order) {
        const QImage picture = FileIconEngine::picture(m_pictures.at(index).file);
        if (!picture.isNull())
            return picture;
    }
    return {};
}

QPixmap FileIconEngine::scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale)
{
    // The size asked for is in device pixels, `scale` of them to a logical pixel.
    const QSize pixels = shownSize(size / scale) * scale;
    if (pixels.isEmpty())
        return {};
    const QImage picture = pictureFor(std::max(pixels.width(), pixels.height()));
    if (picture.isNull() || picture.size() == picture.size().scaled(pixels, Qt::KeepAspectRatio))
        return QPixmap::fromImage(picture);
    return QPixmap::fromImage(picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap FileIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

void FileIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = scaledPixmap(rect.size() * ratio, mode, state, ratio);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);
    const QSize shown = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                      (rect.height() - shown.height()) / 2),
                              shown),
                        picture);
}

QSize FileIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return shownSize(size);
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // The sizes on a screen at the normal scale; the denser pictures show the same sizes.
    QList<QSize> sizes;
    for (const Picture &picture : m_pictures) {
        const QSize size(picture.side, picture.side);
        if (picture.scale == 1 && !sizes.contains(size))
            sizes.append(size);
    }
    return sizes;
}

QIconEngine *FileIconEngine::clone() const
{
    return new FileIconEngine(*this);
}

QString FileIconEngine::key() const
{
    return QStringLiteral("FileIconEngine");
}
