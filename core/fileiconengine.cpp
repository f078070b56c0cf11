#include "fileiconengine.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

QPixmap readPicture(const QString &file)
{
    // Named as a PNG file, it is read as one: guessing its format would first load every
    // image-format plugin there is, which costs a start more than the picture itself.
    if (file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    return QPixmap(file);
}

} // namespace

FileIconEngine::FileIconEngine(const QString &file) : FileIconEngine(QList<Picture>{{file, 0}}) {}

FileIconEngine::FileIconEngine(QList<Picture> pictures)
    : m_pictures(std::move(pictures)), m_loaded(m_pictures.size()), m_tried(m_pictures.size(), false)
{
}

qsizetype FileIconEngine::pictureFor(const QSize &size) const
{
    const int side = std::max(size.width(), size.height());
    for (qsizetype i = 0; i < m_pictures.size(); ++i) {
        if (m_pictures.at(i).side >= side)
            return i;
    }
    return m_pictures.size() - 1;
}

const QPixmap &FileIconEngine::loaded(qsizetype index)
{
    if (!m_tried.at(index)) {
        m_tried[index] = true;
        const QString &file = m_pictures.at(index).file;
        if (file.startsWith(QLatin1Char(':')) || QFileInfo(file).isFile())
            m_loaded[index] = readPicture(file);
    }
    return m_loaded.at(index);
}

QPixmap FileIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    if (size.isEmpty() || m_pictures.isEmpty())
        return {};
    const QPixmap &picture = loaded(pictureFor(size));
    // Like any icon, a picture is scaled down to fit, never up.
    if (picture.isNull() || (picture.width() <= size.width() && picture.height() <= size.height()))
        return picture;
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void FileIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);
    const QSize shown = picture.deviceIndependentSize().toSize();
    painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                                      (rect.height() - shown.height()) / 2),
                              shown),
                        picture);
}

QSize FileIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (m_pictures.isEmpty())
        return {};
    const qsizetype index = pictureFor(size);
    const int side = m_pictures.at(index).side;
    if (side > 0) {
        const int shown = std::min({size.width(), size.height(), side});
        return {shown, shown};
    }
    return pixmap(size, mode, state).size();
}

QList<QSize> FileIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (qsizetype i = 0; i < m_pictures.size(); ++i) {
        const int side = m_pictures.at(i).side;
        const QSize size = side > 0 ? QSize(side, side) : loaded(i).size();
        if (!size.isEmpty())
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
