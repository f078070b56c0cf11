/*
 * Checks the file-search plugin against a recording index that is handed to it at construction.
 * Each test sets what the index answers, then compares the rows that query builds and the calls
 * the index saw. Rows are maps with a title, a subtitle, an icon and an action map naming its type
 * and the plugin; the two helpers build the message and result forms. Further tests cover the
 * fifty-row limit, the on-disk icon cache, which actions execute opens through a URL recorder, and
 * the Chinese texts shown while a translation is loaded.
 */
#include "chinesetranslation.h"
#include "fileplugin.h"
#include "fileurlrecorder.h"
#include "iconcache.h"
#include "recordingfileindex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

// A message row carries no icon and an action of type none, so choosing it does nothing.
QVariantMap messageRow(const QString &title, const QString &subtitle)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), QString()},
            {QStringLiteral("action"),
             QVariantMap{{QStringLiteral("type"), QStringLiteral("none")}, {QStringLiteral("plugin"), QStringLiteral("file")}}}};
}

// A result row opens its full path; its title and subtitle are the file name and its directory.
QVariantMap resultRow(const QString &title, const QString &subtitle, const QString &path)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), QString()}, // these paths do not exist: no icon
            {QStringLiteral("action"),
             QVariantMap{{QStringLiteral("type"), QStringLiteral("openFile")},
                         {QStringLiteral("data"), path},
                         {QStringLiteral("plugin"), QStringLiteral("file")}}}};
}

// index is declared first, so it exists when plugin is built. The plugin then owns it through the
// unique_ptr, and the raw pointer stays usable for setting answers and reading calls while the
// Plugin lives.
struct Plugin
{
    RecordingFileIndex *index = new RecordingFileIndex;
    FilePlugin plugin{std::unique_ptr<FileIndex>(index)};
};

} // namespace

class TestFilePlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blankTextAsksNothing_data();
    void blankTextAsksNothing();
    void answers_data();
    void answers();
    void atMostFiftyRows();
    void iconFilesAreMadeOnceAndReused();
    void execute_data();
    void execute();
    void textsAreTranslated();
};

void TestFilePlugin::blankTextAsksNothing_data()
{
    QTest::addColumn<QString>("args");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral(" \t ");
    // U+3000 counts as blank too, so it gets the hint rather than a search.
    QTest::newRow("ideographic space") << QStringLiteral("\u3000");
}

void TestFilePlugin::blankTextAsksNothing()
{
    QFETCH(QString, args);
    Plugin p;
    const QVariantList rows = p.plugin.query(args);
    QCOMPARE(rows, QVariantList{messageRow("Enter a filename to search", "Powered by plocate for fast search")});
    // A blank query must not touch the index at all.
    QCOMPARE(p.index->calls, QStringList());
}

void TestFilePlugin::answers_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<quint32>("error");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QStringList>("reading"); // the calls between "query" and "reset"

    const QStringList none;
    // A failed search asks the index only for lastError. Code 2 gets the not-available message,
    // and the other codes here get the generic one with the number.
    QTest::newRow("index not available")
        << false << quint32(2) << none
        << QVariantList{messageRow("File index is not available",
                                   "Please install plocate and build its database with updatedb before using file search")}
        << QStringList{"lastError"};
    QTest::newRow("other failure")
        << false << quint32(103) << none << QVariantList{messageRow("Search failed", "Error code: 103")}
        << QStringList{"lastError"};
    // The code is printed as unsigned, so the largest quint32 does not show as -1.
    QTest::newRow("code shown unsigned")
        << false << quint32(4294967295u) << none << QVariantList{messageRow("Search failed", "Error code: 4294967295")}
        << QStringList{"lastError"};
    // The no-match subtitle echoes the query with its blanks kept.
    QTest::newRow("nothing found, text as typed")
        << true << quint32(0) << none << QVariantList{messageRow("No files found", " two words ")}
        << QStringList{"numResults"};
    // Each path is split at its last slash into name and folder, so "/data/x/.cfg" gives ".cfg"
    // under "/data/x", and a folder path is listed like a file.
    QTest::newRow("results in the index's order")
        << true << quint32(0) << QStringList{"/data/b.txt", "/data/a folder", "/data/x/.cfg"}
        << QVariantList{resultRow("b.txt", "/data", "/data/b.txt"), resultRow("a folder", "/data", "/data/a folder"),
                        resultRow(".cfg", "/data/x", "/data/x/.cfg")}
        << QStringList{"numResults", "resultFullPathName 0", "resultFullPathName 1", "resultFullPathName 2"};
    // Empty paths are still read, one call per index, but yield no row.
    QTest::newRow("results without a path are skipped")
        << true << quint32(0) << QStringList{"", "/data/b.txt", ""} << QVariantList{resultRow("b.txt", "/data", "/data/b.txt")}
        << QStringList{"numResults", "resultFullPathName 0", "resultFullPathName 1", "resultFullPathName 2"};
    QTest::newRow("no result with a path")
        << true << quint32(0) << QStringList{"", ""} << QVariantList()
        << QStringList{"numResults", "resultFullPathName 0", "resultFullPathName 1"};
}

void TestFilePlugin::answers()
{
    QFETCH(bool, succeeds);
    QFETCH(quint32, error);
    QFETCH(QStringList, paths);
    QFETCH(QVariantList, rows);
    QFETCH(QStringList, reading);

    Plugin p;
    p.index->succeeds = succeeds;
    p.index->error = error;
    p.index->paths = paths;
    QCOMPARE(p.plugin.query(QStringLiteral(" two words ")), rows);

    // The text goes on untouched, and every query ends with one reset.
    const QStringList calls = QStringList{"setSearch  two words ", "setMax 50", "setRequestFlags 4", "query"} + reading
        + QStringList{"reset"};
    // The expected "setSearch  two words " has two blanks: one after the call name, then the
    // untouched text with its own leading blank.
    QCOMPARE(p.index->calls, calls);
}

void TestFilePlugin::atMostFiftyRows()
{
    Plugin p;
    // The index reports 80 paths although the plugin asked for at most 50.
    for (int i = 0; i < 80; ++i)
        p.index->paths.append(QStringLiteral("/data/f%1").arg(i));
    const QVariantList rows = p.plugin.query(QStringLiteral("f"));
    QCOMPARE(rows.size(), 50);
    // The first fifty are kept in order, so the last row is f49.
    QCOMPARE(rows.last().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("f49"));
}

void TestFilePlugin::iconFilesAreMadeOnceAndReused()
{
    // The file must exist for an icon to be made; the result rows above use paths that do not
    // exist.
    const QString path = QDir::tempPath() + QStringLiteral("/notes.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // A listed file gets the icon file that the application index would give the same path.
    Plugin p;
    p.index->paths = {path};
    const QString icon = p.plugin.query(QStringLiteral("notes")).first().toMap().value(QStringLiteral("icon")).toString();
    QCOMPARE(icon, IconCache::folder() + QLatin1Char('/') + IconCache::fileName(path));
    const QImage image(icon, "PNG");
    // Loading it as PNG with a longer side of 32 confirms that a real 32-pixel image was written.
    QCOMPARE(qMax(image.width(), image.height()), 32);

    // An existing file is reused unread; one under another spelling of the path is another file.
    QFile cached(icon);
    // Overwriting the cached icon with non-image bytes shows whether a later call regenerates it.
    QVERIFY(cached.open(QIODevice::WriteOnly));
    cached.write("kept");
    cached.close();
    QCOMPARE(p.plugin.iconPathForFile(path), icon);
    QVERIFY(cached.open(QIODevice::ReadOnly));
    // The bytes survive, so an existing icon file is returned without being rewritten.
    QCOMPARE(cached.readAll(), QByteArray("kept"));
    cached.close();
    // The doubled slash gives a different cache name, so icon names follow the path text rather
    // than the file it resolves to.
    const QString other = p.plugin.iconPathForFile(QDir::tempPath() + QStringLiteral("//notes.txt"));
    QVERIFY(!other.isEmpty() && other != icon);

    // A deleted cache folder comes back with the next icon stored.
    QVERIFY(QDir(IconCache::folder()).removeRecursively());
    QCOMPARE(p.plugin.iconPathForFile(path), icon);
    QVERIFY(QFile::exists(icon));
}

// Only the exact type openFile with non-empty data is carried out; the plugin key is optional and
// the type is matched case-sensitively.
void TestFilePlugin::execute_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<bool>("done");

    const QString path = QStringLiteral("/srv/a b/report.pdf");
    QTest::newRow("openFile") << QVariantMap{{"type", "openFile"}, {"data", path}, {"plugin", "file"}} << true;
    QTest::newRow("a folder opens the same way") << QVariantMap{{"type", "openFile"}, {"data", "/srv/a b"}} << true;
    QTest::newRow("empty data") << QVariantMap{{"type", "openFile"}, {"data", ""}} << false;
    QTest::newRow("type in other case") << QVariantMap{{"type", "OpenFile"}, {"data", path}} << false;
    QTest::newRow("no type") << QVariantMap{{"data", path}} << false;
    QTest::newRow("none") << QVariantMap{{"type", "none"}, {"data", path}} << false;
}

void TestFilePlugin::execute()
{
    QFETCH(QVariantMap, action);
    QFETCH(bool, done);

    // The recorder's opened list shows what execute asked to open, and stays empty when execute
    // refuses.
    FileUrlRecorder urls;
    QCOMPARE(Plugin().plugin.execute(action), done);
    QCOMPARE(urls.opened, done ? QStringList{action.value("data").toString()} : QStringList());
}

void TestFilePlugin::textsAreTranslated()
{
    ChineseTranslation chinese;
    QVERIFY(chinese.isLoaded());
    Plugin p;
    const QVariantMap hint = p.plugin.query(QString()).first().toMap();
    p.index->succeeds = false;
    p.index->error = FileIndex::NotAvailable;
    const QVariantMap unavailable = p.plugin.query(QStringLiteral("x")).first().toMap();
    // Any code other than the not-available one gets the generic failure text with the number,
    // here 7.
    p.index->error = 7;
    const QVariantMap failed = p.plugin.query(QStringLiteral("x")).first().toMap();
    // Rows are gathered while the translation is loaded and compared only after it is removed, so
    // a failing comparison, which leaves the function, cannot leave the translation installed.
    chinese.remove();

    QCOMPARE(hint.value("title").toString(), QStringLiteral("输入文件名进行搜索"));
    QCOMPARE(hint.value("subtitle").toString(), QStringLiteral("由 plocate 提供极速搜索支持"));
    QCOMPARE(unavailable.value("title").toString(), QStringLiteral("文件索引不可用"));
    QCOMPARE(unavailable.value("subtitle").toString(), QStringLiteral("请先安装 plocate 并用 updatedb 建立其数据库再使用文件搜索"));
    QCOMPARE(failed.value("subtitle").toString(), QStringLiteral("错误码: 7"));
}

// QTEST_MAIN builds an application object before running the slots, unlike the appless form used
// for the parser.
QTEST_MAIN(TestFilePlugin)
#include "test_fileplugin.moc"
