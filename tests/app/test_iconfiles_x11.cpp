// The icon files of the real program on a private X server, each run a user of its own: an
// application whose icon file is far larger than any icon, cached icons as a crash of the
// system leaves them or as a start at the normal scale made them, and "cd" into a folder of
// 20,000 files.
#include "filecontent.h"
#include "hangguard.h"
#include "iconcache.h"
#include "programrun.h"
#include "programwindows.h"
#include "shellfixture.h"
#include "userinput.h"

#include <QDirIterator>
#include <QImage>


using namespace shellfixture;

namespace {

// The icon file that the program's index keeps for an installed application of that name;
// empty while the application is not listed in the program's mirror of them.
QString cachedIconOf(ProgramRun &run, const QString &name)
{
    const QString cache = run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik");
    QDirIterator shortcuts(cache + QStringLiteral("/Start Menu/Programs"), {name + QStringLiteral(".lnk")},
                           QDir::Files | QDir::System, QDirIterator::Subdirectories);
    return shortcuts.hasNext() ? cache + QStringLiteral("/icons/") + IconCache::fileName(shortcuts.next()) : QString();
}

// The picture in a file; null when there is no such file (or no path).
QImage pictureOf(const QString &file)
{
    return file.isEmpty() ? QImage() : QImage(file);
}

// An installed application of that name whose icon is the picture file.
void install(ProgramRun &run, const QString &id, const QString &name, const QString &picture)
{
    writeDesktopEntry(run.folder("XDG_DATA_DIRS"), id,
                      "Name=" + name.toUtf8() + "\nExec=/bin/true\nIcon=" + QFile::encodeName(picture) + '\n');
}

} // namespace

class TestIconFilesX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconFileLargerThanAnyIcon();
    void cachedIconIsMadeAgain_data();
    void cachedIconIsMadeAgain();
    void cdIntoALargeFolder();
};

void TestIconFilesX11::iconFileLargerThanAnyIcon()
{
    // A picture file of 100 GB (sparse) was read whole at every start, which ended the program.
    ProgramRun run;
    const QString data = run.folder("XDG_DATA_DIRS");
    const QString huge = data + QStringLiteral("/huge.png");
    QVERIFY(writeIcon(huge, Qt::red));
    QVERIFY(QFile::resize(huge, qint64(100) << 30));
    install(run, QStringLiteral("huge"), QStringLiteral("Huge Icon"), huge);
    const QString plain = data + QStringLiteral("/plain.png");
    QVERIFY(writeIcon(plain, Qt::blue));
    install(run, QStringLiteral("plain"), QStringLiteral("Plain Icon"), plain);

    // The icons are made in the order of the rows: the huge one is behind when the plain one
    // is made.
    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(!pictureOf(cachedIconOf(run, QStringLiteral("Plain Icon"))).isNull()
                                 || run.program().state() != QProcess::Running,
                             kHangGuardMs);
    QCOMPARE(run.program().state(), QProcess::Running);
    QCOMPARE(pictureOf(cachedIconOf(run, QStringLiteral("Plain Icon"))).pixelColor(16, 16), QColor(Qt::blue));
    QCOMPARE(pictureOf(cachedIconOf(run, QStringLiteral("Huge Icon"))).pixelColor(16, 16) == QColor(Qt::red), false);
    QVERIFY(run.quitsInOrder());
}

void TestIconFilesX11::cachedIconIsMadeAgain_data()
{
    // What the start after the first finds of the icon file the first made, at what scale.
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("doubleScale");
    QTest::newRow("cut short by a crash") << "half" << false;
    QTest::newRow("emptied by a crash") << "nothing" << false;
    QTest::newRow("made at the normal scale, shown at twice") << "whole" << true;
}

void TestIconFilesX11::cachedIconIsMadeAgain()
{
    QFETCH(QString, left);
    QFETCH(bool, doubleScale);
    ProgramRun run;
    const QString picture = run.folder("XDG_DATA_DIRS") + QStringLiteral("/probe.png");
    QVERIFY(writeIcon(picture, Qt::darkGreen, 64));
    install(run, QStringLiteral("probe"), QStringLiteral("Probe Icon"), picture);
    QVERIFY(run.start());
    QString cached;
    QTRY_VERIFY_WITH_TIMEOUT(!pictureOf(cached = cachedIconOf(run, QStringLiteral("Probe Icon"))).isNull(),
                             kHangGuardMs);
    run.stop();

    const QByteArray whole = contentOf(cached);
    put(cached, left == QLatin1String("half") ? whole.left(whole.size() / 2) : left == QLatin1String("whole") ? whole : QByteArray());
    QVERIFY(!QFileInfo::exists(IconCache::doubleScaleFile(cached)));
    if (doubleScale)
        run.environment().insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    QVERIFY(run.start());
    // Its row on show, named on the command line.
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));
    QVERIFY(typeText(QStringLiteral("Probe Icon")));
    const QString drawn = doubleScale ? IconCache::doubleScaleFile(cached) : cached;
    QTRY_COMPARE_WITH_TIMEOUT(QImage(drawn).size(), doubleScale ? QSize(64, 64) : QSize(32, 32), kHangGuardMs);
    QCOMPARE(QImage(drawn).pixelColor(8, 8), QColor(Qt::darkGreen));
}

void TestIconFilesX11::cdIntoALargeFolder()
{
    // 20,000 files of 8 types: the listing made the icon file of every entry before it showed
    // a row, and the window answered nothing meanwhile. How soon the window answers,
    // bench/measure-cd measures.
    ProgramRun run;
    const QString folder = run.folder("HOME") + QStringLiteral("/listed");
    QVERIFY(QDir().mkpath(folder));
    const char *const types[] = {"txt", "pdf", "png", "cpp", "md", "json", "odt", "html"};
    for (int i = 0; i < 20000; ++i)
        QVERIFY(QFile(folder + QStringLiteral("/file-%1.%2").arg(i).arg(QLatin1String(types[i % 8]))).open(QIODevice::WriteOnly));
    QVERIFY(run.start());
    QVERIFY(waitForKeyboardFocus(shownLauncherId().toULongLong()));

    QVERIFY(typeText(QStringLiteral("cd ") + folder));
    QTest::qWait(300); // into the listing, which begins 120 ms after the last key
    QVERIFY(pressKey(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!launcherShown(), kHangGuardMs);
    const QStringList made = QDir(run.folder("XDG_CACHE_HOME") + QStringLiteral("/Kavrik/icons"))
                                 .entryList({QStringLiteral("dir_*")}, QDir::Files);
    QVERIFY2(made.size() < 1000, qPrintable(QStringLiteral("%1 icon files made").arg(made.size())));
}

QTEST_GUILESS_MAIN(TestIconFilesX11)
#include "test_iconfiles_x11.moc"
