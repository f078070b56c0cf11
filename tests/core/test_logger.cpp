/*
 * Tests the logging singleton: which dated daily files are pruned, how the log folder is resolved
 * from a given path, the exact first line written at init, how Qt messages are forwarded by the
 * message handler, what happens when today's file cannot be used, and that the handler is restored
 * before the logger goes. Each test calls init on the shared instance with a fresh temporary
 * folder. The checks then read the file named by dailyName for the current date, which is the file
 * the logger writes to today.
 */
#include "hangguard.h"
#include "logger.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <spdlog/logger.h>

#include <sys/stat.h>

namespace {

// The yyyy-MM-dd pattern pads month and day to two digits, so a name such as "Kavrik_2020-3-1.log"
// in pruning_data does not match this form.
QString dailyName(const QDate &date)
{
    return QStringLiteral("Kavrik_%1.log").arg(date.toString(QStringLiteral("yyyy-MM-dd")));
}

// Returns an empty array when the file cannot be opened, so a missing log fails the later match or
// line count rather than this read.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pruning_data();
    void pruning();
    void folderResolution_data();
    void folderResolution();
    void firstLineAndFormat();
    void messageHandler_data();
    void messageHandler();
    void unusableFileKeepsConsole_data();
    void unusableFileKeepsConsole();
    void handlerRestoredBeforeLoggerGoes();
};

// Age counts from today: 8 days back or older is removed, 7 days back or newer is kept. A name
// with another case, prefix, suffix, unpadded digits or an impossible date stays. A name that only
// contains a dated name after other text is still removed.
void TestLogger::pruning_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");

    const QDate today = QDate::currentDate();
    QTest::newRow("8 days back") << dailyName(today.addDays(-8)) << false;
    QTest::newRow("a year back") << dailyName(today.addYears(-1)) << false;
    QTest::newRow("7 days back") << dailyName(today.addDays(-7)) << true;
    QTest::newRow("today") << dailyName(today) << true;
    QTest::newRow("future") << dailyName(today.addDays(30)) << true;
    QTest::newRow("digits missing") << QStringLiteral("Kavrik_2020-3-1.log") << true;
    QTest::newRow("undated") << QStringLiteral("Kavrik.log") << true;
    QTest::newRow("other prefix") << QStringLiteral("other_2020-01-01.log") << true;
    QTest::newRow("lower-case prefix") << QStringLiteral("kavrik_2020-01-01.log") << true;
    QTest::newRow("pattern inside the name") << QStringLiteral("Kavrik_old_Kavrik_2020-01-01.log") << false;
    QTest::newRow("impossible date") << QStringLiteral("Kavrik_2020-13-32.log") << true;
    QTest::newRow("other suffix") << QStringLiteral("Kavrik_2020-01-01.txt") << true;
}

// Each row puts one empty file in a fresh folder and checks only whether cleanOldLogs left it in
// place.
void TestLogger::pruning()
{
    QFETCH(QString, name);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Logger::cleanOldLogs(dir.path());
    QCOMPARE(QFile::exists(path), kept);
}

// A folder whose last part ends in the name, in any case, is used as given; any other folder gets
// a "Kavrik" subfolder appended, even after a trailing separator, which gives the doubled slash.
void TestLogger::folderResolution_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ends in the name, other case") << QStringLiteral("logs/KAVRIK") << QStringLiteral("logs/KAVRIK");
    QTest::newRow("ends in the name as a suffix") << QStringLiteral("logs/MyKavrik") << QStringLiteral("logs/MyKavrik");
    QTest::newRow("trailing separator") << QStringLiteral("logs/Kavrik/") << QStringLiteral("logs/Kavrik//Kavrik");
    QTest::newRow("other folder") << QStringLiteral("logs/other") << QStringLiteral("logs/other/Kavrik");
}

void TestLogger::folderResolution()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);

    QTemporaryDir root;
    // init is expected both to create the resolved folder and to open today's file in it.
    Logger::instance().init(root.filePath(given));
    QCOMPARE(Logger::instance().logDir(), root.filePath(expected));
    QVERIFY(QDir(root.filePath(expected)).exists());
    QVERIFY(QFile::exists(root.filePath(expected) + QLatin1Char('/') + dailyName(QDate::currentDate())));
}

void TestLogger::firstLineAndFormat()
{
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("Kavrik"));
    Logger::instance().init(dir);

    const QByteArray log = readAll(dir + QLatin1Char('/') + dailyName(QDate::currentDate()));
    // The folder is escaped because a temporary path may hold regular-expression metacharacters;
    // the file must be this single line ending in CRLF.
    const QRegularExpression firstLine(QStringLiteral(
        "^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[Kavrik\\] \\[info\\] "
        "Logger initialized, log dir: %1\r\n$").arg(QRegularExpression::escape(dir)));
    // On failure the raw file content is printed, so a wrong format can be seen.
    QVERIFY2(firstLine.match(QString::fromUtf8(log)).hasMatch(), log.constData());
}

// Critical and fatal both come out at error level, and a type outside QtMsgType writes nothing. A
// null file and function print as empty, which gives ":0  - " with two spaces.
void TestLogger::messageHandler_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("expected"); // empty: nothing is logged

    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("a.cpp") << 12 << QByteArray("f()")
                           << QStringLiteral("[debug] [QT] a.cpp:12 f() - text");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("a.cpp") << 1 << QByteArray("g")
                          << QStringLiteral("[info] [QT] a.cpp:1 g - text");
    QTest::newRow("warning without context") << int(QtWarningMsg) << QByteArray() << 0 << QByteArray()
                                             << QStringLiteral("[warning] [QT] :0  - text");
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray() << 0 << QByteArray()
                              << QStringLiteral("[error] [QT] :0  - text");
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray() << 0 << QByteArray()
                           << QStringLiteral("[error] [QT] :0  - text");
    QTest::newRow("unknown type") << 42 << QByteArray() << 0 << QByteArray() << QString();
}

void TestLogger::messageHandler()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, expected);

    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("Kavrik"));
    Logger::instance().init(dir);
    // Null arrays become null pointers, so the handler sees a context without file or function.
    const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), line,
                                     function.isNull() ? nullptr : function.constData(), nullptr);
    qtMessageHandler(QtMsgType(type), context, QStringLiteral("text"));

    // Splitting on '\n' leaves an empty piece after the last CRLF, so one logged line gives 2
    // pieces and two lines give 3.
    const QList<QByteArray> lines = readAll(dir + QLatin1Char('/') + dailyName(QDate::currentDate())).split('\n');
    // The first line is the logger's own; a forwarded message adds a second one.
    if (expected.isEmpty()) {
        QCOMPARE(lines.size(), 2);
        return;
    }
    QCOMPARE(lines.size(), 3);
    const QString logged = QString::fromUtf8(lines.at(1));
    // The '\r' of the CRLF stays at the end, since only '\n' was split on.
    QVERIFY2(logged.endsWith(QStringLiteral("] [Kavrik] ") + expected + QLatin1Char('\r')), qPrintable(logged));
}

void TestLogger::unusableFileKeepsConsole_data()
{
    // What stands where today's file should be. Opening a FIFO to write blocks until someone
    // reads it, which nobody here does.
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("link to a FIFO") << QStringLiteral("link");
}

// The log folder is made first so that init reaches today's file. For "link" the FIFO lives
// outside the folder and today's name is a symlink to it. init must return with a logger that has
// exactly one sink.
void TestLogger::unusableFileKeepsConsole()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString dir = root.filePath(QStringLiteral("Kavrik"));
    const QString today = dir + QLatin1Char('/') + dailyName(QDate::currentDate());
    QVERIFY(QDir().mkpath(dir));
    const QString fifo = kind == QLatin1String("link") ? root.filePath(QStringLiteral("fifo")) : today;
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(today));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(fifo, today));

    Logger::instance().init(dir);
    QVERIFY(Logger::instance().logger());
    QCOMPARE(Logger::instance().logger()->sinks().size(), size_t(1));
}

// Runs the probe program with a log folder and waits at most kHangGuardMs. The probe must exit
// normally with code 0. Its message sent while logging must appear on standard output in the
// forwarded format.
void TestLogger::handlerRestoredBeforeLoggerGoes()
{
    QTemporaryDir root;
    QProcess probe;
    probe.start(QStringLiteral(LOGGER_EXIT_PROBE), {root.filePath(QStringLiteral("Kavrik"))});
    QVERIFY(probe.waitForFinished(kHangGuardMs));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // Qt's default handler wrote the late message, since the logger was gone by then.
    QVERIFY(probe.readAllStandardError().contains("message after the logger"));
    QVERIFY(probe.readAllStandardOutput().contains("[QT] :0  - message while logging"));
}

QTEST_GUILESS_MAIN(TestLogger)
#include "test_logger.moc"
