// The index: built-in entries, the Start Menu scan over fixture folders, search and icons.
// The installed applications are the counterparts of the built-in entries alone, read once
// before the tests; the all-users folder holds only what a test puts there.
#include "applauncher.h"
#include "chinesetranslation.h"
#include "hangguard.h"
#include "iconcache.h"
#include "knowncounterparts.h"
#include "shell.h"
#include "shellfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

namespace {

// Tests the application index. Each test rebuilds the per-user and all-users Start Menu folders
// from short entry strings, builds a fresh AppLauncher over them and compares what its search
// returns, either as names or as "name | description | path" lines. initTestCase points
// XDG_DATA_DIRS at a fixture folder and reads the installed applications once, so the eight
// built-in entries, which wait for their counterparts, can be listed. Where they are listed they
// lead the rows, and the helpers slice them off at index 8. The icon tests call
// extractMissingIcons and then wait for the icon to arrive before reading the cache folder.
QString userFolder()
{
    return Shell::programsFolder(Shell::ProgramsFolder::User);
}

QString allUsersFolder()
{
    return Shell::programsFolder(Shell::ProgramsFolder::AllUsers);
}

// "U:" stands for the per-user folder, "A:" for the all-users folder.
QString fixturePath(const QString &entry)
{
    // Any prefix other than "U:" means the all-users folder. mid(2) drops the two-character prefix
    // in both cases, so "A:Games/Chess.lnk" becomes allUsersFolder() + "/Games/Chess.lnk".
    const QString folder = entry.startsWith(QLatin1String("U:")) ? userFolder() : allUsersFolder();
    return folder + QLatin1Char('/') + entry.mid(2);
}

// "Name->target" makes a symbolic link to the target instead of a file.
void writeStartMenu(const QStringList &files)
{
    // Both folders are wiped first, so each test row scans only its own files and nothing left by
    // an earlier row.
    QDir(userFolder()).removeRecursively();
    QDir(allUsersFolder()).removeRecursively();
    QDir().mkpath(userFolder());
    QDir().mkpath(allUsersFolder());
    for (const QString &entry : files) {
        // An entry such as "U:Link.lnk->Target.txt" splits into two parts. The target is passed as
        // written, so "Target.txt" names the file beside the link, which is where the expected
        // rows look for it.
        const QStringList linkAndTarget = entry.split(QStringLiteral("->"));
        const QString path = fixturePath(linkAndTarget.first());
        QDir().mkpath(QFileInfo(path).path());
        if (linkAndTarget.size() == 2) {
            QVERIFY(QFile::link(linkAndTarget.last(), path));
            continue;
        }
        // An empty file is enough, because the scan judges an entry by its name, its suffix and
        // where it lies, not by its content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// Keeps each row's "name" in the order search returned the rows. Rows without the key give an
// empty string.
QStringList names(const QVariantList &rows)
{
    QStringList result;
    for (const QVariant &row : rows)
        result.append(row.toMap().value(QStringLiteral("name")).toString());
    return result;
}

// Each Start Menu entry as "name | description | path".
QStringList startMenuEntries(const AppLauncher &launcher)
{
    QStringList result;
    // mid(8) skips the eight built-in entries that lead a blank search, leaving only the Start
    // Menu entries in scan order.
    const QVariantList rows = launcher.search(QString()).mid(8);
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        result.append(map.value(QStringLiteral("name")).toString() + QStringLiteral(" | ")
                      + map.value(QStringLiteral("desc")).toString() + QStringLiteral(" | ")
                      + map.value(QStringLiteral("path")).toString());
    }
    return result;
}

} // namespace

class TestAppLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void builtinEntriesComeFirst();
    void builtinEntriesWaitForTheirCounterparts();
    void startMenuScan_data();
    void startMenuScan();
    void noStartMenuFolders();

    void search_data();
    void search();
    void rowsCarryTheFourKeys();
    void chineseTranslation();

    void iconIsCachedUnderItsHashAndReused();
    void browserShowsTheWebBrowsersIcon();
};

void TestAppLauncher::initTestCase()
{
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    // The variable is set before readInstalledApplications, so only the counterparts written into
    // the fixture folder count as installed and this machine's applications stay out.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    shellfixture::writeCounterparts(data);
    QVERIFY(readInstalledApplications());
}

void TestAppLauncher::builtinEntriesComeFirst()
{
    writeStartMenu({QStringLiteral("U:Notepad.lnk")});
    AppLauncher launcher;
    // A query of blanks is trimmed to an empty one, as the "blank query" search row shows, so
    // every entry is listed here.
    const QVariantList rows = launcher.search(QStringLiteral("  "));
    QStringList builtins;
    for (const QVariant &row : rows.mid(0, 8)) {
        const QVariantMap map = row.toMap();
        builtins.append(map.value(QStringLiteral("name")).toString() + QStringLiteral(" | ")
                        + map.value(QStringLiteral("path")).toString() + QStringLiteral(" | ")
                        + map.value(QStringLiteral("desc")).toString());
    }
    QCOMPARE(builtins, (QStringList{
                           QStringLiteral("Notepad | notepad | Windows Notepad"),
                           QStringLiteral("Calculator | calc | Windows Calculator"),
                           QStringLiteral("Paint | mspaint | Windows Paint"),
                           QStringLiteral("Command Prompt | cmd | CMD Command Line"),
                           QStringLiteral("File Explorer | explorer | File Explorer"),
                           QStringLiteral("Task Manager | taskmgr | Windows Task Manager"),
                           QStringLiteral("Settings | ms-settings: | Windows Settings"),
                           QStringLiteral("Browser | https://www.bing.com | Open Bing Search"),
                       }));
    // A shortcut named like a built-in entry is an entry of its own.
    QCOMPARE(names(rows).count(QStringLiteral("Notepad")), 2);
}

void TestAppLauncher::builtinEntriesWaitForTheirCounterparts()
{
    // A first start: nothing of an earlier one in the cache folder. Which of the desktop's
    // applications stand in for the Windows programs, and its web browser, are known only once
    // they were read, after the window is shown; a row offered before could start nothing.
    writeStartMenu({});
    // With the cache folder gone, no counterparts kept from an earlier run can be read, so the
    // built-ins have nothing to stand on yet.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Kavrik"))
                .removeRecursively());
    AppLauncher launcher;
    // No built-in is offered before the counterparts are known, and the Start Menu is empty, so
    // the list is empty.
    QCOMPARE(names(launcher.search(QString())), QStringList());

    QSignalSpy changed(&launcher, &AppLauncher::applicationsChanged);
    // The update reports through applicationsChanged. The spy waits for exactly one emission
    // before the built-ins are expected.
    launcher.updateInstalledApplications();
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kHangGuardMs);
    QCOMPARE(names(launcher.search(QString())).mid(0, 8),
             (QStringList{QStringLiteral("Notepad"), QStringLiteral("Calculator"), QStringLiteral("Paint"),
                          QStringLiteral("Command Prompt"), QStringLiteral("File Explorer"),
                          QStringLiteral("Task Manager"), QStringLiteral("Settings"), QStringLiteral("Browser")}));
}

void TestAppLauncher::startMenuScan_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries"); // "name | description | U: or A: path"

    QTest::newRow("per-user wins over all-users")
        << QStringList{QStringLiteral("A:App.lnk"), QStringLiteral("U:App.lnk")}
        << QStringList{QStringLiteral("App | Start Menu | U:App.lnk")};
    QTest::newRow("per-user sub-folder wins over all-users folder")
        << QStringList{QStringLiteral("A:App.lnk"), QStringLiteral("U:Tools/App.lnk")}
        << QStringList{QStringLiteral("App | Start Menu / Tools | U:Tools/App.lnk")};
    // The folder's own App.lnk hides the copy in Sub, even though Sub/App.lnk is written first.
    QTest::newRow("folder wins over its sub-folder")
        << QStringList{QStringLiteral("U:Sub/App.lnk"), QStringLiteral("U:App.lnk")}
        << QStringList{QStringLiteral("App | Start Menu | U:App.lnk")};
    // Compared without case, "Alpha" sorts before "beta", so the copy in Alpha is kept and the
    // copy in beta is dropped as a duplicate name.
    QTest::newRow("sub-folders in name order without case")
        << QStringList{QStringLiteral("U:beta/App.lnk"), QStringLiteral("U:Alpha/App.lnk")}
        << QStringList{QStringLiteral("App | Start Menu / Alpha | U:Alpha/App.lnk")};
    QTest::newRow("names differing in case are two")
        << QStringList{QStringLiteral("U:app.lnk"), QStringLiteral("U:Other/App.lnk")}
        << QStringList{QStringLiteral("app | Start Menu | U:app.lnk"),
                       QStringLiteral("App | Start Menu / Other | U:Other/App.lnk")};
    // ".LNK" is accepted like ".lnk". Only the final suffix is cut, so "My.App" keeps its dot, and
    // rows come out as b, My.App, X.
    QTest::newRow("suffix in capitals, dots in the name, listing in name order")
        << QStringList{QStringLiteral("U:X.LNK"), QStringLiteral("U:My.App.lnk"), QStringLiteral("U:b.lnk")}
        << QStringList{QStringLiteral("b | Start Menu | U:b.lnk"), QStringLiteral("My.App | Start Menu | U:My.App.lnk"),
                       QStringLiteral("X | Start Menu | U:X.LNK")};
    QTest::newRow("hidden files and other kinds are left out")
        << QStringList{QStringLiteral("U:.Hidden.lnk"), QStringLiteral("U:Site.url"), QStringLiteral("U:readme.txt"),
                       QStringLiteral("U:.Secret/App.lnk"), QStringLiteral("U:Empty/notes.txt")}
        << QStringList();
    // Gone.lnk leads to a missing file and is dropped. Target.txt is dropped for its suffix, so
    // only Link remains.
    QTest::newRow("a link counts where it leads to a file")
        << QStringList{QStringLiteral("U:Target.txt"), QStringLiteral("U:Link.lnk->Target.txt"),
                       QStringLiteral("U:Gone.lnk->Missing.txt")}
        << QStringList{QStringLiteral("Link | Start Menu | U:Link.lnk")};
    // Docs.lnk carries the suffix, so it is an entry even though it leads to a folder. Linked has
    // no suffix, so it is walked like a sub-folder, and Report is listed under the path through
    // the link.
    QTest::newRow("a shortcut to a folder is listed; a link without the suffix is a sub-folder")
        << QStringList{QStringLiteral("U:Papers/Report.lnk"), QStringLiteral("U:Docs.lnk->Papers"),
                       QStringLiteral("U:Linked->Papers")}
        << QStringList{QStringLiteral("Docs | Start Menu | U:Docs.lnk"),
                       QStringLiteral("Report | Start Menu / Linked | U:Linked/Report.lnk")};
    // Deep.lnk lies two levels down and is never reached.
    QTest::newRow("one level of sub-folders only")
        << QStringList{QStringLiteral("U:Sub/Deeper/Deep.lnk"), QStringLiteral("U:Sub/Shallow.lnk")}
        << QStringList{QStringLiteral("Shallow | Start Menu / Sub | U:Sub/Shallow.lnk")};
    QTest::newRow("sub-folder name with a dot")
        << QStringList{QStringLiteral("A:My.Tools/Tool.lnk")}
        << QStringList{QStringLiteral("Tool | Start Menu / My.Tools | A:My.Tools/Tool.lnk")};
    // The expected order follows the folders, not the names: the per-user folder, then its
    // sub-folders, then all-users, so Zed comes last.
    QTest::newRow("order: per-user folder and its sub-folders, then all-users")
        << QStringList{QStringLiteral("A:Zed.lnk"), QStringLiteral("U:Sub/Beta.lnk"), QStringLiteral("U:Gamma.lnk")}
        << QStringList{QStringLiteral("Gamma | Start Menu | U:Gamma.lnk"),
                       QStringLiteral("Beta | Start Menu / Sub | U:Sub/Beta.lnk"),
                       QStringLiteral("Zed | Start Menu | A:Zed.lnk")};
}

void TestAppLauncher::startMenuScan()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    writeStartMenu(files);
    for (QString &entry : entries) {
        // lastIndexOf finds the final separator and +3 steps over " | ". For "App | Start Menu |
        // U:App.lnk" the path starts at "U:", which fixturePath expands into the full folder path.
        const qsizetype pathStart = entry.lastIndexOf(QLatin1String(" | ")) + 3;
        entry = entry.left(pathStart) + fixturePath(entry.mid(pathStart));
    }
    AppLauncher launcher;
    QCOMPARE(startMenuEntries(launcher), entries);
}

void TestAppLauncher::noStartMenuFolders()
{
    writeStartMenu({QStringLiteral("U:App.lnk"), QStringLiteral("A:Other.lnk")});
    // Neither folder can be had: the data and cache folders lie below a plain file. So
    // nothing kept from an earlier start can be read either, the counterparts among it: the
    // built-in entries that need one wait for them, and so do the default pins.
    const QString blocker = QDir::tempPath() + QStringLiteral("/plain-file");
    // A plain file at this path makes every folder below it impossible to create or read.
    QFile(blocker).open(QIODevice::WriteOnly);
    // The old values are saved so they can be restored right after the launcher is built; later
    // tests need the real data and cache folders.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker + QStringLiteral("/cache")));
    const AppLauncher launcher;
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_CACHE_HOME", cache);

    // Neither the two Start Menu entries written above nor any built-in appears, and no default
    // pin was made.
    QCOMPARE(names(launcher.search(QString())), QStringList());
    QCOMPARE(launcher.pinCount(), 0);
}

void TestAppLauncher::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    // These are listed in scan order: the per-user folder, its sub-folder Tools, then the
    // all-users sub-folder Games.
    const QStringList startMenu{QStringLiteral("Audio Mixer 2"), QStringLiteral("计算器"), QStringLiteral("Chess")};
    QStringList everything{QStringLiteral("Notepad"), QStringLiteral("Calculator"), QStringLiteral("Paint"),
                           QStringLiteral("Command Prompt"), QStringLiteral("File Explorer"),
                           QStringLiteral("Task Manager"), QStringLiteral("Settings"), QStringLiteral("Browser")};
    everything += startMenu;

    // A blank query lists the built-ins first, then the Start Menu entries.
    QTest::newRow("blank query lists everything") << QStringLiteral(" \t ") << everything;
    QTest::newRow("trimmed") << QStringLiteral(" note ") << QStringList{QStringLiteral("Notepad")};
    QTest::newRow("case") << QStringLiteral("NOTE") << QStringList{QStringLiteral("Notepad")};
    // The needle is not split into words, so "task man" must occur as written, blank included.
    QTest::newRow("blank inside is part of the needle") << QStringLiteral("task man")
                                                         << QStringList{QStringLiteral("Task Manager")};
    // Every Start Menu entry's description begins with "Start Menu", sub-folder or not, so all
    // three match.
    QTest::newRow("description") << QStringLiteral("start menu") << startMenu;
    QTest::newRow("description of one") << QStringLiteral("bing") << QStringList{QStringLiteral("Browser")};
    QTest::newRow("launch target is not searched") << QStringLiteral("mspaint") << QStringList();
    // "calc" is found in the name "Calculator" and in the description "Windows Calculator", but
    // the row appears once.
    QTest::newRow("name and description both hit: one row")
        << QStringLiteral("calc") << QStringList{QStringLiteral("Calculator")};
    // "audiomixer" finds "Audio Mixer 2" even though its name holds a blank. "mixer2" finds
    // nothing, because the digit is left out.
    QTest::newRow("initials of a Latin name") << QStringLiteral("audiomixer")
                                              << QStringList{QStringLiteral("Audio Mixer 2")};
    QTest::newRow("initials drop digits") << QStringLiteral("mixer2") << QStringList();
    // Chinese names also match their pinyin. The full pinyin runs together without blanks, so
    // "suanqi" matches as part of it while "ji suan" does not.
    QTest::newRow("pinyin initials") << QStringLiteral("JSQ") << QStringList{QStringLiteral("计算器")};
    QTest::newRow("part of the full pinyin") << QStringLiteral("suanqi") << QStringList{QStringLiteral("计算器")};
    QTest::newRow("pinyin has no blanks") << QStringLiteral("ji suan") << QStringList();
    // "2start" would need the end of the name joined to the start of the description, and fields
    // are searched one at a time.
    QTest::newRow("no text spans two fields") << QStringLiteral("2start") << QStringList();
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList();
}

void TestAppLauncher::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    writeStartMenu({QStringLiteral("U:Audio Mixer 2.lnk"), QStringLiteral("U:Tools/计算器.lnk"),
                    QStringLiteral("A:Games/Chess.lnk")});
    AppLauncher launcher;
    QCOMPARE(names(launcher.search(query)), found);
}

void TestAppLauncher::rowsCarryTheFourKeys()
{
    writeStartMenu({});
    AppLauncher launcher;
    const QVariantList rows = launcher.search(QStringLiteral("notepad"));
    // Only the built-in Notepad matches, because the Start Menu is empty.
    QCOMPARE(rows.size(), 1);
    // No icon can be made for the Windows program here: the key is there, empty.
    QCOMPARE(rows.first().toMap(), (QVariantMap{
                                       {QStringLiteral("name"), QStringLiteral("Notepad")},
                                       {QStringLiteral("path"), QStringLiteral("notepad")},
                                       {QStringLiteral("desc"), QStringLiteral("Windows Notepad")},
                                       {QStringLiteral("icon"), QString()},
                                   }));
}

void TestAppLauncher::chineseTranslation()
{
    writeStartMenu({QStringLiteral("U:Sub/Tool.lnk")});
    // The translation is loaded before the launcher is built and removed after. The names and
    // descriptions keep the language they were built in.
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    AppLauncher launcher;
    chinese.remove();

    // "jsb" matches the pinyin initials of the translated Notepad name. The English name no longer
    // matches, as the next line shows.
    QCOMPARE(names(launcher.search(QStringLiteral("jsb"))), QStringList{QStringLiteral("记事本")});
    QCOMPARE(names(launcher.search(QStringLiteral("notepad"))), QStringList());
    // The "Start Menu" part of the description is translated, but the sub-folder's own name "Sub"
    // is kept.
    QCOMPARE(launcher.search(QStringLiteral("tool")).value(0).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("开始菜单 / Sub"));
}

void TestAppLauncher::iconIsCachedUnderItsHashAndReused()
{
    writeStartMenu({QStringLiteral("U:Doc.lnk")});
    const QString shortcut = fixturePath(QStringLiteral("U:Doc.lnk"));
    // The cache file name is the shortcut path's qHash with seed 0, written in hex, plus ".png".
    const QString expected = IconCache::folder() + QLatin1Char('/')
        + QString::number(qHash(QStringView(shortcut), size_t(0)), 16) + QStringLiteral(".png");
    QFile::remove(expected);

    {
        // An icon missing from the cache is made after construction, off the GUI thread, and
        // handed over to the entry.
        AppLauncher launcher;
        // Right after construction the missing icon is not there yet, and the key holds an empty
        // string.
        QCOMPARE(launcher.search(QStringLiteral("doc")).value(0).toMap().value(QStringLiteral("icon")).toString(),
                 QString());
        QSignalSpy made(&launcher, &AppLauncher::iconsChanged);
        launcher.extractMissingIcons();
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, kHangGuardMs);
        QCOMPARE(launcher.search(QStringLiteral("doc")).value(0).toMap().value(QStringLiteral("icon")).toString(),
                 expected);
        using IconOfPath = QHash<QString, QString>;
        // The signal's argument maps each shortcut path to the icon file made for it, here exactly
        // one pair.
        QCOMPARE(made.first().first().value<IconOfPath>(), (IconOfPath{{shortcut, expected}}));
        const QImage icon(expected);
        // The icon is stored at 32 by 32 pixels.
        QCOMPARE(icon.size(), QSize(32, 32));
    }

    // An existing file is taken as it is, without being read or written again.
    {
        // The file is truncated to zero bytes so that any rewrite would show. A size still at 0
        // afterwards proves the launcher only took the path.
        QFile file(expected);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    AppLauncher launcher;
    QCOMPARE(launcher.search(QStringLiteral("doc")).value(0).toMap().value(QStringLiteral("icon")).toString(),
             expected);
    QCOMPARE(QFileInfo(expected).size(), 0);
}

void TestAppLauncher::browserShowsTheWebBrowsersIcon()
{
    // The built-in Browser entry, listed and pinned, shows the icon of the web browser that
    // opens its address.
    writeStartMenu({});
    // It names its icon as some do, by a theme name with the file's suffix.
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    // The desktop entry names its icon "netsurf.png", a theme name with a suffix, so finding it
    // requires the lookup to handle the suffix.
    QVERIFY(shellfixture::writeThemeIcon(data, QStringLiteral("netsurf"), Qt::magenta));
    shellfixture::writeDesktopEntry(data, QStringLiteral("counterpart-browser"),
                                    "Name=Counterpart browser\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                                    "Icon=netsurf.png\nExec=/bin/true\n");
    const QString browser = QStringLiteral("https://www.bing.com");
    // The cached Browser icon is removed so it must be made afresh from the fixture's theme icon.
    QFile::remove(IconCache::folder() + QLatin1Char('/') + IconCache::fileName(browser));
    AppLauncher launcher;
    // Pinning the address lets both the search row and the pinned list be checked for the same
    // icon.
    QVERIFY(launcher.pinApp(browser, QStringLiteral("Browser"), QString()));
    launcher.extractMissingIcons();
    // This reads the centre pixel of the icon on the row with the given path. With no such row, or
    // an icon not yet written, it returns an invalid QColor, so the QTRY checks keep polling until
    // the magenta icon appears.
    const auto colourOf = [](const QVariantList &rows, const QString &path) {
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("path")) == path)
                return QImage(map.value(QStringLiteral("icon")).toString()).pixelColor(16, 16);
        }
        return QColor();
    };
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(launcher.search(QStringLiteral("Browser")), browser), QColor(Qt::magenta),
                              kHangGuardMs);
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(launcher.pinnedApps(), browser), QColor(Qt::magenta), kHangGuardMs);
}

QTEST_MAIN(TestAppLauncher)
#include "test_applauncher.moc"
