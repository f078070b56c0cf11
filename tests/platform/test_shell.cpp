// Fixture desktop entries stand in for the installed applications, through XDG_DATA_DIRS set
// before GIO first reads it; a probe program stands in for every application that is opened.
#include "shell.h"
#include "shellfixture.h"

#include <QDateTime>

#include <QDirIterator>
#include <QFileIconProvider>
#include <QMap>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace shellfixture;

namespace {

// Every link below the folder (broken ones included): relative path -> target.
QMap<QString, QString> linksBelow(const QString &root)
{
    QMap<QString, QString> links;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            links.insert(QDir(root).relativeFilePath(entry.filePath()), entry.symLinkTarget());
    }
    return links;
}

ino_t inodeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The mirror of the installed applications, brought up to date.
QString updatedMirror()
{
    Shell::updateApplicationsMirror();
    return Shell::programsFolder(Shell::ProgramsFolder::AllUsers);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void mirrorHoldsShownApplications();
    void mirrorRewritesOnlyWhatChanged();
    void mirrorReadsEntriesOnlyWhenTheyChange();
    void userFolderIsNotCreated();
    void mirrorNeverFollowsLinks_data();
    void mirrorNeverFollowsLinks();

    void iconOfDesktopEntry_data();
    void iconOfDesktopEntry();
    void iconOfOtherPaths();

    void openLaunchesDesktopEntry();
    void openFolderWithDefaultApplication();
    void openStartsProgramWithoutSplittingItsPath();
    void openRefusesMissingTargets_data();
    void openRefusesMissingTargets();

private:
    QString link(const QString &name, const QString &target) const;

    QString m_data;
    QString m_log;
    QMap<QString, QString> m_expectedMirror;
};

void TestShell::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    m_log = QDir::tempPath() + QStringLiteral("/probe.log");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));
    qputenv("LANGUAGE", "zh_CN");

    const QString redIcon = m_data + QStringLiteral("/red.png");
    QVERIFY(writeIcon(redIcon, Qt::red));
    QVERIFY(writeThemeIcon(m_data, QStringLiteral("kavrik-green"), Qt::green));

    const QByteArray exec = "Exec=/bin/true\n";
    const QString editor = writeDesktopEntry(m_data, QStringLiteral("editor"),
        "Name=Editor\nCategories=GTK;Development;IDE;\nIcon=" + QFile::encodeName(redIcon) + '\n' + exec);
    const QString calc = writeDesktopEntry(m_data, QStringLiteral("calc"),
        "Name=Calculator\nName[zh_CN]=\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8\nCategories=Utility;\nIcon=kavrik-green\n" + exec);
    writeDesktopEntry(m_data, QStringLiteral("invisible"), "Name=Invisible\nNoDisplay=true\n" + exec);
    writeDesktopEntry(m_data, QStringLiteral("removed"), "Name=Removed\nHidden=true\n" + exec);
    const QString slash = writeDesktopEntry(m_data, QStringLiteral("slash"), "Name=AC/DC\n" + exec);
    const QString dotted = writeDesktopEntry(m_data, QStringLiteral("dotted"), "Name=.dotfile\nCategories=Game;\n" + exec);
    const QString player = writeDesktopEntry(m_data, QStringLiteral("player"), "Name=Player\nCategories=Audio;AudioVideo;\n" + exec);
    const QString probe = writeDesktopEntry(m_data, QStringLiteral("probe"),
        "Name=Probe\nCategories=Utility;\n" + quotedExec(QStringLiteral(OPEN_PROBE), m_log, "%F"));

    // The probe is the default application for folders.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ninode/directory=probe.desktop\n"));

    m_expectedMirror = {
        {QStringLiteral("Programming/Editor.lnk"), editor},
        {QStringLiteral("Accessories/计算器.lnk"), calc},
        {QStringLiteral("Accessories/Probe.lnk"), probe},
        {QStringLiteral("Other/AC_DC.lnk"), slash},
        {QStringLiteral("Games/_dotfile.lnk"), dotted},
        {QStringLiteral("Sound & Video/Player.lnk"), player},
    };
}

void TestShell::init()
{
    QFile::remove(m_log);
}

QString TestShell::link(const QString &name, const QString &target) const
{
    const QString path = QDir::tempPath() + QStringLiteral("/links/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return QFile::link(target, path) ? path : QString();
}

void TestShell::mirrorHoldsShownApplications()
{
    const QString root = updatedMirror();
    QVERIFY(!root.isEmpty());
    QVERIFY(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    // Hidden and NoDisplay entries are left out; the Chinese name comes through the locale;
    // category folders are named as desktop menus show them.
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestShell::mirrorRewritesOnlyWhatChanged()
{
    const QString root = updatedMirror();
    const ino_t editorLink = inodeOf(root + QStringLiteral("/Programming/Editor.lnk"));
    QVERIFY(editorLink != 0);

    // What a previous start may have left: a removed application, an application that moved
    // to another category, a link that points elsewhere now, and a file that is not a link.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/gone.desktop"), root + QStringLiteral("/Gone.lnk")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/Office")));
    QVERIFY(QFile::link(m_expectedMirror.value(QStringLiteral("Other/AC_DC.lnk")), root + QStringLiteral("/Office/AC_DC.lnk")));
    QVERIFY(QFile::remove(root + QStringLiteral("/Accessories/Probe.lnk")));
    QVERIFY(QFile::link(QStringLiteral("/bin/true"), root + QStringLiteral("/Accessories/Probe.lnk")));
    QVERIFY(writeFile(root + QStringLiteral("/Mine.lnk"), "kept"));

    QVERIFY(Shell::updateApplicationsMirror());
    QCOMPARE(linksBelow(root), m_expectedMirror);
    QCOMPARE(inodeOf(root + QStringLiteral("/Programming/Editor.lnk")), editorLink);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Office")));
    QVERIFY(QFileInfo(root + QStringLiteral("/Mine.lnk")).isFile());
}

void TestShell::mirrorReadsEntriesOnlyWhenTheyChange()
{
    const QString root = updatedMirror();
    QCOMPARE(linksBelow(root), m_expectedMirror);
    const QString player = m_expectedMirror.value(QStringLiteral("Sound & Video/Player.lnk"));
    QFile entry(player);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray original = entry.readAll();
    entry.close();
    const QDateTime written = QFileInfo(player).lastModified();
    const auto rewrite = [&](const QByteArray &body, const QDateTime &time) {
        QVERIFY(writeFile(player, body));
        QFile file(player);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    };

    // Times to the millisecond, as the test sets them below.
    rewrite(original, written);
    QVERIFY(!Shell::updateApplicationsMirror());

    // Nothing in the folders of entries shows a change (same size, same time): a start does
    // not read the entries again, and the mirror stays as it is.
    QByteArray renamed = original;
    renamed.replace("Name=Player", "Name=Plaver");
    rewrite(renamed, written);
    QVERIFY(!Shell::updateApplicationsMirror());
    QCOMPARE(linksBelow(root), m_expectedMirror);

    // Saved again later, as any edit is: the mirror follows.
    rewrite(renamed, written.addSecs(2));
    QMap<QString, QString> expected = m_expectedMirror;
    expected.insert(QStringLiteral("Sound & Video/Plaver.lnk"), expected.take(QStringLiteral("Sound & Video/Player.lnk")));
    QVERIFY(Shell::updateApplicationsMirror());
    QCOMPARE(linksBelow(root), expected);

    rewrite(original, written.addSecs(4));
    QVERIFY(Shell::updateApplicationsMirror());
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestShell::userFolderIsNotCreated()
{
    const QString folder = Shell::programsFolder(Shell::ProgramsFolder::User);
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/Kavrik/Start Menu/Programs"));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestShell::mirrorNeverFollowsLinks_data()
{
    // Which folder of the mirror is a link to a folder of the user's own, relative to the
    // mirror folder.
    QTest::addColumn<QString>("linked");
    QTest::newRow("mirror folder") << QString();
    QTest::newRow("its parent") << QStringLiteral("..");
    QTest::newRow("category folder") << QStringLiteral("Accessories");
}

void TestShell::mirrorNeverFollowsLinks()
{
    QFETCH(QString, linked);
    const QString root = updatedMirror();
    QVERIFY(!root.isEmpty());
    const QString place = QDir::cleanPath(root + QLatin1Char('/') + linked);

    // The user's own folder of links, with what the mirror would otherwise write into or
    // sweep out of it.
    const QString own = QDir::tempPath() + QStringLiteral("/own-links");
    QVERIFY(QDir(own).removeRecursively());
    QVERIFY(QDir().mkpath(own + QStringLiteral("/Programs/Accessories")));
    QVERIFY(QFile::link(QStringLiteral("/bin/true"), own + QStringLiteral("/Mine.lnk")));
    QVERIFY(QFile::link(QStringLiteral("/bin/true"), own + QStringLiteral("/Programs/Mine.lnk")));
    QVERIFY(QFile::link(QStringLiteral("/bin/true"), own + QStringLiteral("/Programs/Accessories/Mine.lnk")));
    QVERIFY(writeFile(own + QStringLiteral("/notes.txt"), "mine"));
    const QMap<QString, QString> ownLinks = linksBelow(own);
    QCOMPARE(ownLinks.size(), 3);

    QVERIFY(QDir(place).removeRecursively());
    QVERIFY(QFile::link(own, place));

    QVERIFY(Shell::updateApplicationsMirror());
    QCOMPARE(Shell::programsFolder(Shell::ProgramsFolder::AllUsers), root);
    QCOMPARE(linksBelow(own), ownLinks);
    QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({QStringLiteral("Mine.lnk"), QStringLiteral("notes.txt"), QStringLiteral("Programs")}));
    QVERIFY(QFileInfo(place).isDir());
    QVERIFY(!QFileInfo(place).isSymLink());
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestShell::iconOfDesktopEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("icon file") << QStringLiteral("editor") << QColor(Qt::red);
    QTest::newRow("theme icon without a desktop theme") << QStringLiteral("calc") << QColor(Qt::green);
}

void TestShell::iconOfDesktopEntry()
{
    QFETCH(QString, entry);
    QFETCH(QColor, colour);
    const QString entryFile = m_data + QStringLiteral("/applications/") + entry + QStringLiteral(".desktop");
    const QString shortcut = link(entry + QStringLiteral(".lnk"), entryFile);

    for (const QString &path : {shortcut, entryFile}) {
        const QImage image = Shell::fileIcon(path).pixmap(32, 32).toImage();
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.pixelColor(16, 16), colour);
    }
}

void TestShell::iconOfOtherPaths()
{
    const QString file = QDir::tempPath() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(file, "text"));
    QVERIFY(!Shell::fileIcon(file).pixmap(32, 32).isNull());
    const QImage folderIcon = QFileIconProvider().icon(QFileInfo(QDir::tempPath())).pixmap(32, 32).toImage();
    QVERIFY(!folderIcon.isNull());
    QCOMPARE(Shell::fileIcon(QDir::tempPath()).pixmap(32, 32).toImage(), folderIcon);
    QCOMPARE(Shell::fileIcon(link(QStringLiteral("Folder.lnk"), QDir::tempPath())).pixmap(32, 32).toImage(), folderIcon);
    QVERIFY(Shell::fileIcon(QStringLiteral("/nonexistent/file")).isNull());
    QVERIFY(Shell::fileIcon(QStringLiteral("calc")).isNull());
}

void TestShell::openLaunchesDesktopEntry()
{
    const QString shortcut = link(QStringLiteral("Probe.lnk"), m_data + QStringLiteral("/applications/probe.desktop"));
    QVERIFY(Shell::open(shortcut));
    // The field code %F without files expands to nothing; no display means no startup id.
    QTRY_COMPARE(readLines(m_log), QStringList{QStringLiteral("ID=")});
}

void TestShell::openFolderWithDefaultApplication()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/a folder");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Shell::open(link(QStringLiteral("Folder.lnk"), folder)));
    QTRY_COMPARE(readLines(m_log), QStringList{folder + QStringLiteral("\tID=")});
}

void TestShell::openStartsProgramWithoutSplittingItsPath()
{
    const QString program = QDir::tempPath() + QStringLiteral("/my tool");
    QVERIFY(writeFile(program, "#!/bin/sh\necho \"$#\" > \"$0.ran\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QVERIFY(Shell::open(link(QStringLiteral("Tool.lnk"), program)));
    QTRY_COMPARE(readLines(program + QStringLiteral(".ran")), QStringList{QStringLiteral("0")});
}

void TestShell::openRefusesMissingTargets_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/file.lnk");
    QTest::newRow("broken shortcut") << link(QStringLiteral("Broken.lnk"), QStringLiteral("/nonexistent/app.desktop"));
}

void TestShell::openRefusesMissingTargets()
{
    QFETCH(QString, path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open a missing path")));
    QVERIFY(!Shell::open(path));
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
