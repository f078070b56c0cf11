// The Windows programs of the built-in entries stand for the desktop's counterparts. Fixture
// desktop entries stand in for the installed applications (through XDG_DATA_DIRS, set before
// GIO first reads it), with the defaults of a mimeapps.list and a Debian x-terminal-emulator on
// PATH; every one of them runs a probe that logs into a file of its own.
#include "hangguard.h"
#include "shell.h"
#include "shellfixture.h"

#include <QColor>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

using namespace shellfixture;

namespace {

QColor iconColour(const QString &path)
{
    const QImage image = Shell::fileIcon(path).pixmap(32, 32).toImage();
    return image.isNull() ? QColor() : image.pixelColor(16, 16);
}

} // namespace

class TestCounterparts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void recognisedTargets_data();
    void recognisedTargets();
    void counterpart_data();
    void counterpart();
    void terminalWithoutEntryOfItsOwn();
    void webAddressShowsTheBrowsersIcon();

private:
    QString logOf(const QString &entry) const { return m_logs + QLatin1Char('/') + entry + QStringLiteral(".log"); }
    // A desktop entry that runs the probe with its own log and shows an icon of its own colour.
    void addEntry(const QString &id, const QByteArray &keys, const QColor &colour);

    QString m_data;
    QString m_logs;
    QString m_path;
};

void TestCounterparts::addEntry(const QString &id, const QByteArray &keys, const QColor &colour)
{
    const QString icon = m_data + QStringLiteral("/icons/") + id + QStringLiteral(".png");
    QVERIFY(writeIcon(icon, colour));
    writeDesktopEntry(m_data, id,
                      "Name=" + id.toUtf8() + '\n' + keys + "Icon=" + QFile::encodeName(icon) + '\n'
                          + quotedExec(QStringLiteral(OPEN_PROBE), logOf(id), "%F"));
}

void TestCounterparts::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    m_logs = QDir::tempPath() + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(m_logs));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));
    qunsetenv("XDG_CURRENT_DESKTOP");

    // Of two editors for plain text the user's default counts; the calculator files itself
    // under "Utility" alone and is known by its name; viewers are no image editors, and an
    // image editor of the category comes before a well-known one that lacks it; a monitor with
    // a window of its own comes before one in a terminal; of two well-known desktop settings
    // the one earlier in the table counts, not the one first by name.
    addEntry(QStringLiteral("aa-editor"), "MimeType=text/plain;\nCategories=Utility;TextEditor;\n", Qt::darkRed);
    addEntry(QStringLiteral("editor"), "MimeType=text/plain;\nCategories=Utility;TextEditor;\n", Qt::red);
    addEntry(QStringLiteral("galculator"), "Categories=Utility;\n", Qt::green);
    addEntry(QStringLiteral("aa-viewer"), "Categories=Graphics;RasterGraphics;Viewer;\n", Qt::darkBlue);
    addEntry(QStringLiteral("painter"), "Categories=Graphics;2DGraphics;RasterGraphics;\n", Qt::blue);
    addEntry(QStringLiteral("org.kde.kolourpaint"), "Categories=Graphics;\n", Qt::darkYellow);
    addEntry(QStringLiteral("aa-terminal"), "Categories=System;TerminalEmulator;\n", Qt::darkCyan);
    addEntry(QStringLiteral("files"), "MimeType=inode/directory;\nCategories=System;FileManager;\n", Qt::yellow);
    addEntry(QStringLiteral("aa-top"), "Terminal=true\nCategories=System;Monitor;\n", Qt::darkMagenta);
    addEntry(QStringLiteral("monitor"), "Categories=System;Monitor;\n", Qt::magenta);
    addEntry(QStringLiteral("lxqt-config"), "Categories=Settings;\n", Qt::darkGray);
    addEntry(QStringLiteral("xfce-settings-manager"), "Categories=Settings;\n", Qt::lightGray);

    // The default terminal emulator: x-terminal-emulator on PATH leads to the program that
    // the "terminal" entry starts.
    const QString bin = QDir::tempPath() + QStringLiteral("/bin");
    const QString terminal = bin + QStringLiteral("/fixture-terminal");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::copy(QStringLiteral(OPEN_PROBE), terminal));
    QVERIFY(QFile::link(terminal, bin + QStringLiteral("/x-terminal-emulator")));
    m_path = QFile::decodeName(qgetenv("PATH"));
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    const QString icon = m_data + QStringLiteral("/icons/terminal.png");
    QVERIFY(writeIcon(icon, Qt::cyan));
    writeDesktopEntry(m_data, QStringLiteral("terminal"),
                      "Name=Terminal\nCategories=System;TerminalEmulator;\nIcon=" + QFile::encodeName(icon)
                          + "\nExec=fixture-terminal \"" + QFile::encodeName(logOf(QStringLiteral("terminal"))) + "\"\n");

    // The web browser names its icon as some do, by a theme name with the file's suffix.
    QVERIFY(writeThemeIcon(m_data, QStringLiteral("netsurf"), Qt::darkGreen));
    writeDesktopEntry(m_data, QStringLiteral("netsurf"),
                      "Name=NetSurf\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nIcon=netsurf.png\nExec=/bin/true %u\n");

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ntext/plain=editor.desktop\ninode/directory=files.desktop\n"
                      "x-scheme-handler/https=netsurf.desktop\n"));
}

void TestCounterparts::init()
{
    for (const QString &log : QDir(m_logs).entryList(QDir::Files))
        QFile::remove(m_logs + QLatin1Char('/') + log);
}

void TestCounterparts::recognisedTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("name") << "mspaint" << true;
    QTest::newRow("program file") << "C:\\Windows\\System32\\MSPAINT.EXE" << true;
    QTest::newRow("program file without SystemRoot") << "\\explorer.exe" << true;
    QTest::newRow("settings page") << "ms-settings:display" << true;
    QTest::newRow("name in capitals") << "CALC" << false;
    QTest::newRow("program file without a folder") << "calc.exe" << false;
    QTest::newRow("path of this system") << "/usr/bin/calc" << false;
    QTest::newRow("path of this system named like a program file") << "/home/me/build\\calc.exe" << false;
    QTest::newRow("other program") << "write" << false;
}

void TestCounterparts::recognisedTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, recognised);
    QCOMPARE(Shell::isWindowsProgram(target), recognised);
}

void TestCounterparts::counterpart_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("programFile"); // the built-in entry's icon source
    QTest::addColumn<QString>("entry");       // the counterpart
    QTest::addColumn<QColor>("colour");
    QTest::newRow("notepad") << "notepad" << "\\System32\\notepad.exe" << "editor" << QColor(Qt::red);
    QTest::newRow("calc") << "calc" << "\\System32\\calc.exe" << "galculator" << QColor(Qt::green);
    QTest::newRow("mspaint") << "mspaint" << "\\System32\\mspaint.exe" << "painter" << QColor(Qt::blue);
    QTest::newRow("cmd") << "cmd" << "\\System32\\cmd.exe" << "terminal" << QColor(Qt::cyan);
    QTest::newRow("explorer") << "explorer" << "\\explorer.exe" << "files" << QColor(Qt::yellow);
    QTest::newRow("taskmgr") << "taskmgr" << "\\System32\\taskmgr.exe" << "monitor" << QColor(Qt::magenta);
    QTest::newRow("ms-settings") << "ms-settings:" << "ms-settings:" << "xfce-settings-manager" << QColor(Qt::lightGray);
}

void TestCounterparts::counterpart()
{
    QFETCH(QString, target);
    QFETCH(QString, programFile);
    QFETCH(QString, entry);
    QFETCH(QColor, colour);

    QCOMPARE(iconColour(target), colour);
    QCOMPARE(iconColour(programFile), colour);

    QVERIFY(Shell::open(target));
    // The file manager opens on the home folder; the others start without a file.
    const QString arguments = target == QLatin1String("explorer") ? QDir::homePath() + QLatin1Char('\t') : QString();
    QTRY_COMPARE_WITH_TIMEOUT(logLines(logOf(entry)), QStringList{arguments + QStringLiteral("ID=")}, kHangGuardMs);
    QCOMPARE(QDir(m_logs).entryList(QDir::Files), QStringList{entry + QStringLiteral(".log")});
}

void TestCounterparts::terminalWithoutEntryOfItsOwn()
{
    // x-terminal-emulator now leads to a program that no entry starts: it is started itself,
    // with the theme's terminal icon.
    const QString bin = QDir::tempPath() + QStringLiteral("/other-bin");
    const QString marker = QDir::tempPath() + QStringLiteral("/other-terminal.ran");
    QVERIFY(writeFile(bin + QStringLiteral("/x-terminal-emulator"), "#!/bin/sh\necho \"$#\" > '" + QFile::encodeName(marker) + "'\n"));
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/x-terminal-emulator"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeThemeIcon(m_data, QStringLiteral("utilities-terminal"), Qt::gray));
    qputenv("PATH", QFile::encodeName(bin) + ':' + QFile::encodeName(m_path));

    QCOMPARE(iconColour(QStringLiteral("cmd")), QColor(Qt::gray));
    QVERIFY(Shell::open(QStringLiteral("cmd")));
    QTRY_COMPARE_WITH_TIMEOUT(logLines(marker), QStringList{QStringLiteral("0")}, kHangGuardMs);
}

void TestCounterparts::webAddressShowsTheBrowsersIcon()
{
    QCOMPARE(iconColour(QStringLiteral("https://www.bing.com")), QColor(Qt::darkGreen));
    QCOMPARE(iconColour(QStringLiteral("http://example.org/")), QColor(Qt::darkGreen));
}

QTEST_MAIN(TestCounterparts)
#include "test_counterparts.moc"
