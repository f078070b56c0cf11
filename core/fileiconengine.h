#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>

// An icon drawn from picture files that are read only when the icon is drawn or measured at a
// size close to theirs. A list of a thousand rows then reads the few pictures it shows, not a
// thousand, and an icon offered in many sizes reads the one a window asks for. The pictures read
// last are kept for all icons together, up to a bound, so scrolling through thousands of rows
// does not keep every picture it showed.
//
// An icon has the same size on screen at every scale: it is measured in logical pixels, and a
// screen at twice the scale gets a picture of twice as many pixels, the picture made for that
// scale where there is one, else a smaller one enlarged.
//
// Only picture files are read (IconTheme::isPictureFile): a pipe or device in a picture's place
// would block the reader, and a file far larger than any icon would fill the memory.
class FileIconEngine : public QIconEngine
{
public:
    struct Picture
    {
        QString file;
        int side;      // the square, in logical pixels, the picture is drawn in
        int scale = 1; // the device pixels per logical pixel it was made for (2: for screens at twice the scale)
    };

    // Pictures of one icon in several sizes or scales, in any order. A size is drawn from the
    // smallest picture with at least the pixels it needs, scaled down, else from the largest.
    explicit FileIconEngine(QList<Picture> pictures);

    // The picture of a file as icons draw it, from the pictures read last, which all icons
    // share; null when it cannot be read or decoded. Any thread.
    static QImage picture(const QString &file);
    // Drops the file's picture from those read last, as the file was written anew. Any thread.
    static void forget(const QString &file);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    // The size the icon is drawn at, in logical pixels, within the given one.
    QSize shownSize(const QSize &within) const;
    // The side of a picture in device pixels.
    int pixelSide(qsizetype index) const;
    // The picture to draw a square of this many device pixels from; null when none can be read.
    QImage pictureFor(int pixels) const;

    QList<Picture> m_pictures;
};
