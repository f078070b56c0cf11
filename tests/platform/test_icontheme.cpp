// Theme icons of desktop entries where no desktop sets an icon theme (a bare window manager, or
// headless as here): the system's default theme is used, with "hicolor" as the fallback.
// Fixture icon themes stand in for the installed ones, through XDG_DATA_DIRS. And the picture
// files that a lookup off the GUI thread finds in them.
#include "filecontent.h"
#include "icontheme.h"
#include "shell.h"
#include "shellfixture.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QTest>

using namespace shellfixture;

namespace {

// A theme with one 32 px icon; `inherits` empty leaves the line out.
bool writeTheme(const QString &dataDir, const QString &theme, const QString &icon, const QColor &colour,
                const QByteArray &inherits = QByteArray())
{
    // The folder sits under dataDir/icons, and index.theme declares one Threshold folder of size
    // 32, so a 32 px request is served from it.
    const QString folder = dataDir + QStringLiteral("/icons/") + theme;
    return writeFile(folder + QStringLiteral("/index.theme"),
                     "[Icon Theme]\nName=" + theme.toUtf8() + '\n'
                         + (inherits.isEmpty() ? QByteArray() : "Inherits=" + inherits + '\n')
                         + "Directories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Threshold\n")
        && writeIcon(folder + QStringLiteral("/32x32/apps/") + icon + QStringLiteral(".png"), colour, 32);
}

} // namespace

// systemTheme checks which theme name Qt ends up with and which colour the entries' icons show.
// lookupFindsTheFileQtWould checks which file IconTheme::Lookup picks, against paths relative to
// the folder of themes.
class TestIconTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void systemTheme_data();
    void systemTheme();
    void lookupFindsTheFileQtWould_data();
    void lookupFindsTheFileQtWould();

private:
    // Each fixture theme draws its icon in one colour, so the colour tells which theme supplied
    // the icon.
    QColor entryIconColour(const QString &entry) const;

    // The fixture data folder, which is also the only XDG_DATA_DIRS entry; themes go under icons/
    // and entries under applications/.
    QString m_data;
};

void TestIconTheme::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    // Set before any icon is looked up, so that only the fixture folder is searched.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));

    // hicolor holds only the fallback icon, in green; Chosen holds the terminal icon, in blue.
    // Which theme Qt uses is decided per row in systemTheme.
    QVERIFY(writeTheme(m_data, QStringLiteral("hicolor"), QStringLiteral("kavrik-fallback"), Qt::green));
    QVERIFY(writeTheme(m_data, QStringLiteral("Chosen"), QStringLiteral("utilities-terminal"), Qt::blue));
    // A cursor theme: an index file without icon folders.
    QVERIFY(writeFile(m_data + QStringLiteral("/icons/Cursors/index.theme"), "[Icon Theme]\nName=Cursors\n"));
    // entryIconColour reads these entries back from m_data/applications/<entry>.desktop.
    writeDesktopEntry(m_data, QStringLiteral("terminal"), "Name=Terminal\nIcon=utilities-terminal\nExec=/bin/true\n");
    writeDesktopEntry(m_data, QStringLiteral("fallback"), "Name=Fallback\nIcon=kavrik-fallback\nExec=/bin/true\n");
}

QColor TestIconTheme::entryIconColour(const QString &entry) const
{
    const QImage image =
        Shell::fileIcon(m_data + QStringLiteral("/applications/") + entry + QStringLiteral(".desktop")).pixmap(32, 32).toImage();
    // (16, 16) is the centre of the 32 px square; an invalid colour means the icon gave no image.
    return image.isNull() ? QColor() : image.pixelColor(16, 16);
}

void TestIconTheme::systemTheme_data()
{
    QTest::addColumn<QString>("reported"); // Qt's theme: none headless, "hicolor" under a bare window manager
    QTest::addColumn<QByteArray>("defaultInherits"); // empty: no "default" theme
    QTest::addColumn<bool>("adwaita");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("terminal"); // invalid: no theme has it (the entry file's icon shows)
    // In this order: each row takes something away.
    QTest::newRow("the theme the default inherits") << "hicolor" << QByteArray("Cursors,Chosen") << true << "Chosen" << QColor(Qt::blue);
    // default names only Cursors, so the choice falls to Adwaita, which systemTheme writes with a
    // red terminal icon.
    QTest::newRow("default naming no icon theme") << "" << QByteArray("Cursors") << true << "Adwaita" << QColor(Qt::red);
    // With no default theme at all, the reported hicolor still gives way to Adwaita.
    QTest::newRow("Adwaita") << "hicolor" << QByteArray() << true << "Adwaita" << QColor(Qt::red);
    // With neither default nor Adwaita, hicolor stays; it lacks the terminal icon, so the row only
    // checks that neither themed colour shows.
    QTest::newRow("hicolor alone") << "" << QByteArray() << false << "hicolor" << QColor();
}

void TestIconTheme::systemTheme()
{
    QFETCH(QString, reported);
    QFETCH(QByteArray, defaultInherits);
    QFETCH(bool, adwaita);
    QFETCH(QString, theme);
    QFETCH(QColor, terminal);

    const QString defaultTheme = m_data + QStringLiteral("/icons/default");
    // Cleared on every row, so a default theme written by an earlier row does not carry into this
    // one.
    QDir(defaultTheme).removeRecursively();
    if (!defaultInherits.isEmpty())
        QVERIFY(writeFile(defaultTheme + QStringLiteral("/index.theme"), "[Icon Theme]\nInherits=" + defaultInherits + '\n'));
    // Adwaita inherits hicolor, and is removed first for the same reason as default.
    QDir(m_data + QStringLiteral("/icons/Adwaita")).removeRecursively();
    if (adwaita)
        QVERIFY(writeTheme(m_data, QStringLiteral("Adwaita"), QStringLiteral("utilities-terminal"), Qt::red, "hicolor"));
    // Set after the folders are laid out, so the theme name read back below reflects this row.
    QIcon::setThemeName(reported); // as no desktop had set one

    const QColor shown = entryIconColour(QStringLiteral("terminal"));
    // An invalid expected colour means no theme has the icon, so only the absence of red and blue
    // is checked.
    if (terminal.isValid())
        QCOMPARE(shown, terminal);
    else
        QVERIFY(shown != QColor(Qt::red) && shown != QColor(Qt::blue));
    QCOMPARE(QIcon::themeName(), theme);
    // What the chosen theme lacks comes from the fallback theme.
    QCOMPARE(entryIconColour(QStringLiteral("fallback")), QColor(Qt::green));
    // The green fallback icon shows in every row, whichever theme was chosen.
    QCOMPARE(QIcon::fallbackThemeName(), QStringLiteral("hicolor"));
}

void TestIconTheme::lookupFindsTheFileQtWould_data()
{
    // The theme "Chosen" and its icon folders; "hicolor" has one of 32 pixels. Files are
    // relative to the folder of themes, "pixmaps/" to the plain folder beside it.
    QTest::addColumn<QByteArray>("chosen"); // its index.theme
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("found"); // empty: none
    // Five folders: fixed 16, 48 and 32, a scalable one covering 8 to 512, and a 32 folder at
    // scale 2.
    const QByteArray sizes = "[Icon Theme]\nDirectories=16,48,32,scalable,32@2\n[16]\nSize=16\nType=Fixed\n"
                             "[48]\nSize=48\nType=Fixed\n[32]\nSize=32\nType=Fixed\n"
                             "[scalable]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n"
                             "[32@2]\nSize=32\nScale=2\nType=Fixed\n";
    // Chosen here has a 32 folder and inherits from Parent, so Parent is searched before hicolor.
    const QByteArray inherits = "[Icon Theme]\nInherits=Parent\nDirectories=32\n[32]\nSize=32\nType=Fixed\n";
    // The exact 32 folder wins, although Directories lists it after 16 and 48.
    QTest::newRow("the folder of the size") << sizes << QStringList{"Chosen/16/app.png", "Chosen/48/app.png", "Chosen/32/app.png"}
                                           << "app" << 1 << "Chosen/32/app.png";
    // 16 and 48 are both 16 px off a 32 px request; the row expects 48.
    QTest::newRow("the closest size") << sizes << QStringList{"Chosen/16/app.png", "Chosen/48/app.png"} << "app" << 1
                                      << "Chosen/48/app.png";
    // A 32 px picture matches exactly, so it is taken over the SVG.
    QTest::newRow("a picture file before a drawing") << sizes << QStringList{"Chosen/scalable/app.svg", "Chosen/32/app.png"}
                                                     << "app" << 1 << "Chosen/32/app.png";
    // The 16 px picture is 16 px off, while the scalable range 8 to 512 covers 32, so the SVG
    // wins.
    QTest::newRow("a drawing where it fits better") << sizes << QStringList{"Chosen/scalable/app.svg", "Chosen/16/app.png"}
                                                    << "app" << 1 << "Chosen/scalable/app.svg";
    // At scale 2 the folder with Scale=2 is chosen over the plain 32 folder.
    QTest::newRow("twice the scale") << sizes << QStringList{"Chosen/32/app.png", "Chosen/32@2/app.png"} << "app" << 2
                                     << "Chosen/32@2/app.png";
    QTest::newRow("the theme it inherits from") << inherits << QStringList{"Parent/32/app.png", "hicolor/32x32/apps/app.png"}
                                                << "app" << 1 << "Parent/32/app.png";
    QTest::newRow("hicolor for what no theme has") << sizes << QStringList{"hicolor/32x32/apps/app.png"} << "app" << 1
                                                   << "hicolor/32x32/apps/app.png";
    // "app-editor-extra" is not found, so the part after its last dash is dropped and "app-editor"
    // is looked up.
    QTest::newRow("a name cut at its last dash") << sizes << QStringList{"Chosen/32/app-editor.png"} << "app-editor-extra"
                                                 << 1 << "Chosen/32/app-editor.png";
    QTest::newRow("the plain folder last") << sizes << QStringList{"pixmaps/app.xpm"} << "app" << 1 << "pixmaps/app.xpm";
    QTest::newRow("no such icon") << sizes << QStringList{"Chosen/32/other.png"} << "app" << 1 << "";
    // The "|fifo" suffix makes that file a FIFO; it is skipped and the 48 px picture is taken.
    QTest::newRow("a FIFO is no picture") << sizes << QStringList{"Chosen/32/app.png|fifo", "Chosen/48/app.png"} << "app" << 1
                                          << "Chosen/48/app.png";
}

void TestIconTheme::lookupFindsTheFileQtWould()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(int, scale);
    QFETCH(QString, found);

    // A root per data tag, hashed into hex, keeps the files of one row out of the others.
    const QString root = QDir::tempPath() + QStringLiteral("/lookup-") + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())), 16);
    const QString themes = root + QStringLiteral("/icons/");
    QVERIFY(writeFile(themes + QStringLiteral("Chosen/index.theme"), chosen));
    QVERIFY(writeFile(themes + QStringLiteral("Parent/index.theme"), "[Icon Theme]\nDirectories=32\n[32]\nSize=32\nType=Fixed\n"));
    QVERIFY(writeFile(themes + QStringLiteral("hicolor/index.theme"),
                      "[Icon Theme]\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Threshold\n"));
    for (const QString &file : std::as_const(files)) {
        // pixmaps/ files go beside icons/ under root, all others under icons/; the "|" marker is
        // cut off the name.
        const QString path = (file.startsWith(QLatin1String("pixmaps/")) ? root + QLatin1Char('/') : themes)
            + file.section(QLatin1Char('|'), 0, 0);
        if (file.endsWith(QLatin1String("|fifo")))
            makeFifo(path);
        else
            QVERIFY(writeFile(path, "picture"));
    }

    // The values give, in order: the theme, the fallback theme, the folders of themes and the
    // plain folders.
    IconTheme::Lookup lookup({QStringLiteral("Chosen"), QStringLiteral("hicolor"), {root + QStringLiteral("/icons")},
                              {root + QStringLiteral("/pixmaps")}});
    const QString file = lookup.file({name}, 32, scale);
    // A file under pixmaps comes out as "../pixmaps/…" relative to icons, so it is rewritten to
    // match the expected "pixmaps/…".
    QCOMPARE(file.isEmpty() ? QString() : QDir(root + QStringLiteral("/icons")).relativeFilePath(file)
                                                 .replace(QLatin1String("../pixmaps"), QLatin1String("pixmaps")),
             found);
}

QTEST_MAIN(TestIconTheme)
#include "test_icontheme.moc"
