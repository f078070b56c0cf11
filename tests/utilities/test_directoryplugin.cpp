/*
 * Tests the cd plugin directly against a sandbox that initTestCase builds once: folders under the
 * home and temporary folders, a work folder made current, and a tree holding every kind of entry.
 * resolvePath rows check how typed text maps to a path. Query rows are flattened by describe into
 * "title|subtitle|type" strings. In execute rows, recorders stand in for the shell's open handler
 * and the file URL handler, so nothing is really opened. Test data writes paths with @home, @work
 * and @tmp, which expand turns into real paths on both sides of each comparison.
 */
#include "chinesetranslation.h"
#include "directoryplugin.h"
#include "fileurlrecorder.h"
#include "iconcache.h"
#include "shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// Opening for writing creates an empty file. A failing QVERIFY2 returns only from this helper, but
// the failure is still recorded for the test.
void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// "@home", "@tmp" and "@work" (the current folder) stand for the sandbox's folders.
QString expand(QString text)
{
    // "@homesub" becomes the home path with "sub" appended: a sibling of the home folder, not a
    // folder inside it.
    text.replace(QStringLiteral("@home"), QDir::homePath());
    text.replace(QStringLiteral("@work"), QDir::tempPath() + QStringLiteral("/work"));
    text.replace(QStringLiteral("@tmp"), QDir::tempPath());
    return text;
}

// Gives "title|subtitle|type", e.g. "Zeta|Folder|navigate"; the icon and the action's data are
// left out.
QString describe(const QVariantMap &row)
{
    const QVariantMap action = row.value(QStringLiteral("action")).toMap();
    return row.value(QStringLiteral("title")).toString() + QLatin1Char('|') + row.value(QStringLiteral("subtitle")).toString()
        + QLatin1Char('|') + action.value(QStringLiteral("type")).toString();
}

} // namespace

class TestDirectoryPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void resolvePath_data();
    void resolvePath();
    void listsFoldersFirstInCodeUnitOrder();
    void specialListings_data();
    void specialListings();
    void execute_data();
    void execute();
    void textsAreTranslated();

private:
    // The tree folder made in initTestCase; the listing, execute and translation tests all read
    // it.
    QString m_tree;
};

void TestDirectoryPlugin::initTestCase()
{
    // The work folder sits under the temporary folder, so ".." from it resolves to @tmp.
    const QString work = expand(QStringLiteral("@work"));
    // "both" exists in the home and the work folder, but "onlyhome" only in the home. This lets
    // the rows tell which folder a relative name is looked up in first.
    for (const QString &dir : {QStringLiteral("@home/sub"), QStringLiteral("@home/both"), QStringLiteral("@home/onlyhome"),
                               QStringLiteral("@homesub"), QStringLiteral("@work/both"), QStringLiteral("@work/empty")})
        QVERIFY(QDir().mkpath(expand(dir)));
    makeFile(expand(QStringLiteral("@home/file.txt")));
    makeFile(expand(QStringLiteral("@work/cwdfile.txt")));
    // Made current only after the work folder exists; relative names and "." resolve against it
    // from here on.
    QVERIFY(QDir::setCurrent(work));

    // A tree with every kind of entry the listing has to sort or leave out.
    m_tree = expand(QStringLiteral("@work/tree"));
    // "Zeta" sorts before "alpha" by code unit ('Z' is 0x5A, 'a' is 0x61), "dotted.dir" is a
    // folder whose name has an extension, and ".hiddendir" must be left out.
    for (const char *dir : {"Zeta", "alpha", "dotted.dir", ".hiddendir"})
        QVERIFY(QDir().mkpath(m_tree + QLatin1Char('/') + QLatin1String(dir)));
    // The two beta files differ only in case, Readme has no extension, and archive.tar.gz has two
    // dots.
    for (const char *file : {"beta.txt", "Beta.txt", "Readme", "archive.tar.gz", ".hidden"})
        makeFile(m_tree + QLatin1Char('/') + QLatin1String(file));
    // linkdir points to a real folder, while broken points to a path that does not exist.
    QVERIFY(QFile::link(m_tree + QStringLiteral("/alpha"), m_tree + QStringLiteral("/linkdir")));
    QVERIFY(QFile::link(m_tree + QStringLiteral("/nowhere"), m_tree + QStringLiteral("/broken")));
    // mkfifo returns 0 on success; the FIFO is neither a file nor a folder, so the listing must
    // skip it.
    QCOMPARE(::mkfifo(QFile::encodeName(m_tree + QStringLiteral("/pipe")).constData(), 0600), 0);
}

void TestDirectoryPlugin::resolvePath_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "@home";
    QTest::newRow("blank") << " \t " << "@home";
    QTest::newRow("tilde") << "~" << "@home";
    QTest::newRow("tilde with blanks") << "  ~ " << "@home";
    QTest::newRow("tilde slash") << "~/sub" << "@home/sub";
    // The tilde is replaced as text, so "~sub" names the home's sibling "@homesub", not
    // "@home/sub".
    QTest::newRow("tilde appends to the home's name") << "~sub" << "@homesub";
    // An empty result means nothing was resolved.
    QTest::newRow("tilde appends, nothing there") << "~nothing" << "";
    // For a relative name, the current folder's match wins over the home's. A file is found only
    // in the home: cwdfile.txt in the current folder resolves to nothing.
    QTest::newRow("relative: current folder first") << "both" << "@work/both";
    QTest::newRow("relative: home when only there") << "onlyhome" << "@home/onlyhome";
    QTest::newRow("relative file in home") << "file.txt" << "@home/file.txt";
    QTest::newRow("relative file only in current folder") << "cwdfile.txt" << "";
    QTest::newRow("file after tilde") << "~/file.txt" << "@home/file.txt";
    QTest::newRow("absolute file") << "@home/file.txt" << "@home/file.txt";
    QTest::newRow("missing") << "no such folder" << "";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("dot") << "." << "@work";
    QTest::newRow("dot dot") << ".." << "@tmp";
    // ".." and "." segments and the trailing slash are cleaned away.
    QTest::newRow("cleaned") << "@home/sub/../sub/./" << "@home/sub";
}

void TestDirectoryPlugin::resolvePath()
{
    QFETCH(QString, args);
    QFETCH(QString, expected);
    // Both sides are expanded, so the plugin only ever sees real paths.
    QCOMPARE(DirectoryPlugin().resolvePath(expand(args)), expand(expected));
}

void TestDirectoryPlugin::listsFoldersFirstInCodeUnitOrder()
{
    const QVariantList rows = DirectoryPlugin().query(m_tree);

    // The first row opens the listed folder itself. Its title is "Open " plus the folder's name,
    // its icon is empty, and its plugin is "cd".
    const QVariantMap folderRow{
        {QStringLiteral("title"), QStringLiteral("Open tree")},
        {QStringLiteral("subtitle"), m_tree},
        {QStringLiteral("icon"), QString()},
        {QStringLiteral("action"),
         QVariantMap{{QStringLiteral("type"), QStringLiteral("openFolder")},
                     {QStringLiteral("data"), m_tree},
                     {QStringLiteral("plugin"), QStringLiteral("cd")}}},
    };
    QCOMPARE(rows.first().toMap(), folderRow);

    // Hidden entries, the broken link and the FIFO are left out; a link to a folder is a folder.
    QStringList listed;
    for (const QVariant &row : rows.mid(1))
        listed.append(describe(row.toMap()));
    // Folders come first, then files, each group sorted by code unit, so uppercase names come
    // before lowercase. The file subtitle is the last extension in uppercase ("GZ" for
    // archive.tar.gz) and is empty with no extension.
    const QStringList expected{
        QStringLiteral("Zeta|Folder|navigate"),
        QStringLiteral("alpha|Folder|navigate"),
        QStringLiteral("dotted.dir|Folder|navigate"),
        QStringLiteral("linkdir|Folder|navigate"),
        QStringLiteral("Beta.txt|TXT|openFile"),
        QStringLiteral("Readme||openFile"),
        QStringLiteral("archive.tar.gz|GZ|openFile"),
        QStringLiteral("beta.txt|TXT|openFile"),
    };
    QCOMPARE(listed, expected);

    // Each row names the icon file of its entry, which the window makes once the row is shown:
    // the listing itself writes none.
    QVERIFY(QDir(IconCache::folder()).removeRecursively());
    for (const QVariant &row : rows.mid(1)) {
        const QVariantMap map = row.toMap();
        // Five keys: title, subtitle, icon, iconSource and action.
        QCOMPARE(map.size(), 5);
        const QVariantMap action = map.value(QStringLiteral("action")).toMap();
        // The data is the path as listed, so linkdir stays linkdir and is not replaced by its
        // target.
        const QString path = m_tree + QLatin1Char('/') + map.value(QStringLiteral("title")).toString();
        QCOMPARE(action.value(QStringLiteral("data")).toString(), path);
        QCOMPARE(action.value(QStringLiteral("plugin")).toString(), QStringLiteral("cd"));
        QCOMPARE(map.value(QStringLiteral("iconSource")).toString(), path);
        QCOMPARE(map.value(QStringLiteral("icon")).toString(),
                 IconCache::folder() + QLatin1Char('/') + IconCache::directoryFileName(path));
    }
    // A second listing after the removal must still leave the icon folder absent.
    DirectoryPlugin().query(m_tree);
    QVERIFY(!QFileInfo::exists(IconCache::folder()));
}

void TestDirectoryPlugin::specialListings_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("rows");

    // The subtitle echoes the typed text untrimmed, spaces included.
    QTest::newRow("a file") << " @home/file.txt " << QStringList{"Directory does not exist| @home/file.txt |none"};
    // The tilde stays as typed in the subtitle.
    QTest::newRow("a file after tilde") << "~/file.txt" << QStringList{"Directory does not exist|~/file.txt|none"};
    // A path that resolves to nothing falls back to listing the home.
    QTest::newRow("nothing there lists home")
        << "no such folder" << QStringList{"Open home|@home|openFolder", "both|Folder|navigate",
                                           "onlyhome|Folder|navigate", "sub|Folder|navigate", "file.txt|TXT|openFile"};
    QTest::newRow("empty folder") << "@work/empty" << QStringList{"Open empty|@work/empty|openFolder"};
    // The root has an empty name, so its title is "Open " followed by nothing.
    QTest::newRow("root has no name") << "/" << QStringList{"Open |/|openFolder"};
}

void TestDirectoryPlugin::specialListings()
{
    QFETCH(QString, args);
    QFETCH(QStringList, rows);

    const QVariantList result = DirectoryPlugin().query(expand(args));
    QStringList described;
    for (const QVariant &row : result)
        described.append(expand(describe(row.toMap())));
    for (QString &row : rows)
        row = expand(row);
    // Only the root's own row is checked; the rows after it depend on the machine.
    if (args == QLatin1String("/"))
        described = described.mid(0, 1); // the machine's own root entries vary
    QCOMPARE(described, rows);

    const QVariantMap first = result.first().toMap();
    // An error row has no "data" key in its action and an empty icon.
    if (rows.first().startsWith(QLatin1String("Directory does not exist"))) {
        // No "data" on a row that runs nothing.
        const QVariantMap none{{QStringLiteral("type"), QStringLiteral("none")}, {QStringLiteral("plugin"), QStringLiteral("cd")}};
        QCOMPARE(first.value(QStringLiteral("action")).toMap(), none);
        QCOMPARE(first.value(QStringLiteral("icon")).toString(), QString());
    }
}

void TestDirectoryPlugin::execute_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("shellAccepts");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("noFolder"); // refused with a warning: no folder stands there

    // The open handler receives the canonical path, as the link row shows by expecting alpha's
    // canonical path for linkdir.
    const QString folder = QFileInfo(expand(QStringLiteral("@home/sub"))).canonicalFilePath();
    const QString file = expand(QStringLiteral("@home/file.txt"));
    // "shell " marks a call to the open handler; a bare path is a file opened through the file URL
    // handler.
    QTest::newRow("openFolder") << "openFolder" << folder << true << true << QStringList{"shell " + folder} << false;
    QTest::newRow("navigate opens like openFolder") << "navigate" << folder << true << true << QStringList{"shell " + folder} << false;
    // A refusal from the shell makes execute return false, but the call is still recorded.
    QTest::newRow("shell refuses") << "navigate" << folder << false << false << QStringList{"shell " + folder} << false;
    QTest::newRow("link to a folder: the folder") << "navigate" << m_tree + QStringLiteral("/linkdir") << true << true
        << QStringList{"shell " + QFileInfo(m_tree + QStringLiteral("/alpha")).canonicalFilePath()} << false;
    // What stands there when the row is chosen counts, not what was listed.
    QTest::newRow("a file now") << "navigate" << file << true << false << QStringList() << true;
    QTest::newRow("gone now") << "openFolder" << folder + QStringLiteral("/gone") << true << false << QStringList() << true;
    // openFile goes through the file URL handler, with the path exactly as given.
    QTest::newRow("openFile") << "openFile" << file << true << true << QStringList{file} << false;
    // Empty data is refused for all three types, and no warning is expected.
    for (const char *type : {"openFolder", "navigate", "openFile"})
        QTest::addRow("%s without data", type) << type << "" << true << false << QStringList() << false;
    // The type must match exactly, case included. The empty entry leaves the type key out
    // altogether (see the insert below).
    for (const char *type : {"OpenFolder", "NAVIGATE", "openfile", "copy", "launch", "none", ""})
        QTest::addRow("type '%s'", type) << type << folder << true << false << QStringList() << false;
}

void TestDirectoryPlugin::execute()
{
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(bool, shellAccepts);
    QFETCH(bool, done);
    QFETCH(QStringList, opened);
    QFETCH(bool, noFolder);

    FileUrlRecorder urls;
    Shell::setOpenHandler([&](const QString &path) {
        urls.opened.append(QStringLiteral("shell ") + path);
        return shellAccepts;
    });
    QVariantMap action{{QStringLiteral("data"), data}, {QStringLiteral("plugin"), QStringLiteral("cd")}};
    if (!type.isEmpty())
        action.insert(QStringLiteral("type"), type);
    if (noFolder)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Not opened: .* is no folder$")));
    const bool result = DirectoryPlugin().execute(action);
    // The handler is reset before comparing because it captures this function's locals by
    // reference; a failing QCOMPARE returns at once and would otherwise leave it installed.
    Shell::setOpenHandler({});

    QCOMPARE(result, done);
    QCOMPARE(urls.opened, opened);
}

void TestDirectoryPlugin::textsAreTranslated()
{
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    DirectoryPlugin plugin;
    const QVariantList listing = plugin.query(m_tree);
    const QVariantList error = plugin.query(expand(QStringLiteral("@home/file.txt")));
    // Removed before comparing, for the same early-return reason as in the calculator test.
    chinese.remove();

    // Row 0 is the tree's own row; row 1 is the first folder (Zeta), whose subtitle is the
    // translated folder label.
    QCOMPARE(listing.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("打开 tree"));
    QCOMPARE(listing.at(1).toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("文件夹"));
    QCOMPARE(error.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("目录不存在"));
}

QTEST_MAIN(TestDirectoryPlugin)
#include "test_directoryplugin.moc"
