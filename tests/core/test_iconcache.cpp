#include "iconcache.h"
#include "icontheme.h"
#include "filesizelimit.h"
#include "shell.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestIconCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesFollowTheHashOfThePathAsGiven();
    void fitted_data();
    void fitted();
    void saveWritesAPngOrNothing();
    void fullDiskLeavesNoIcon();
    void iconFileKeepsAPictureForTwiceTheScale_data();
    void iconFileKeepsAPictureForTwiceTheScale();
    void picturesBeyondTheBoundAreNoIcon_data();
    void picturesBeyondTheBoundAreNoIcon();
    void unusableCacheFilesAreMadeAgain_data();
    void unusableCacheFilesAreMadeAgain();

private:
    // A desktop entry named after the test row whose icon is a picture file of the size.
    static QString entryWithPicture(const QSize &size);
};

QString TestIconCache::entryWithPicture(const QSize &size)
{
    const QString name = QString::number(qHash(QLatin1String(QTest::currentDataTag())), 16);
    const QString picture = QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".png");
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(picture))
        return {};
    const QString entry = QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".desktop");
    QFile file(entry);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[Desktop Entry]\nType=Application\nName=Probe\nExec=true\nIcon=" + QFile::encodeName(picture) + '\n');
    return entry;
}

void TestIconCache::namesFollowTheHashOfThePathAsGiven()
{
    QCOMPARE(IconCache::folder(),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kavrik/icons"));

    const QString path = QStringLiteral("C:/Tools/App.lnk");
    const QString hex = QString::number(qHash(path, size_t(0)), 16);
    QCOMPARE(IconCache::fileName(path), hex + QStringLiteral(".png"));
    QCOMPARE(IconCache::directoryFileName(path), QStringLiteral("dir_") + hex + QStringLiteral(".png"));
    // No normalising: another spelling of the same file is another name.
    QVERIFY(IconCache::fileName(QStringLiteral("C:\\Tools\\App.lnk")) != IconCache::fileName(path));
    QVERIFY(IconCache::fileName(QStringLiteral("c:/tools/app.lnk")) != IconCache::fileName(path));
}

void TestIconCache::fitted_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("result");
    QTest::newRow("32x32 kept") << QSize(32, 32) << QSize(32, 32);
    QTest::newRow("48x48 reduced") << QSize(48, 48) << QSize(32, 32);
    QTest::newRow("16x16 enlarged") << QSize(16, 16) << QSize(32, 32);
    QTest::newRow("64x32 keeps its ratio") << QSize(64, 32) << QSize(32, 16);
}

void TestIconCache::fitted()
{
    QFETCH(QSize, source);
    QFETCH(QSize, result);
    QPixmap pixmap(source);
    pixmap.fill(Qt::blue);
    QCOMPARE(IconCache::fitted(pixmap).size(), result);
}

void TestIconCache::saveWritesAPngOrNothing()
{
    const QString file = IconCache::folder() + QStringLiteral("/") + IconCache::fileName(QStringLiteral("x"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(IconCache::save(image, file));
    QCOMPARE(QImage(file).pixelColor(0, 0), QColor(Qt::red));

    QVERIFY(!IconCache::save(QImage(), file + QStringLiteral(".null")));
    QVERIFY(!QFile::exists(file + QStringLiteral(".null")));
    // A folder that cannot be made: below a plain file.
    QFile(QDir::tempPath() + QStringLiteral("/plain")).open(QIODevice::WriteOnly);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save ")));
    QVERIFY(!IconCache::save(image, QDir::tempPath() + QStringLiteral("/plain/folder/x.png")));
}

void TestIconCache::fullDiskLeavesNoIcon()
{
    const QString file = IconCache::folder() + QStringLiteral("/") + IconCache::fileName(QStringLiteral("full"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save ")));
    {
        FileSizeLimit full(10);
        QVERIFY(!IconCache::save(image, file));
    }
    // No empty icon is left to stand for this path on every later start, and nothing of the
    // broken save stays beside it.
    QVERIFY(!QFile::exists(file));
    QCOMPARE(QDir(IconCache::folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("saving")),
             QStringList());
}

void TestIconCache::iconFileKeepsAPictureForTwiceTheScale_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("doubleScale");
    QTest::addColumn<bool>("anyThread"); // made without Qt's GUI classes, as the icon worker makes it
    for (const bool anyThread : {false, true}) {
        const char *how = anyThread ? "any thread" : "GUI thread";
        QTest::addRow("large, %s", how) << QSize(64, 64) << QSize(32, 32) << QSize(64, 64) << anyThread;
        QTest::addRow("wide, %s", how) << QSize(128, 64) << QSize(32, 16) << QSize(64, 32) << anyThread;
        // Stored all the same, so a missing double-scale picture is always one not made yet.
        QTest::addRow("small: no more pixels, the picture again, %s", how)
            << QSize(16, 16) << QSize(32, 32) << QSize(32, 32) << anyThread;
    }
}

void TestIconCache::iconFileKeepsAPictureForTwiceTheScale()
{
    // The icon of a desktop entry whose picture is a file of the given size. The cache keeps the
    // icon's picture at 32 pixels whatever the scale, and beside it, while a screen is above the
    // normal scale, one with twice the pixels where the icon has them, else the picture again.
    QFETCH(QSize, source);
    QFETCH(QSize, stored);
    QFETCH(QSize, doubleScale);
    QFETCH(bool, anyThread);
    const QString entry = entryWithPicture(source);
    QVERIFY(!entry.isEmpty());

    const QString cached = IconCache::folder() + QLatin1Char('/') + IconCache::fileName(entry);
    if (anyThread) {
        IconTheme::Lookup themes(IconTheme::current());
        QVERIFY(IconCache::make(Shell::iconSource(entry), themes, cached, qApp->devicePixelRatio() > 1));
    } else {
        QCOMPARE(IconCache::iconFile(entry, cached), cached);
    }
    QCOMPARE(QImage(cached).size(), stored);
    const QString besideIt = cached.chopped(4) + QStringLiteral("@2x.png");
    QCOMPARE(QImage(besideIt).size(), qApp->devicePixelRatio() > 1 ? doubleScale : QSize(0, 0));
}

void TestIconCache::picturesBeyondTheBoundAreNoIcon_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("icon");
    QTest::newRow("at the bound") << IconTheme::MaxPictureBytes << true;
    QTest::newRow("a byte beyond") << IconTheme::MaxPictureBytes + 1 << false;
    QTest::newRow("100 GB") << (qint64(100) << 30) << false;
}

void TestIconCache::picturesBeyondTheBoundAreNoIcon()
{
    // A real picture, then nothing up to the size (a sparse file): within the bound every
    // reader of a picture file named from outside finds the picture, beyond it none reads on.
    QFETCH(qint64, size);
    QFETCH(bool, icon);
    const QString tag = QString::number(qHash(QLatin1String(QTest::currentDataTag())), 16);
    const QString themes = QDir::tempPath() + QStringLiteral("/themes-") + tag;
    const QString theme = themes + QStringLiteral("/probe-theme");
    QFile description(theme + QStringLiteral("/index.theme"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/apps")) && description.open(QIODevice::WriteOnly));
    description.write("[Icon Theme]\nName=Probe\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    description.close();
    const QString picture = theme + QStringLiteral("/16x16/apps/probe-icon.png");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    QVERIFY(QFile::resize(picture, size));

    // Off the GUI thread: the theme lookup, and the icon worker's reading of a picture file
    // and of a theme icon.
    IconTheme::Lookup lookup({QStringLiteral("probe-theme"), QStringLiteral("hicolor"), {themes}, {}});
    QCOMPARE(lookup.file({QStringLiteral("probe-icon")}, 16, 1).isEmpty(), !icon);
    const QString cached = IconCache::folder() + QLatin1Char('/') + tag;
    QCOMPARE(IconCache::make({picture, {}, {}}, lookup, cached + QStringLiteral("-file.png"), false), icon);
    QCOMPARE(IconCache::make({{}, {QStringLiteral("probe-icon")}, {}}, lookup, cached + QStringLiteral("-theme.png"), false),
             icon);
    // On the GUI thread: Qt's own reading of the file, and an icon drawn from it.
    QCOMPARE(IconTheme::of({picture, {}, {}}).pixmap(16).isNull(), !icon);
    QCOMPARE(IconCache::icon(picture).pixmap(32).isNull(), !icon);
    QVERIFY(QFile::remove(picture));
}

void TestIconCache::unusableCacheFilesAreMadeAgain_data()
{
    // What a crash of the system leaves of the picture a screen at this scale draws, as the
    // cache's saves are not forced to disk.
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<bool>("half"); // the first half of the picture, else `left`
    QTest::newRow("cut short") << QByteArray() << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("something else") << QByteArray("not a picture") << false;
}

void TestIconCache::unusableCacheFilesAreMadeAgain()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, half);
    const QString entry = entryWithPicture(QSize(64, 64));
    QVERIFY(!entry.isEmpty());
    const bool doubleScale = IconCache::doubleScaleWanted();
    const QString cached = IconCache::folder() + QLatin1Char('/') + IconCache::fileName(entry);
    QCOMPARE(IconCache::iconFile(entry, cached), cached);
    const QString drawn = doubleScale ? IconCache::doubleScaleFile(cached) : cached;
    QFile damaged(drawn);
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    const QByteArray whole = damaged.readAll();
    QVERIFY(damaged.resize(0) && damaged.seek(0));
    damaged.write(half ? whole.left(whole.size() / 2) : left);
    damaged.close();
    // A user's file of the same kind outside the cache folder is never the cache's to remove.
    const QString usersOwn = QDir::tempPath() + QStringLiteral("/users-own.png");
    QFile::remove(usersOwn);
    QVERIFY(QFile::copy(drawn, usersOwn));
    QVERIFY(!IconCache::needsMaking(usersOwn, doubleScale));
    QVERIFY(QFile::exists(usersOwn));

    // Taken as made by its name alone, found unusable once read, and made again.
    QVERIFY(IconCache::isMade(cached, doubleScale));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read and is made again$")));
    QVERIFY(IconCache::needsMaking(cached, doubleScale));
    QVERIFY(!QFile::exists(drawn));
    QCOMPARE(IconCache::iconFile(entry, cached), cached);
    QVERIFY(!IconCache::needsMaking(cached, doubleScale));
    QCOMPARE(QImage(drawn).size(), doubleScale ? QSize(64, 64) : QSize(32, 32));
}

QTEST_MAIN(TestIconCache)
#include "test_iconcache.moc"
