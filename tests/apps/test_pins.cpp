// The pinned applications and their file "pins.json".
#include "applauncher.h"
#include "chinesetranslation.h"
#include "filecontent.h"
#include "filesizelimit.h"
#include "hangguard.h"
#include "iconcache.h"
#include "knowncounterparts.h"
#include "shellfixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

// The folder pins.json lives in now, under the generic data location. init removes it, so each
// test starts with no pins file.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Kavrik");
}

// Where earlier versions kept the pins: a folder named after the executable.
QString legacyFolder()
{
    // Unlike dataFolder, this location depends on the application's own name rather than a fixed
    // folder name.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString pinsFile()
{
    return dataFolder() + QStringLiteral("/pins.json");
}

// Writes the bytes as the whole pins file. Tests call it before constructing a launcher, since the
// file is read when the launcher is made.
void writePins(const QByteArray &content)
{
    put(pinsFile(), content);
}

ino_t inodeOf(const QString &path)
{
    struct stat status {};
    // Returns 0 when stat fails. Comparing inodes tells a file left in place from one written anew
    // under the same name, which equal content alone would not show.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QStringList corruptCopies()
{
    // Names of the copies kept beside pins.json. Tests count them and join a name with dataFolder
    // to read its content.
    return copiesBeside(pinsFile());
}

// Each pin as "name|path|icon".
QStringList pinsOf(const AppLauncher &launcher)
{
    // A missing key gives an empty string, so a pin without an icon ends in '|', as in
    // "Calculator|calc|".
    QStringList pins;
    const QVariantList maps = launcher.pinnedApps();
    for (const QVariant &pin : maps) {
        const QVariantMap map = pin.toMap();
        pins.append(map.value(QStringLiteral("name")).toString() + QLatin1Char('|')
                    + map.value(QStringLiteral("path")).toString() + QLatin1Char('|')
                    + map.value(QStringLiteral("icon")).toString());
    }
    return pins;
}

} // namespace

// Tests start from init with neither the current nor the legacy folder present. Each writes the
// pins file it needs before constructing an AppLauncher. Several construct a second launcher to
// check what a later start finds on disk.
class TestPins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void firstRunMakesTwoDefaultPins();
    void defaultPinsWaitForTheCounterparts();
    void firstRunUnderChineseKeepsChineseNames();
    void pinAndUnpin();
    void pinWithoutIconTakesItsIconOnceMade();
    void pinIconThatIsNotMadeIsMadeAgain_data();
    void pinIconThatIsNotMadeIsMadeAgain();
    void loadIsLenient_data();
    void loadIsLenient();
    void repeatedPathsUnpinOneAtATime();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void unreadableFileIsKeptAsideOnce();
    void partlyReadFileIsKeptAsideBeforeTheFirstSave_data();
    void partlyReadFileIsKeptAsideBeforeTheFirstSave();
    void fileThatCannotBeCopiedStays_data();
    void fileThatCannotBeCopiedStays();
    void failedSaveKeepsTheChange();
    void fullDiskKeepsThePreviousFile();
    void legacyFileMovesOnce();
};

void TestPins::initTestCase()
{
    // The desktop has every counterpart, and a start read its applications before.
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    // Points the desktop data search at the fixture folder before any applications are read, so
    // the counterparts written next are the ones found.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    shellfixture::writeCounterparts(data);
    // Leaves behind what a start learns about the installed applications.
    // firstRunMakesTwoDefaultPins depends on this to get its defaults at construction rather than
    // later.
    QVERIFY(readInstalledApplications());
}

void TestPins::init()
{
    // Both folders are removed, so no test sees pins from another. A legacy file left over would
    // otherwise be moved into the new folder.
    QDir(dataFolder()).removeRecursively();
    QDir(legacyFolder()).removeRecursively();
}

void TestPins::firstRunMakesTwoDefaultPins()
{
    {
        AppLauncher launcher;
        // With no pins file and the counterparts already known, construction makes the two
        // defaults with empty icons and writes them at once.
        QCOMPARE(pinsOf(launcher), (QStringList{QStringLiteral("Calculator|calc|"), QStringLiteral("Task Manager|taskmgr|")}));
        QCOMPARE(launcher.pinCount(), 2);
    }
    const QByteArray firstRun =
        R"([{"iconPath":"","name":"Calculator","path":"calc"},{"iconPath":"","name":"Task Manager","path":"taskmgr"}])";
    QCOMPARE(contentOf(pinsFile()), firstRun);

    // The next start reads the file and adds nothing.
    writePins(R"([{"iconPath":"","name":"Calculator","path":"calc"}])");
    // A file is present, even with fewer pins than the defaults, so nothing is added back.
    AppLauncher again;
    QCOMPARE(pinsOf(again), QStringList{QStringLiteral("Calculator|calc|")});
}

void TestPins::defaultPinsWaitForTheCounterparts()
{
    // A first start with nothing of an earlier one in the cache folder: whether the desktop has
    // a calculator and a system monitor is known only once its applications were read.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kavrik"))
                .removeRecursively());
    AppLauncher launcher;
    QSignalSpy changed(&launcher, &AppLauncher::pinsChanged);
    // Without the cache of an earlier read, construction makes no pins and writes no file; the
    // defaults wait for the update.
    QCOMPARE(launcher.pinCount(), 0);
    QVERIFY(!QFileInfo::exists(pinsFile()));

    launcher.updateInstalledApplications();
    QTRY_COMPARE_WITH_TIMEOUT(pinsOf(launcher),
                              (QStringList{QStringLiteral("Calculator|calc|"), QStringLiteral("Task Manager|taskmgr|")}),
                              kHangGuardMs);
    // Two signals, as many as the defaults, so the defaults arrive as two separate changes. The
    // file is written with both.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(contentOf(pinsFile()),
             R"([{"iconPath":"","name":"Calculator","path":"calc"},{"iconPath":"","name":"Task Manager","path":"taskmgr"}])");
}

void TestPins::firstRunUnderChineseKeepsChineseNames()
{
    ChineseTranslation chinese;
    // The translation is in place only for the first launcher, so the default names are made in
    // Chinese and written at that start.
    QVERIFY(chinese.isLoaded());
    { AppLauncher launcher; }
    // Removed before the second launcher, which shows the stored names are shown as written and
    // not translated again when loaded.
    chinese.remove();

    QCOMPARE(QString::fromUtf8(contentOf(pinsFile())),
             QStringLiteral(R"([{"iconPath":"","name":"计算器","path":"calc"},{"iconPath":"","name":"任务管理器","path":"taskmgr"}])"));
    AppLauncher english;
    QCOMPARE(pinsOf(english), (QStringList{QStringLiteral("计算器|calc|"), QStringLiteral("任务管理器|taskmgr|")}));
}

void TestPins::pinAndUnpin()
{
    writePins("[]");
    // The inode is taken before the launcher starts, to check that loading an empty list neither
    // writes nor replaces the file.
    const ino_t untouched = inodeOf(pinsFile());
    AppLauncher launcher;
    QSignalSpy changed(&launcher, &AppLauncher::pinsChanged);
    QCOMPARE(launcher.pinnedApps(), QVariantList());
    QCOMPARE(inodeOf(pinsFile()), untouched); // an empty list is no reason for defaults

    const QString editor = QStringLiteral("/apps/Editor.lnk");
    // An empty path is refused, with no signal and no save.
    QVERIFY(!launcher.pinApp(QString(), QStringLiteral("Nothing"), QString()));
    QVERIFY(launcher.pinApp(editor, QStringLiteral("Editor"), QStringLiteral("/icons/e.png")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(contentOf(pinsFile()), R"([{"iconPath":"/icons/e.png","name":"Editor","path":"/apps/Editor.lnk"}])");

    // The path is the identity, compared exactly.
    QVERIFY(!launcher.pinApp(editor, QStringLiteral("Renamed"), QString()));
    // A lower-case path and a backslash path both count as new pins, so paths get no case folding
    // and no separator change.
    QVERIFY(launcher.pinApp(QStringLiteral("/apps/editor.lnk"), QStringLiteral("lower"), QStringLiteral("i")));
    QVERIFY(launcher.pinApp(QStringLiteral("\\apps\\Editor.lnk"), QStringLiteral("back"), QStringLiteral("i")));
    QCOMPARE(changed.count(), 3);
    QVERIFY(launcher.isPinned(editor));
    QVERIFY(!launcher.isPinned(QStringLiteral("/apps/EDITOR.lnk")));
    QCOMPARE(pinsOf(launcher), (QStringList{QStringLiteral("Editor|/apps/Editor.lnk|/icons/e.png"),
                                            QStringLiteral("lower|/apps/editor.lnk|i"),
                                            QStringLiteral("back|\\apps\\Editor.lnk|i")}));

    // The file's bytes before the miss. A failed unpin returns false, emits nothing and saves
    // nothing.
    const QByteArray beforeMiss = contentOf(pinsFile());
    QVERIFY(!launcher.unpinApp(QStringLiteral("/apps/Missing.lnk")));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(contentOf(pinsFile()), beforeMiss);

    // Only the exact path is removed; the remaining pins keep their order.
    QVERIFY(launcher.unpinApp(QStringLiteral("/apps/editor.lnk")));
    QCOMPARE(pinsOf(launcher), (QStringList{QStringLiteral("Editor|/apps/Editor.lnk|/icons/e.png"),
                                            QStringLiteral("back|\\apps\\Editor.lnk|i")}));
    QVERIFY(launcher.unpinApp(editor));
    QVERIFY(launcher.unpinApp(QStringLiteral("\\apps\\Editor.lnk")));
    // Six signals: three successful pins and three unpins. The refused pin, the duplicate and the
    // miss emitted none.
    QCOMPARE(changed.count(), 6);
    QCOMPARE(launcher.pinCount(), 0);
    // Unpinning the last pin writes "[]". The next start finds that file and does not bring the
    // defaults back.
    QCOMPARE(contentOf(pinsFile()), QByteArray("[]"));

    AppLauncher nextStart;
    QCOMPARE(nextStart.pinCount(), 0);
}

void TestPins::pinWithoutIconTakesItsIconOnceMade()
{
    writePins("[]");
    const QString file = QDir::tempPath() + QStringLiteral("/notes.txt");
    // Creates an empty file so the pinned path exists on disk.
    QFile(file).open(QIODevice::WriteOnly);
    AppLauncher launcher;
    QSignalSpy changed(&launcher, &AppLauncher::pinsChanged);
    QVERIFY(launcher.pinApp(file, QStringLiteral("Notes"), QString()));
    QCOMPARE(pinsOf(launcher), QStringList{QStringLiteral("Notes|") + file + QLatin1Char('|')});

    // The icon is made off the GUI thread; the pin takes it, and the file keeps it.
    const QString icon = IconCache::folder() + QLatin1Char('/') + IconCache::fileName(file);
    QTRY_COMPARE_WITH_TIMEOUT(pinsOf(launcher), QStringList{QStringLiteral("Notes|") + file + QLatin1Char('|') + icon},
                              kHangGuardMs);
    // One signal for the pin and one more when its icon arrives, with the icon path saved to the
    // file.
    QCOMPARE(changed.count(), 2);
    QVERIFY(QFile::exists(icon));
    QVERIFY(contentOf(pinsFile()).contains(QFile::encodeName(icon)));

    // Once made, the icon is taken from the cache at once.
    QVERIFY(launcher.unpinApp(file));
    QVERIFY(launcher.pinApp(file, QStringLiteral("Notes"), QString()));
    QCOMPARE(pinsOf(launcher), QStringList{QStringLiteral("Notes|") + file + QLatin1Char('|') + icon});
}

void TestPins::pinIconThatIsNotMadeIsMadeAgain_data()
{
    // What stands under the pin's icon file in the cache at start.
    QTest::addColumn<QByteArray>("left");
    // "there" says whether anything stands at the icon's place at all. The rows "nothing" and
    // "empty, after a crash" carry the same empty bytes and differ only in this flag.
    QTest::addColumn<bool>("there");
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    // A valid PNG is made in memory; its first half then gives a file that starts like an image
    // but cannot be decoded.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("empty, after a crash") << QByteArray() << true;
    QTest::newRow("cut short, after a crash") << png.left(png.size() / 2) << true;
}

void TestPins::pinIconThatIsNotMadeIsMadeAgain()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, there);
    // The data tag goes into the file name, so each row has its own cache entry and cannot see
    // another row's icon.
    const QString file = QDir::tempPath() + QStringLiteral("/pinned-") + QLatin1String(QTest::currentDataTag()) + QStringLiteral(".txt");
    QFile(file).open(QIODevice::WriteOnly);
    const QString icon = IconCache::folder() + QLatin1Char('/') + IconCache::fileName(file);
    // Removed first, since an earlier row or run may have left a good icon at this place.
    QFile::remove(icon);
    if (there)
        put(icon, left);
    writePins(QJsonDocument(QJsonArray{QJsonObject{{"name", "Notes"}, {"path", file}, {"iconPath", icon}}}).toJson());
    if (there)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read and is made again$")));

    AppLauncher launcher;
    // extractMissingIcons remakes the icon. The pin keeps the icon path it was loaded with, and
    // that path holds a readable image once the work is done.
    launcher.extractMissingIcons();
    QTRY_VERIFY_WITH_TIMEOUT(!QImage(icon).isNull(), kHangGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(pinsOf(launcher), QStringList{QStringLiteral("Notes|") + file + QLatin1Char('|') + icon},
                              kHangGuardMs);
}

void TestPins::loadIsLenient_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("pins");
    // Members are read by name and unknown ones ignored. A missing value, or one that is not a
    // string, becomes an empty string.
    QTest::newRow("members in any order, extra ones ignored")
        << QByteArray(R"([{"path":"p","extra":1,"iconPath":"i","name":"n"}])") << QStringList{QStringLiteral("n|p|i")};
    QTest::newRow("missing icon stays empty") << QByteArray(R"([{"name":"n","path":"calc"}])")
                                              << QStringList{QStringLiteral("n|calc|")};
    QTest::newRow("values that are no strings") << QByteArray(R"([{"name":5,"path":"p","iconPath":true}])")
                                                << QStringList{QStringLiteral("|p|")};
}

void TestPins::loadIsLenient()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, pins);
    writePins(content);
    AppLauncher launcher;
    QCOMPARE(pinsOf(launcher), pins);
    // Loading does not rewrite the file, even when members were ignored or values were not
    // strings.
    QCOMPARE(contentOf(pinsFile()), content);
}

void TestPins::repeatedPathsUnpinOneAtATime()
{
    writePins(R"([{"name":"first","path":"p","more":1},{"name":"second","path":"p"}])");
    AppLauncher launcher;
    // Each unpin removes only the first pin with the path. The save writes the remaining pin in
    // full form, with an empty iconPath.
    QVERIFY(launcher.unpinApp(QStringLiteral("p")));
    QCOMPARE(contentOf(pinsFile()), QByteArray(R"([{"iconPath":"","name":"second","path":"p"}])"));
    QVERIFY(launcher.unpinApp(QStringLiteral("p")));
    QVERIFY(!launcher.isPinned(QStringLiteral("p")));
}

void TestPins::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    // Anything that is not a JSON array counts as unreadable, down to an empty file.
    QTest::newRow("not JSON") << QByteArray("[{\"name\":");
    QTest::newRow("an object") << QByteArray(R"({"name":"n","path":"p"})");
    QTest::newRow("a bare string") << QByteArray(R"("calc")");
    QTest::newRow("empty") << QByteArray();
}

void TestPins::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    writePins(content);
    // The warning is expected while constructing the launcher, which is when the file is judged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be used; a copy is kept as")));
    AppLauncher launcher;
    QCOMPARE(launcher.pinCount(), 0);
    // The original stays in place at load. Only a copy is made, and the next save is what replaces
    // the file.
    QCOMPARE(contentOf(pinsFile()), content);
    const QStringList copies = corruptCopies();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(contentOf(dataFolder() + QLatin1Char('/') + copies.first()), content);

    // The user's next pin writes a fresh file; the copy stays.
    QVERIFY(launcher.pinApp(QStringLiteral("calc"), QStringLiteral("Calculator"), QStringLiteral("i")));
    QCOMPARE(contentOf(pinsFile()), QByteArray(R"([{"iconPath":"i","name":"Calculator","path":"calc"}])"));
    QCOMPARE(corruptCopies(), copies);
}

void TestPins::unreadableFileIsKeptAsideOnce()
{
    writePins("not json");
    // Three starts on the same bad content leave one copy, so content already set aside is not
    // copied again. Different bad content gets a copy of its own.
    for (int start = 0; start < 3; ++start) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be used")));
        AppLauncher launcher;
    }
    QCOMPARE(corruptCopies().size(), 1);

    writePins("not json either");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a copy is kept as")));
    AppLauncher launcher;
    QCOMPARE(corruptCopies().size(), 2);
}

void TestPins::partlyReadFileIsKeptAsideBeforeTheFirstSave_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("saved");
    // An element is kept only if it is an object with a non-empty path. For a repeated key, the
    // last value wins. Members other than name, path and iconPath are shown nowhere and would be
    // lost by a save.
    QTest::newRow("elements that are no pins")
        << QByteArray(R"([5,{"name":"kept","path":"p"},null,{"name":"no path"},{"path":""}])") << "kept|p|"
        << QByteArray(R"([{"iconPath":"","name":"kept","path":"p"}])");
    QTest::newRow("a key of someone else's") << QByteArray(R"([{"name":"n","path":"p","note":"keep me"}])") << "n|p|"
                                             << QByteArray(R"([{"iconPath":"","name":"n","path":"p"}])");
    QTest::newRow("a value of another type") << QByteArray(R"([{"name":123,"path":"p"}])") << "|p|"
                                             << QByteArray(R"([{"iconPath":"","name":"","path":"p"}])");
    QTest::newRow("a key written twice") << QByteArray(R"([{"name":"first","name":"second","path":"p"}])")
                                         << "second|p|" << QByteArray(R"([{"iconPath":"","name":"second","path":"p"}])");
}

void TestPins::partlyReadFileIsKeptAsideBeforeTheFirstSave()
{
    // What a save would not carry through is not shown, and the file is not touched until a
    // save would drop it: then a copy is kept first, once.
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    writePins(content);
    AppLauncher launcher;
    QCOMPARE(pinsOf(launcher), QStringList{shown});
    // Nothing is written at load: the file keeps its bytes and no copy exists yet.
    QCOMPARE(contentOf(pinsFile()), content);
    QVERIFY(corruptCopies().isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a copy is kept as")));
    // Pin then unpin means two saves. One copy is left after both, with the original content, so
    // the copy is made before the first save only.
    QVERIFY(launcher.pinApp(QStringLiteral("calc"), QStringLiteral("Calculator"), QStringLiteral("i")));
    QVERIFY(launcher.unpinApp(QStringLiteral("calc")));
    const QStringList copies = corruptCopies();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(contentOf(dataFolder() + QLatin1Char('/') + copies.first()), content);
    // The final file holds only what was shown, in full form. The unread parts survive in the copy
    // alone.
    QCOMPARE(contentOf(pinsFile()), saved);
}

void TestPins::fileThatCannotBeCopiedStays_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("pinsNextStart");
    // One row cannot be loaded at all; the other loads in part. Both must be copied before any
    // save may replace them.
    QTest::newRow("does not load") << QByteArray(R"([{"name":"n","path":"p"},)") << QStringList();
    QTest::newRow("read in part") << QByteArray(R"([{"name":"kept","path":"p"},{"name":"no path"}])")
                                  << QStringList{QStringLiteral("kept|p|")};
}

void TestPins::fileThatCannotBeCopiedStays()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, pinsNextStart);
    writePins(content);

    // A full disk takes the copy (at the start, or before the first save), though a rename
    // would go through: the file stays as it is, and no save of the run replaces it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*pins\\.json\\.corrupt-.* - File too large")));
    // One message when the copy fails, then one refusal for each of the run's two saves.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("pins\\.json could not be used, and no copy of it could be kept")));
    for (int refused = 0; refused < 2; ++refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not saved: .*pins\\.json keeps what could not be read")));
    {
        // The limit is half the content's size, so the copy cannot be written. Wrapping it in
        // optional lets it be lifted partway through the scope.
        std::optional<FileSizeLimit> full(std::in_place, rlim_t(content.size() / 2));
        AppLauncher launcher;
        // The pin is still made in memory and reported as made, though its save is refused.
        QVERIFY(launcher.pinApp(QStringLiteral("calc"), QStringLiteral("Calculator"), QStringLiteral("i")));
        // Lifting the limit does not clear the refusal. The unpin's save is refused as well, so
        // the refusal lasts for the rest of the run.
        full.reset();
        QVERIFY(launcher.unpinApp(QStringLiteral("calc")));
    }
    // After the run, the file is byte for byte as written and no copy exists.
    QCOMPARE(contentOf(pinsFile()), content);
    QVERIFY(corruptCopies().isEmpty());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be used; a copy is kept as")));
    // With the limit gone, the next run keeps one copy, at load or at its first save, and then
    // saves normally.
    AppLauncher nextStart;
    QCOMPARE(pinsOf(nextStart), pinsNextStart);
    QVERIFY(nextStart.pinApp(QStringLiteral("calc"), QStringLiteral("Calculator"), QStringLiteral("i")));
    QCOMPARE(corruptCopies().size(), 1);
}

void TestPins::failedSaveKeepsTheChange()
{
    writePins("[]");
    AppLauncher launcher;
    QSignalSpy changed(&launcher, &AppLauncher::pinsChanged);
    // A folder in the file's place makes every save fail.
    QVERIFY(QFile::remove(pinsFile()));
    QVERIFY(QDir().mkpath(pinsFile()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*pins\\.json")));
    // The change holds though its save failed: pinApp returns true, the signal fires and the list
    // shows the pin. The folder stays where the file was.
    QVERIFY(launcher.pinApp(QStringLiteral("calc"), QStringLiteral("Calculator"), QStringLiteral("i")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(pinsOf(launcher), QStringList{QStringLiteral("Calculator|calc|i")});
    QVERIFY(QFileInfo(pinsFile()).isDir());
}

void TestPins::fullDiskKeepsThePreviousFile()
{
    const QByteArray previous = R"([{"iconPath":"i","name":"Calculator","path":"calc"}])";
    writePins(previous);
    AppLauncher launcher;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot save .*pins\\.json.*previous file is kept")));
    {
        // The 16-byte limit is smaller than any full save, so the write fails partway. The byte
        // comparison after the scope proves the previous file was kept.
        FileSizeLimit full(16);
        QVERIFY(launcher.pinApp(QStringLiteral("/apps/Editor.lnk"), QStringLiteral("Editor"), QStringLiteral("e")));
    }
    QCOMPARE(contentOf(pinsFile()), previous);

    // The next start finds the previous pins, with nothing set aside.
    AppLauncher nextStart;
    QCOMPARE(pinsOf(nextStart), QStringList{QStringLiteral("Calculator|calc|i")});
    // The failed save left nothing that the next load takes for a damaged file.
    QVERIFY(corruptCopies().isEmpty());
}

void TestPins::legacyFileMovesOnce()
{
    const QByteArray legacy = R"([{"iconPath":"","name":"Old","path":"old"}])";
    // A legacy file with none in the new folder is moved on the first start. It arrives with the
    // same bytes, and the old file is gone.
    QVERIFY(QDir().mkpath(legacyFolder()));
    {
        QFile file(legacyFolder() + QStringLiteral("/pins.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(legacy);
    }
    {
        AppLauncher launcher;
        QCOMPARE(pinsOf(launcher), QStringList{QStringLiteral("Old|old|")});
    }
    QCOMPARE(contentOf(pinsFile()), legacy);
    QVERIFY(!QFile::exists(legacyFolder() + QStringLiteral("/pins.json")));

    // A file already in the new folder is never replaced by an old one.
    {
        QFile file(legacyFolder() + QStringLiteral("/pins.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A fresh legacy file written after the move is neither read nor removed. The next start
        // shows the current pins, and "[]" stays in the legacy folder.
        file.write("[]");
    }
    AppLauncher again;
    QCOMPARE(pinsOf(again), QStringList{QStringLiteral("Old|old|")});
    QCOMPARE(contentOf(legacyFolder() + QStringLiteral("/pins.json")), QByteArray("[]"));
}

QTEST_MAIN(TestPins)
#include "test_pins.moc"
