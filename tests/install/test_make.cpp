// What the two commands of the README build: make run the program and what it is made of, and
// make test everything, the tests and benchmarks too. Asked of make in a dry run (nothing is
// built, configured or installed) and of the build system's plan for the targets it names.
#include "installcheck.h"

#include <QRegularExpression>
#include <QTest>

class TestMake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builds_data();
    void builds();
};

void TestMake::builds_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<bool>("testsToo");
    QTest::newRow("run") << "run" << false;
    QTest::newRow("test") << "test" << true;
}

void TestMake::builds()
{
    QFETCH(QString, goal);
    QFETCH(bool, testsToo);

    // The make that runs this test passes its own options and jobs down; this one stands alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES"})
        environment.remove(QString::fromLatin1(name));
    const ToolRun dryRun = runTool(QStringLiteral("make"),
                                   {QStringLiteral("-n"), QStringLiteral("-C"), QStringLiteral(KAVRIK_SOURCE_DIR), goal,
                                    QStringLiteral("BUILD_DIR=" KAVRIK_BUILD_DIR), QStringLiteral("DISPLAY=:0")},
                                   environment);
    QCOMPARE(dryRun.exitCode, 0);

    // The targets of its build command: those after "--target", else all of them.
    QStringList targets;
    bool builds = false;
    for (const QString &line : dryRun.output.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2 || words.at(0) != QLatin1String("cmake") || words.at(1) != QLatin1String("--build"))
            continue;
        builds = true;
        for (qsizetype i = words.indexOf(QStringLiteral("--target")) + 1; i > 0 && i < words.size(); ++i) {
            if (words.at(i).startsWith(QLatin1Char('-')))
                break;
            targets.append(words.at(i));
        }
    }
    QVERIFY2(builds, qPrintable(dryRun.output));
    if (targets.isEmpty())
        targets.append(QStringLiteral("all"));

    // Every command the build system would run for them in a fresh build folder.
    const ToolRun plan = runTool(QStringLiteral("ninja"),
                                 QStringList{QStringLiteral("-C"), QStringLiteral(KAVRIK_BUILD_DIR),
                                             QStringLiteral("-t"), QStringLiteral("commands")} + targets);
    QCOMPARE(plan.exitCode, 0);
    QVERIFY(plan.output.contains(QLatin1String(" -o app/kavrik ")));
    const QRegularExpression testOrBenchmark(QStringLiteral(" -o (tests|bench)/\\S+"));
    const QRegularExpressionMatch found = testOrBenchmark.match(plan.output);
    QVERIFY2(found.hasMatch() == testsToo, qPrintable(found.captured()));
}

QTEST_GUILESS_MAIN(TestMake)
#include "test_make.moc"
