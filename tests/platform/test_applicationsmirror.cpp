// The mirror of the installed applications. Fixture desktop entries stand in for them, through
// XDG_DATA_DIRS set before GIO first reads it.
#include "applicationsmirror.h"
#include "hangguard.h"
#include "shellfixture.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QScopeGuard>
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

// Brings the mirror up to date, or starts to and gives up at once; true when it changed.
bool update(bool cancelled = false)
{
    InstalledApplications installed;
    const std::atomic_bool cancel = cancelled;
    return ApplicationsMirror::update(installed, cancel);
}

// The mirror, brought up to date.
QString updatedMirror()
{
    update();
    return ApplicationsMirror::folder();
}

} // namespace

class TestApplicationsMirror : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void mirrorHoldsShownApplications();
    void mirrorRewritesOnlyWhatChanged();
    void mirrorReadsEntriesOnlyWhenTheyChange();
    void mirrorNeverFollowsLinks_data();
    void mirrorNeverFollowsLinks();
    void updateGivenUpIsFinishedByTheNext();
    void longNameIsCutInOnePass_data();
    void longNameIsCutInOnePass();
    void mirrorFollowsWhatDecidesTheList_data();
    void mirrorFollowsWhatDecidesTheList();
    void namesakesAreToldApart_data();
    void namesakesAreToldApart();

private:
    QMap<QString, QString> m_expectedMirror;
};

void TestApplicationsMirror::initTestCase()
{
    const QString data = QDir::tempPath() + QStringLiteral("/fixture-data");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qputenv("LANGUAGE", "zh_CN");

    const QByteArray exec = "Exec=/bin/true\n";
    const QString editor =
        writeDesktopEntry(data, QStringLiteral("editor"), "Name=Editor\nCategories=GTK;Development;IDE;\n" + exec);
    const QString calc = writeDesktopEntry(data, QStringLiteral("calc"),
        "Name=Calculator\nName[zh_CN]=\xe8\xae\xa1\xe7\xae\x97\xe5\x99\xa8\nCategories=Utility;\n" + exec);
    writeDesktopEntry(data, QStringLiteral("invisible"), "Name=Invisible\nNoDisplay=true\n" + exec);
    writeDesktopEntry(data, QStringLiteral("removed"), "Name=Removed\nHidden=true\n" + exec);
    const QString slash = writeDesktopEntry(data, QStringLiteral("slash"), "Name=AC/DC\n" + exec);
    const QString dotted = writeDesktopEntry(data, QStringLiteral("dotted"), "Name=.dotfile\nCategories=Game;\n" + exec);
    const QString player = writeDesktopEntry(data, QStringLiteral("player"), "Name=Player\nCategories=Audio;AudioVideo;\n" + exec);
    const QString probe = writeDesktopEntry(data, QStringLiteral("probe"), "Name=Probe\nCategories=Utility;\n" + exec);

    m_expectedMirror = {
        {QStringLiteral("Programming/Editor.lnk"), editor},
        {QStringLiteral("Accessories/计算器.lnk"), calc},
        {QStringLiteral("Accessories/Probe.lnk"), probe},
        {QStringLiteral("Other/AC_DC.lnk"), slash},
        {QStringLiteral("Games/_dotfile.lnk"), dotted},
        {QStringLiteral("Sound & Video/Player.lnk"), player},
    };
}

void TestApplicationsMirror::mirrorHoldsShownApplications()
{
    const QString root = updatedMirror();
    QVERIFY(!root.isEmpty());
    QVERIFY(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    // Hidden and NoDisplay entries are left out; the Chinese name comes through the locale;
    // category folders are named as desktop menus show them.
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestApplicationsMirror::mirrorRewritesOnlyWhatChanged()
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

    QVERIFY(update());
    QCOMPARE(linksBelow(root), m_expectedMirror);
    QCOMPARE(inodeOf(root + QStringLiteral("/Programming/Editor.lnk")), editorLink);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Office")));
    QVERIFY(QFileInfo(root + QStringLiteral("/Mine.lnk")).isFile());
}

void TestApplicationsMirror::mirrorReadsEntriesOnlyWhenTheyChange()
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
    QVERIFY(!update());

    // Nothing in the folders of entries shows a change (same size, same time): a start does
    // not read the entries again, and the mirror stays as it is.
    QByteArray renamed = original;
    renamed.replace("Name=Player", "Name=Plaver");
    rewrite(renamed, written);
    QVERIFY(!update());
    QCOMPARE(linksBelow(root), m_expectedMirror);

    // Saved again later, as any edit is: the mirror follows.
    rewrite(renamed, written.addSecs(2));
    QMap<QString, QString> expected = m_expectedMirror;
    expected.insert(QStringLiteral("Sound & Video/Plaver.lnk"), expected.take(QStringLiteral("Sound & Video/Player.lnk")));
    QVERIFY(update());
    QCOMPARE(linksBelow(root), expected);

    rewrite(original, written.addSecs(4));
    QVERIFY(update());
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestApplicationsMirror::mirrorNeverFollowsLinks_data()
{
    // Which folder of the mirror is a link to a folder of the user's own, relative to the
    // mirror folder.
    QTest::addColumn<QString>("linked");
    QTest::newRow("mirror folder") << QString();
    QTest::newRow("its parent") << QStringLiteral("..");
    QTest::newRow("category folder") << QStringLiteral("Accessories");
}

void TestApplicationsMirror::mirrorNeverFollowsLinks()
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

    QVERIFY(update());
    QCOMPARE(ApplicationsMirror::folder(), root);
    QCOMPARE(linksBelow(own), ownLinks);
    QCOMPARE(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList({QStringLiteral("Mine.lnk"), QStringLiteral("notes.txt"), QStringLiteral("Programs")}));
    QVERIFY(QFileInfo(place).isDir());
    QVERIFY(!QFileInfo(place).isSymLink());
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestApplicationsMirror::updateGivenUpIsFinishedByTheNext()
{
    // The program quits while the mirror is being made: what is missing is made by the next
    // start, although nothing changed in the meantime.
    const QString root = updatedMirror();
    QVERIFY(QDir(root).removeRecursively());
    update(true);
    QVERIFY(linksBelow(root).size() < m_expectedMirror.size());
    QVERIFY(update());
    QCOMPARE(linksBelow(root), m_expectedMirror);
}

void TestApplicationsMirror::longNameIsCutInOnePass_data()
{
    // A name of a megabyte of one character, and the longest start of it that fits a file
    // name with the suffix: never half a character.
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("kept"); // characters
    QTest::newRow("ASCII") << QStringLiteral("n") << 251;
    QTest::newRow("three bytes each") << QStringLiteral("计") << 83;
    QTest::newRow("two halves of four bytes") << QStringLiteral("\U0001F600") << 62;
}

void TestApplicationsMirror::longNameIsCutInOnePass()
{
    QFETCH(QString, character);
    QFETCH(int, kept);
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QString data = QDir::tempPath() + QStringLiteral("/long-name-data");
    QVERIFY(QDir(data).removeRecursively());
    const QString entry = writeDesktopEntry(data, QStringLiteral("long"),
                                            "Name=" + character.repeated((1 << 20) / character.size()).toUtf8()
                                                + "\nExec=/bin/true\n");
    const QString other = writeDesktopEntry(data, QStringLiteral("other"), "Name=Other\nExec=/bin/true\n");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));

    QElapsedTimer updating;
    updating.start();
    QVERIFY(update());
    const qint64 took = updating.elapsed();
    qputenv("XDG_DATA_DIRS", dataDirs);
    // Cut a character at a time, a name of a million characters would take hours; how long the
    // one pass takes, bench/measure-quit --long-name measures.
    QVERIFY2(took < kHangGuardMs, qPrintable(QString::number(took)));
    const QMap<QString, QString> expected{
        {QStringLiteral("Other/") + character.repeated(kept) + QStringLiteral(".lnk"), entry},
        {QStringLiteral("Other/Other.lnk"), other},
    };
    QCOMPARE(linksBelow(ApplicationsMirror::folder()), expected);
}

void TestApplicationsMirror::mirrorFollowsWhatDecidesTheList_data()
{
    // A change that no file in the folders of entries shows, and the mirror's links before and
    // after it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // empty: the application is no longer listed
    QTest::newRow("the user's languages") << "languages" << "Other/Mail.lnk" << "Other/Post.lnk";
    QTest::newRow("entry edited behind its link") << "edited behind link" << "Other/Mail.lnk" << "Other/Letters.lnk";
    QTest::newRow("program of TryExec removed") << "program removed" << "Other/Mail.lnk" << QString();
}

void TestApplicationsMirror::mirrorFollowsWhatDecidesTheList()
{
    QFETCH(QString, change);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QString folder = QDir::tempPath() + QStringLiteral("/decides-") + QString(change).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(QDir(folder).removeRecursively());
    const QString data = folder + QStringLiteral("/data");
    const QString programs = folder + QStringLiteral("/bin");
    const QString program = programs + QStringLiteral("/kavrik-mailer");
    QVERIFY(writeFile(program, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The entry itself lies elsewhere, as exported entries of application bundles do.
    const QString entry = writeDesktopEntry(folder + QStringLiteral("/elsewhere"), QStringLiteral("mail"),
                                            "Name=Mail\nName[de]=Post\nTryExec=kavrik-mailer\nExec=/bin/true\n");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/applications")));
    QVERIFY(QFile::link(entry, data + QStringLiteral("/applications/mail.desktop")));

    struct Environment
    {
        const char *name;
        QByteArray value;
    };
    const std::vector<Environment> environment{{"XDG_DATA_DIRS", QFile::encodeName(data)},
                                               {"PATH", QFile::encodeName(programs) + ":/usr/bin:/bin"},
                                               {"LANGUAGE", QByteArray()},
                                               {"LC_ALL", QByteArray()},
                                               {"LC_MESSAGES", QByteArray()},
                                               {"LANG", "C"}};
    std::vector<QByteArray> saved;
    for (const Environment &variable : environment) {
        saved.push_back(qgetenv(variable.name));
        qputenv(variable.name, variable.value);
    }
    const auto restore = qScopeGuard([&] {
        for (std::size_t i = 0; i < environment.size(); ++i)
            qputenv(environment[i].name, saved[i]);
    });
    const QString root = updatedMirror();
    QCOMPARE(linksBelow(root).keys(), QStringList{before});

    if (change == QLatin1String("languages")) {
        qputenv("LANGUAGE", "de");
        qputenv("LANG", "de_DE.UTF-8");
    } else if (change == QLatin1String("edited behind link")) {
        // Saved as editors save: the same size, a later time.
        QVERIFY(writeFile(entry, "[Desktop Entry]\nType=Application\nName=Letters\nTryExec=kavrik-mailer\nExec=/bin/true\n"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
    } else {
        QVERIFY(QFile::remove(program));
    }
    QVERIFY(update());
    QCOMPARE(linksBelow(root).keys(), after.isEmpty() ? QStringList() : QStringList{after});
}

void TestApplicationsMirror::namesakesAreToldApart_data()
{
    // Applications as "id|name|categories|program" (a program of that name runs them), or
    // "-id" for one removed.
    QTest::addColumn<QStringList>("first");  // installed at the first update
    QTest::addColumn<QStringList>("later");  // installed or removed before the next
    QTest::addColumn<QStringList>("links");  // then: "relative path -> id"
    const QString lxtask = QStringLiteral("lxtask|Task Manager|System;Monitor;|lxtask");
    const QString xfce = QStringLiteral("xfce4-taskmanager|Task Manager|System;Monitor;|xfce4-taskmanager");
    QTest::newRow("in one category") << QStringList{xfce, lxtask} << QStringList()
                                     << QStringList{"System/Task Manager.lnk -> lxtask",
                                                    "System/Task Manager (xfce4-taskmanager).lnk -> xfce4-taskmanager"};
    // The application index lists only the first shortcut of a name in all the folders.
    QTest::newRow("in two categories")
        << QStringList{"org.gnome.Evince|Document Viewer|Graphics;Viewer;|evince",
                       "atril|Document Viewer|Office;Viewer;|atril"}
        << QStringList()
        << QStringList{"Office/Document Viewer.lnk -> atril",
                       "Graphics/Document Viewer (evince).lnk -> org.gnome.Evince"};
    // Pins hold the path of a shortcut.
    QTest::newRow("one installed later takes no name from one that has it")
        << QStringList{xfce} << QStringList{lxtask}
        << QStringList{"System/Task Manager.lnk -> xfce4-taskmanager", "System/Task Manager (lxtask).lnk -> lxtask"};
    QTest::newRow("a name kept when its namesake is gone")
        << QStringList{xfce, lxtask} << QStringList{"-lxtask"}
        << QStringList{"System/Task Manager (xfce4-taskmanager).lnk -> xfce4-taskmanager"};
    QTest::newRow("a program that both start tells neither apart")
        << QStringList{"b.viewer|Viewer||runner", "a.viewer|Viewer||runner"} << QStringList()
        << QStringList{"Other/Viewer.lnk -> a.viewer", "Other/Viewer (b.viewer).lnk -> b.viewer"};
    QTest::newRow("every name it might take is another's")
        << QStringList{"a|Tool||tool", "b|Tool||tool-b", "c|Tool (tool-b)||tool", "d|Tool (b)||tool"} << QStringList()
        << QStringList{"Other/Tool.lnk -> a", "Other/Tool (2).lnk -> b", "Other/Tool (tool-b).lnk -> c",
                       "Other/Tool (b).lnk -> d"};
}

void TestApplicationsMirror::namesakesAreToldApart()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, later);
    QFETCH(QStringList, links);
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QString data = QDir::tempPath() + QStringLiteral("/namesakes-data");
    QVERIFY(QDir(data).removeRecursively());
    QVERIFY(QDir(ApplicationsMirror::folder()).removeRecursively());
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    const auto install = [&](const QStringList &applications) {
        for (const QString &application : applications) {
            if (application.startsWith(QLatin1Char('-'))) {
                QVERIFY(QFile::remove(data + QStringLiteral("/applications/") + application.mid(1)
                                      + QStringLiteral(".desktop")));
                continue;
            }
            const QStringList keys = application.split(QLatin1Char('|'));
            const QString program = data + QStringLiteral("/bin/") + keys.at(3);
            QVERIFY(QDir().mkpath(QFileInfo(program).path()));
            QVERIFY(QFile::exists(program) || QFile::link(QStringLiteral("/bin/true"), program));
            writeDesktopEntry(data, keys.at(0),
                              "Name=" + keys.at(1).toUtf8() + "\nCategories=" + keys.at(2).toUtf8() + "\nExec="
                                  + QFile::encodeName(program) + " %F\n");
        }
    };

    install(first);
    QVERIFY(update());
    install(later);
    update();
    const QMap<QString, QString> mirror = linksBelow(ApplicationsMirror::folder());
    qputenv("XDG_DATA_DIRS", dataDirs);
    QMap<QString, QString> expected;
    for (const QString &link : std::as_const(links)) {
        const QStringList pathAndId = link.split(QStringLiteral(" -> "));
        expected.insert(pathAndId.first(), data + QStringLiteral("/applications/") + pathAndId.last() + QStringLiteral(".desktop"));
    }
    QCOMPARE(mirror, expected);
}

QTEST_MAIN(TestApplicationsMirror)
#include "test_applicationsmirror.moc"
