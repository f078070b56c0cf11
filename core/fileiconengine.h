#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>

// An icon drawn from picture files that are read only when the icon is first drawn or measured
// at a size close to theirs. A list of a thousand rows then reads the few pictures it shows, not
// a thousand, and an icon offered in many sizes reads the one a window asks for.
//
// Only regular files are read: a pipe or device in a picture's place would block the reader.
class FileIconEngine : public QIconEngine
{
public:
    struct Picture
    {
        QString file;
        int side = 0; // the picture's square side; 0 when only reading it tells its size
    };

    // One picture of any size.
    explicit FileIconEngine(const QString &file);
    // Square pictures in ascending sizes: the smallest one at least as large as asked for is
    // read and scaled down, else the largest.
    explicit FileIconEngine(QList<Picture> pictures);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    qsizetype pictureFor(const QSize &size) const;
    const QPixmap &loaded(qsizetype index);

    QList<Picture> m_pictures;
    QList<QPixmap> m_loaded;
    QList<bool> m_tried;
};
