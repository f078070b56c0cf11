#pragma once

#include "icontheme.h"

#include <QSet>
#include <QString>

class QIcon;
class QImage;

// The per-user folder of cached icon files and the names of the files in it. The application
// index, the file search and the directory browser all go through here, so one path gets the
// same file from each of them.
//
// A file is named after Qt's hash of the path string exactly as given (seed 0, so the name is
// the same in every run) in lower-case hexadecimal. The folder lies in the user's own cache
// folder rather than the shared temporary one, where another user could plant files.
class IconCache
{
public:
    // The side of a cached icon: its pixels in the file, its logical pixels on screen.
    static constexpr int IconSize = 32;

    // $XDG_CACHE_HOME/Kavrik/icons (~/.cache/Kavrik/icons by default).
    static QString folder();

    // "<hash>.png": the name the index and the file search store an icon under.
    static QString fileName(const QString &path);
    // "dir_<hash>.png": the name the directory browser stores an icon under.
    static QString directoryFileName(const QString &path);
    // "<name>@2x.png" beside an icon file "<name>.png": the same icon with twice the pixels, for
    // screens above the normal scale. Empty for other names.
    static QString doubleScaleFile(const QString &filePath);

    // The picture (a QPixmap or a QImage) scaled to fit a square of the side with its aspect
    // ratio kept; one that fits exactly is returned as is.
    template<typename Picture>
    static Picture fitted(const Picture &picture, int side = IconSize)
    {
        if (picture.width() == side && picture.height() == side)
            return picture;
        return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The icon of an icon file, drawn in a 32x32 place at every scale (on a screen at twice
    // the scale from the file's double-scale picture where there is one), read when first
    // drawn, and only if the path then names a picture file (IconTheme::isPictureFile). An
    // empty or unreadable file keeps the place and draws nothing.
    static QIcon icon(const QString &filePath);
    // Writes the picture as PNG through the checked save, so a broken write leaves no file
    // under the final name; an icon that drew the file before draws the new picture. The files
    // are derived data: a save is not forced to disk (SafeFile::Durability::Derived), so a
    // crash of the system may leave one cut short or empty (see needsMaking()).
    static bool save(const QImage &image, const QString &filePath);

    // Whether icons are made with their double-scale pictures: while a screen is above the
    // normal scale. GUI thread.
    static bool doubleScaleWanted();
    // Whether the icon file is made, told by names alone (no file is read): it is there and,
    // with doubleScale, so is its double-scale picture. At that scale every icon is made with
    // one (the icon's own picture where it has no more pixels to give), so an icon made at
    // the normal scale is made again once a screen is above it.
    static bool isMade(const QString &filePath, bool doubleScale);
    // The same, told by the file names a listing of the cache folder gave.
    static bool isMade(const QString &fileName, bool doubleScale, const QSet<QString> &listed);
    // Whether a file of the cache folder is to be made (again): it is not made, or a picture of
    // it that a screen at this scale draws does not decode, which is then removed. The pictures
    // are read as icon() draws them, once for both. False for a file outside the cache folder,
    // which is not the cache's to make. GUI thread.
    static bool needsMaking(const QString &filePath, bool doubleScale);

    // The icon file filePath, fitted, for the path: a file already made (isMade()) is the
    // icon, unread; otherwise the shell's 32x32 icon of the path is stored there first and,
    // while a screen is above the normal scale, its double-scale picture beside it. Empty when
    // the path has no icon or it cannot be stored. GUI thread.
    static QString iconFile(const QString &path, const QString &filePath);
    // The icon file filePath, fitted, made from a source (Shell::iconSource) without Qt's GUI
    // classes, so on any thread: its picture file or theme icon is read, decoded and scaled
    // here, and with doubleScale a double-scale picture stored beside it. False when the
    // source has no picture of that kind (an icon by file type is iconFile()'s) or it cannot
    // be stored.
    static bool make(const IconTheme::Source &source, IconTheme::Lookup &themes, const QString &filePath,
                     bool doubleScale);

private:
    static QString hashName(const QString &path);
};
