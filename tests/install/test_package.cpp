// Builds the Debian package from this build folder, as make package does, and reads it back
// with dpkg-deb: the files of an install under /usr, and the fields apt needs to install it
// with what it runs on.
#include "installcheck.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holdsTheInstalledFiles();
    void fields_data();
    void fields();
    void menuEntryNamesTheInstalledProgram();

private:
    // It lives as long as the test object, so the package and the tree unpacked from it stay until
    // the last slot has run; both sit in this one folder.
    QTemporaryDir m_folder;
    // Set by initTestCase, which runs before the other slots; they read the package from this
    // path.
    QString m_package;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // With -B, cpack writes into the temporary folder rather than the build folder, so only this
    // run's package is found there.
    const ToolRun run = runTool(QStringLiteral("cpack"),
                                {"--config", KAVRIK_BUILD_DIR "/CPackConfig.cmake", "-B", m_folder.path()});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    const QStringList packages = QDir(m_folder.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one .deb must result; with more, it would be unclear which one the later slots
    // should read.
    QCOMPARE(packages.size(), 1);
    QVERIFY2(packages.first().startsWith(QStringLiteral("kavrik_" KAVRIK_VERSION "_")), qPrintable(packages.first()));
    m_package = m_folder.filePath(packages.first());
}

void TestPackage::holdsTheInstalledFiles()
{
    const ToolRun contents = runTool(QStringLiteral("dpkg-deb"), {"--contents", m_package});
    QCOMPARE(contents.exitCode, 0);
    // Lines as "ls -l" writes them: the mode first, the path last.
    QStringList files;
    // Directory lines are skipped by their leading mode letter; the path is taken as the text
    // after the last space.
    for (const QString &line : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('d')))
            files << line.section(QLatin1Char(' '), -1);
    }
    files.sort();
    QStringList expected;
    for (const QString &file : expectedInstalledFiles())
        expected << QStringLiteral("./usr/") + file;
    // Only the listing is sorted here, so expectedInstalledFiles must already be in sorted order
    // for the lists to match.
    QCOMPARE(files, expected);
}

void TestPackage::fields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("required");

    QTest::newRow("name") << "Package" << QStringList{"kavrik"};
    QTest::newRow("version") << "Version" << QStringList{KAVRIK_VERSION};
    QTest::newRow("libraries") << "Depends"
                               << QStringList{"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                                              "libqt6dbus6", "libqt6svg6", "libspdlog1.10-fmt9", "libxcb1"};
    QTest::newRow("recommended") << "Recommends" << QStringList{"plocate", "qt6-translations-l10n"};
}

void TestPackage::fields()
{
    QFETCH(QString, field);
    QFETCH(QStringList, required);

    const ToolRun run = runTool(QStringLiteral("dpkg-deb"), {"--field", m_package, field});
    QCOMPARE(run.exitCode, 0);
    // A list of "name (version)" entries, or "a | b" alternatives; the names are what counts.
    QStringList names;
    // Commas and bars both separate entries, and only the first word of each is kept: "libxcb1 (>=
    // 1.8), a | b" gives libxcb1, a and b.
    for (const QString &entry : run.output.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names << entry.trimmed().section(QLatin1Char(' '), 0, 0);
    // Each required name must appear; further names in the field are allowed.
    for (const QString &name : required)
        QVERIFY2(names.contains(name), qPrintable(field + QStringLiteral(": ") + run.output));
}

void TestPackage::menuEntryNamesTheInstalledProgram()
{
    const QString unpacked = m_folder.filePath(QStringLiteral("unpacked"));
    QCOMPARE(runTool(QStringLiteral("dpkg-deb"), {"--extract", m_package, unpacked}).exitCode, 0);
    const QString entry = unpacked + QStringLiteral("/usr/share/applications/kavrik.desktop");
    const ToolRun validation = validateEntry(entry);
    // Any output from the validator fails the test, so warnings count as well as errors.
    QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), qPrintable(validation.output));
    QCOMPARE(entryValue(entry, QStringLiteral("Exec")), QStringLiteral("/usr/bin/kavrik"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
