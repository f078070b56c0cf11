/*
 * Checks that Autostart writes a desktop entry whose Exec line, read back the way desktops read
 * it, gives exactly the executable path passed in as one argument. The paths tried hold spaces,
 * quotes, percent signs, shell characters, backslashes, non-ASCII text, a newline and a tab.
 * parseEntry does the reading with GLib's key file and shell parsers. init deletes any entry
 * first, so each test starts without one. Other tests cover a second enable replacing the first,
 * disable with nothing to remove, and the refusal of an empty path or one with a control
 * character.
 */
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <glib.h>

namespace {

struct ParsedEntry {
    // True only when the file loaded and its Exec value split cleanly; otherwise type and argv
    // stay empty.
    bool loaded = false;
    QString type;
    QStringList argv;
};

// Reads the entry the way desktops do: the key file's string unescaping, shell-style
// splitting of Exec, then the field-code pass in which "%%" stands for "%".
ParsedEntry parseEntry(const QString &path)
{
    ParsedEntry parsed;
    GKeyFile *file = g_key_file_new();
    if (g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE,
                                  nullptr)) {
        gchar *type = g_key_file_get_string(file, "Desktop Entry", "Type", nullptr);
        gchar *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        // Starts null, so the g_strfreev below does nothing when parsing failed or was never
        // tried.
        gchar **argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
            parsed.loaded = true;
            parsed.type = QString::fromUtf8(type);
            // The "%%" to "%" step runs on each argument after splitting, so "/opt/100%%/kavrik"
            // comes out as "/opt/100%/kavrik".
            for (gchar **arg = argv; *arg; ++arg)
                parsed.argv << QString::fromUtf8(*arg).replace(QStringLiteral("%%"), QStringLiteral("%"));
        }
        g_strfreev(argv);
        g_free(exec);
        g_free(type);
    }
    g_key_file_free(file);
    return parsed;
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void enableAndDisable();
    void refusesUnwritablePaths();
};

void TestAutostart::init()
{
    // The result is ignored: a missing entry is the expected state before most tests.
    QFile::remove(Autostart::entryPath());
}

void TestAutostart::roundTrip_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "/opt/kavrik/kavrik";
    QTest::newRow("space") << "/home/u/My Apps/kavrik";
    QTest::newRow("percent") << "/opt/100%/kavrik";
    QTest::newRow("field code lookalike") << "/opt/%f %u %%/kavrik";
    QTest::newRow("double quote") << "/opt/say \"hi\"/kavrik";
    QTest::newRow("dollar") << "/opt/$HOME/$(id)/kavrik";
    QTest::newRow("backslash") << "/opt/back\\slash\\\\/kavrik\\";
    QTest::newRow("backtick") << "/opt/`id`/kavrik";
    QTest::newRow("single quote and semicolon") << "/opt/it's; rm -rf x/kavrik";
    QTest::newRow("non-ASCII") << QString::fromUtf8("/home/zoë/程序/kavrik");
    // Unescaped, the newline would begin a new key line in the entry; the parse must still yield
    // one argument.
    QTest::newRow("newline and tab") << "/opt/a\nExec=/evil\tb/kavrik";
    QTest::newRow("hash and equals") << "/opt/#a=b[c]/kavrik";
}

// The desktop must see the whole path as one program name, whatever it holds.
void TestAutostart::roundTrip()
{
    QFETCH(QString, path);

    QVERIFY(Autostart::enable(path));
    const ParsedEntry parsed = parseEntry(Autostart::entryPath());
    QVERIFY(parsed.loaded);
    QCOMPARE(parsed.type, QStringLiteral("Application"));
    QCOMPARE(parsed.argv, QStringList{path});
}

void TestAutostart::enableAndDisable()
{
    const QString entry = Autostart::entryPath();
    QCOMPARE(entry, qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Kavrik.desktop");

    QVERIFY(Autostart::disable()); // nothing to remove is no failure
    QVERIFY(Autostart::enable("/first/kavrik"));
    // A file that kept both writes would not parse back to a single argument.
    QVERIFY(Autostart::enable("/second/kavrik")); // rewritten, not appended
    QCOMPARE(parseEntry(entry).argv, QStringList{"/second/kavrik"});

    QVERIFY(Autostart::disable());
    QVERIFY(!QFileInfo::exists(entry));
}

void TestAutostart::refusesUnwritablePaths()
{
    QVERIFY(Autostart::enable("/good/kavrik"));

    // No escape exists for other control characters; the entry in place is kept as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Autostart: executable path"));
    // Each refusal warns and must leave the /good/kavrik entry from above untouched, as the last
    // line checks.
    QVERIFY(!Autostart::enable(QStringLiteral("/bad\x01/kavrik")));
    QTest::ignoreMessage(QtWarningMsg, "Autostart: no executable path");
    QVERIFY(!Autostart::enable(QString()));
    QCOMPARE(parseEntry(Autostart::entryPath()).argv, QStringList{"/good/kavrik"});
}

// Runs under QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
