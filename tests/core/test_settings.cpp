#include "autostart.h"
#include "filecontent.h"
#include "filepermissions.h"
#include "filesizelimit.h"
#include "hangguard.h"
#include "messagelog.h"
#include "oversizedsettings.h"
#include "savedsettings.h"
#include "settingslock.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QSettings store()
{
    return QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik"));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray currentExecLine()
{
    return "Exec=" + Autostart::execLine(QCoreApplication::applicationFilePath()).toUtf8() + "\n";
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void emptyStoreGivesDefaultsAndWritesNothing();
    void legacyHotkey_data();
    void legacyHotkey();
    void propertySetters_data();
    void propertySetters();
    void pluginKeys();
    void valuesPersist();
    void autoStartOrder();
    void constructionFollowsAutoStartOption();
    void unwritableAutoStartKeepsOption();

    void valuesReadBackExactly_data();
    void valuesReadBackExactly();
    void otherLinesStayAsTheyWere();
    void heldLockHoldsNothing_data();
    void heldLockHoldsNothing();
    void heldLockAtQuit();
    void unsavedSettingsAreSaid_data();
    void unsavedSettingsAreSaid();
    void handEditedFileWrittenWhole_data();
    void handEditedFileWrittenWhole();
    void leftoverLock_data();
    void leftoverLock();
    void oversizedFile_data();
    void oversizedFile();
    void fileAtTheBound_data();
    void fileAtTheBound();
};

void TestSettings::init()
{
    QSettings s = store();
    s.clear();
    s.sync();
    QFile::remove(Autostart::entryPath());
    QFile::remove(settingsFilePath() + QStringLiteral(".lock"));
    for (const QString &copy : copiesBeside(settingsFilePath()))
        QFile::remove(QFileInfo(settingsFilePath()).dir().filePath(copy));
}

void TestSettings::emptyStoreGivesDefaultsAndWritesNothing()
{
    const QString storeFile = store().fileName();
    QVERIFY2(storeFile.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kavrik/"),
             qPrintable(storeFile));
    {
        Settings settings;
        QCOMPARE(settings.globalHotkey(), QStringLiteral("Ctrl+Alt+Space"));
        QCOMPARE(settings.searchEngine(), QStringLiteral("Bing"));
        QCOMPARE(settings.pluginAutoEnter(), false);
        QCOMPARE(settings.isPluginEnabled(QStringLiteral("todo")), true);
        QCOMPARE(settings.pluginHotkey(QStringLiteral("todo")), QString());
        QCOMPARE(settings.autoStart(), false);
        QCOMPARE(settings.theme(), QStringLiteral("system"));
        QCOMPARE(settings.showFloatIcon(), true);
        QCOMPARE(settings.autoHideOnFocusLoss(), false);
        QCOMPARE(settings.appLaunchRequiresDoubleClick(), true);
        QCOMPARE(settings.showAllAppsWhenSearchEmpty(), true);
        QCOMPARE(settings.floatIconPos(), QPoint(-1, -1));
    }
    QCOMPARE(store().allKeys(), QStringList());
    QVERIFY(!QFile::exists(storeFile));
    QVERIFY(!QFile::exists(Autostart::entryPath()));
}

void TestSettings::legacyHotkey_data()
{
    QTest::addColumn<QVariant>("modifiers");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");

    const QVariant none;
    QTest::newRow("all absent") << none << none << none << "Ctrl+Alt+Space";
    QTest::newRow("F1") << none << QVariant(112) << none << "Ctrl+Alt+F1";
    QTest::newRow("F12") << none << QVariant(123) << none << "Ctrl+Alt+F12";
    QTest::newRow("below F1 unchanged") << none << QVariant(111) << none << "Ctrl+Alt+O";
    QTest::newRow("above F12 unchanged") << none << QVariant(124) << none << "Ctrl+Alt+|";
    QTest::newRow("modifiers only") << QVariant(0x06000000) << none << none << "Ctrl+Shift+Space";
    QTest::newRow("both legacy keys") << QVariant(0x06000000) << QVariant(65) << none
                                      << "Ctrl+Shift+A";
    QTest::newRow("no modifiers") << QVariant(0) << QVariant(113) << none << "F2";
    QTest::newRow("stored text wins") << QVariant(0) << QVariant(113) << QVariant("Meta+K")
                                      << "Meta+K";
    QTest::newRow("stored empty means none") << none << QVariant(112) << QVariant("") << "";
}

void TestSettings::legacyHotkey()
{
    QFETCH(QVariant, modifiers);
    QFETCH(QVariant, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);

    {
        QSettings s = store();
        if (modifiers.isValid())
            s.setValue("hotkeyModifiers", modifiers);
        if (key.isValid())
            s.setValue("hotkeyKey", key);
        if (stored.isValid())
            s.setValue("globalHotkey", stored);
    }
    const QStringList keysBefore = store().allKeys();

    Settings settings;
    QSignalSpy changed(&settings, &Settings::globalHotkeyChanged);
    QCOMPARE(settings.globalHotkey(), expected);

    // Setting the text it already reads is no change, legacy-derived or not.
    settings.setGlobalHotkey(expected);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store().allKeys(), keysBefore);
}

void TestSettings::propertySetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("otherValue");

    QTest::newRow("globalHotkey") << QByteArray("globalHotkey") << QVariant("Ctrl+Alt+Space")
                                  << QVariant("Ctrl+F1");
    QTest::newRow("globalHotkey none") << QByteArray("globalHotkey")
                                       << QVariant("Ctrl+Alt+Space") << QVariant("");
    QTest::newRow("searchEngine") << QByteArray("searchEngine") << QVariant("Bing")
                                  << QVariant("Google");
    QTest::newRow("searchEngine case") << QByteArray("searchEngine") << QVariant("Bing")
                                       << QVariant("bing");
    QTest::newRow("pluginAutoEnter") << QByteArray("pluginAutoEnter") << QVariant(false)
                                     << QVariant(true);
    QTest::newRow("autoStart") << QByteArray("autoStart") << QVariant(false) << QVariant(true);
    QTest::newRow("theme") << QByteArray("theme") << QVariant("system") << QVariant("dark");
    QTest::newRow("theme case") << QByteArray("theme") << QVariant("system")
                                << QVariant("System");
    QTest::newRow("showFloatIcon") << QByteArray("showFloatIcon") << QVariant(true)
                                   << QVariant(false);
    QTest::newRow("autoHideOnFocusLoss") << QByteArray("autoHideOnFocusLoss") << QVariant(false)
                                         << QVariant(true);
    QTest::newRow("appLaunchRequiresDoubleClick")
        << QByteArray("appLaunchRequiresDoubleClick") << QVariant(true) << QVariant(false);
    QTest::newRow("showAllAppsWhenSearchEmpty")
        << QByteArray("showAllAppsWhenSearchEmpty") << QVariant(true) << QVariant(false);
}

// Every option through its property: a default on an empty store writes and signals nothing,
// a change writes and signals once, the same value again does nothing.
void TestSettings::propertySetters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, otherValue);

    Settings settings;
    const QMetaObject *meta = settings.metaObject();
    const QMetaProperty prop = meta->property(meta->indexOfProperty(property.constData()));
    QVERIFY(prop.isValid() && prop.isWritable() && prop.hasNotifySignal());
    QSignalSpy changed(&settings, prop.notifySignal());
    const QString key = QString::fromLatin1(property);

    QCOMPARE(prop.read(&settings), defaultValue);
    QVERIFY(prop.write(&settings, defaultValue));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!savedSettings().contains(key));

    QVERIFY(prop.write(&settings, otherValue));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(prop.read(&settings), otherValue);
    QCOMPARE(savedSettings().value(key).toString(), otherValue.toString());

    QVERIFY(prop.write(&settings, otherValue));
    QCOMPARE(changed.count(), 1);

    QVERIFY(prop.write(&settings, defaultValue));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(prop.read(&settings), defaultValue);
    QCOMPARE(savedSettings().value(key).toString(), defaultValue.toString());
}

void TestSettings::pluginKeys()
{
    Settings settings;
    QSignalSpy enabledChanged(&settings, &Settings::pluginEnabledChanged);
    QSignalSpy hotkeyChanged(&settings, &Settings::pluginHotkeyChanged);

    settings.setPluginEnabled("todo", true);
    settings.setPluginHotkey("todo", QString());
    QCOMPARE(enabledChanged.count(), 0);
    QCOMPARE(hotkeyChanged.count(), 0);
    QCOMPARE(savedSettings().allKeys(), QStringList());

    settings.setPluginEnabled("todo", false);
    settings.setPluginEnabled("todo", false);
    QCOMPARE(enabledChanged.count(), 1);
    QCOMPARE(enabledChanged.at(0).at(0).toString(), QStringLiteral("todo"));
    QCOMPARE(savedSettings().value("plugins/todo").toBool(), false);
    QCOMPARE(settings.isPluginEnabled("todo"), false);

    // The word is used exactly as passed: other case or blanks are other keys.
    QCOMPARE(settings.isPluginEnabled(" todo"), true);
    QCOMPARE(settings.isPluginEnabled("Todo"), true);
    settings.setPluginEnabled(" todo", false);
    QCOMPARE(enabledChanged.count(), 2);
    QCOMPARE(enabledChanged.at(1).at(0).toString(), QStringLiteral(" todo"));

    settings.setPluginHotkey("calc", "Ctrl+F1");
    settings.setPluginHotkey("calc", "Ctrl+F1");
    QCOMPARE(hotkeyChanged.count(), 1);
    QCOMPARE(hotkeyChanged.at(0).at(0).toString(), QStringLiteral("calc"));
    QCOMPARE(savedSettings().value("pluginHotkeys/calc").toString(), QStringLiteral("Ctrl+F1"));
    QCOMPARE(settings.pluginHotkey("Calc"), QString());
    settings.setPluginHotkey("calc", QString());
    QCOMPARE(hotkeyChanged.count(), 2);
    QCOMPARE(settings.pluginHotkey("calc"), QString());
}

void TestSettings::valuesPersist()
{
    {
        Settings first;
        first.setGlobalHotkey("Ctrl+Shift+K");
        first.setSearchEngine("DuckDuckGo");
        first.setTheme("dark");
        first.setShowFloatIcon(false);
        first.setPluginAutoEnter(true);
        first.setPluginEnabled("cd", false);
        first.setPluginHotkey("todo", "Alt+T");
        first.setFloatIconPos(QPoint(10, -20));
    }
    Settings second;
    QCOMPARE(second.globalHotkey(), QStringLiteral("Ctrl+Shift+K"));
    QCOMPARE(second.searchEngine(), QStringLiteral("DuckDuckGo"));
    QCOMPARE(second.theme(), QStringLiteral("dark"));
    QCOMPARE(second.showFloatIcon(), false);
    QCOMPARE(second.pluginAutoEnter(), true);
    QCOMPARE(second.isPluginEnabled("cd"), false);
    QCOMPARE(second.pluginHotkey("todo"), QStringLiteral("Alt+T"));
    QCOMPARE(second.floatIconPos(), QPoint(10, -20));

    // Getters read the store on every call, so a write by another object shows at once.
    store().setValue("theme", "light");
    QCOMPARE(second.theme(), QStringLiteral("light"));
}

void TestSettings::autoStartOrder()
{
    Settings settings;
    const QString entry = Autostart::entryPath();
    QVERIFY(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));

    bool memberSet = false, stored = false, entryWritten = false;
    int emitted = 0;
    connect(&settings, &Settings::autoStartChanged, this, [&] {
        ++emitted;
        memberSet = settings.autoStart();
        stored = savedSettings().value("autoStart").toBool();
        entryWritten = readAll(entry).contains(currentExecLine());
    });

    settings.setAutoStart(true);
    QCOMPARE(emitted, 1);
    QVERIFY(memberSet);
    QVERIFY(stored);
    QVERIFY(entryWritten);

    settings.setAutoStart(true);
    QCOMPARE(emitted, 1);

    settings.setAutoStart(false);
    QCOMPARE(emitted, 2);
    QVERIFY(!memberSet);
    QCOMPARE(savedSettings().value("autoStart").toBool(), false);
    QVERIFY(!QFile::exists(entry));
}

void TestSettings::constructionFollowsAutoStartOption()
{
    const QString entry = Autostart::entryPath();
    const QByteArray stale = "[Desktop Entry]\nType=Application\nName=Kavrik\nExec=/moved/away\n";

    // On: an entry left by an executable that has moved is rewritten for this one.
    store().setValue("autoStart", true);
    writeFile(entry, stale);
    {
        Settings settings;
        QVERIFY(settings.autoStart());
        QVERIFY(readAll(entry).contains(currentExecLine()));
    }

    // Off: a leftover entry is removed; the store is only read.
    store().setValue("autoStart", false);
    writeFile(entry, stale);
    {
        Settings settings;
        QVERIFY(!settings.autoStart());
        QVERIFY(!QFile::exists(entry));
    }
    QCOMPARE(store().allKeys(), QStringList{"autoStart"});
}

void TestSettings::unwritableAutoStartKeepsOption()
{
    // A plain file where the autostart folder belongs makes the entry unwritable.
    const QString folder = QFileInfo(Autostart::entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder");

    Settings settings;
    QSignalSpy changed(&settings, &Settings::autoStartChanged);
    settings.setAutoStart(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(settings.autoStart());
    QCOMPARE(savedSettings().value("autoStart").toBool(), true);

    QFile::remove(folder);
}

void TestSettings::valuesReadBackExactly_data()
{
    // A plugin hotkey is a key of the word's own in a group, and takes any text; the search
    // engine is a key without a group.
    QTest::addColumn<QString>("word"); // empty: the search engine
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "todo" << "Ctrl+Alt+T";
    QTest::newRow("comma hotkey") << "todo" << "Ctrl+,";
    QTest::newRow("semicolon") << "todo" << "Ctrl+;";
    QTest::newRow("equals") << "todo" << "Ctrl+=";
    QTest::newRow("list-like") << "todo" << "a, b, c";
    QTest::newRow("quotes and backslashes") << "todo" << "\"quoted\" \\ back\\";
    QTest::newRow("control characters") << "todo" << "tab\there\nline\r\x01" "0\x7f";
    QTest::newRow("leading @") << "todo" << "@Variant(x)";
    QTest::newRow("doubled @") << "todo" << "@@";
    QTest::newRow("blanks at the ends") << "todo" << "  padded  ";
    QTest::newRow("empty") << "todo" << "";
    QTest::newRow("unicode") << "todo" << QStringLiteral("中文 é1 \U0001F600");
    QTest::newRow("lone surrogate") << "todo" << QString(QChar(0xD800));
    QTest::newRow("comment and section marks") << "todo" << "; [General] # x";
    QTest::newRow("word with blanks") << " my todo " << "Alt+T";
    QTest::newRow("word with marks") << "a/b%c#d;e=f[g]" << "Alt+T";
    QTest::newRow("unicode word") << QStringLiteral("待办") << "Alt+T";
    QTest::newRow("word General") << "General" << "Alt+T";
    QTest::newRow("root key, tricky value") << "" << " a,b;c=\"d\" ";
}

// What is written, QSettings reads back as the same text, from a file it never saw before.
void TestSettings::valuesReadBackExactly()
{
    QFETCH(QString, word);
    QFETCH(QString, value);
    const QString key = word.isEmpty() ? QStringLiteral("searchEngine") : QStringLiteral("pluginHotkeys/") + word;

    {
        Settings settings;
        const auto set = [&](const QString &text) {
            if (word.isEmpty())
                settings.setSearchEngine(text);
            else
                settings.setPluginHotkey(word, text);
        };
        // First a line is added, then it is replaced.
        set(QStringLiteral("first"));
        set(value);
    }
    QSettings saved = savedSettings();
    QCOMPARE(saved.allKeys(), QStringList{key});
    QCOMPARE(saved.value(key).toString(), value);
    QCOMPARE(saved.value(key).typeId(), QMetaType::QString);
}

// A file with comments, keys of others and sections of its own: the values are set in it (a
// line keeps its key as written), and every other line stays as it was.
void TestSettings::otherLinesStayAsTheyWere()
{
    put(settingsFilePath(),
        "; written by hand\r\n"
        "[General]\n"
        "theme=light\n"
        "custom=\"kept, as it was\"\n"
        "long=first\\\n"
        "theme=not a key\n"
        "\n"
        "[plugins]\n"
        "calc=false\n"
        "todo = true\n"
        "\n"
        "[Other%20Program]\n"
        "theme=other\n"
        "; the end, without a line break");

    Settings settings;
    QCOMPARE(settings.theme(), QStringLiteral("light"));
    settings.setTheme(QStringLiteral("dark"));
    settings.setPluginEnabled(QStringLiteral("todo"), false);
    settings.setPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+,"));
    settings.setFloatIconPos(QPoint(-5, 7));

    QCOMPARE(contentOf(settingsFilePath()),
             QByteArray("; written by hand\r\n"
                        "[General]\n"
                        "theme=dark\n"
                        "custom=\"kept, as it was\"\n"
                        "long=first\\\n"
                        "theme=not a key\n"
                        "floatIconX=-5\n"
                        "floatIconY=7\n"
                        "\n"
                        "[plugins]\n"
                        "calc=false\n"
                        "todo = false\n"
                        "\n"
                        "[Other%20Program]\n"
                        "theme=other\n"
                        "; the end, without a line break\n"
                        "\n"
                        "[pluginHotkeys]\n"
                        "calc=\"Ctrl+,\"\n"));
    QSettings saved = savedSettings();
    QCOMPARE(saved.value("custom").toString(), QStringLiteral("kept, as it was"));
    QCOMPARE(saved.value("long").toString(), QStringLiteral("firsttheme=not a key"));
    QCOMPARE(saved.value("Other Program/theme").toString(), QStringLiteral("other"));
    QCOMPARE(saved.value("theme").toString(), QStringLiteral("dark"));
    QCOMPARE(saved.value("plugins/calc").toBool(), false);
    QCOMPARE(saved.value("plugins/todo").toBool(), false);
    QCOMPARE(saved.value("pluginHotkeys/calc").toString(), QStringLiteral("Ctrl+,"));
    QCOMPARE(QPoint(saved.value("floatIconX").toInt(), saved.value("floatIconY").toInt()), QPoint(-5, 7));
}

void TestSettings::heldLockHoldsNothing_data()
{
    // How the lock is held, and how it comes free.
    QTest::addColumn<QString>("holder");
    QTest::newRow("another machine, lock removed") << "host";
    QTest::newRow("a live process called kavrik, which ends") << "process";
    QTest::newRow("a link to a file of other text, link removed") << "link";
}

// A lock that cannot be had at once: the setter returns with the value in effect, without
// waiting for the lock (held until the test frees it, so a setter that waited would never
// return), the log names the lock once, and the value lands in the file once the lock is free.
void TestSettings::heldLockHoldsNothing()
{
    QFETCH(QString, holder);
    const QString lock = settingsFilePath() + QStringLiteral(".lock");
    QTemporaryDir folder;
    QProcess process;
    const auto cleanup = qScopeGuard([&] { process.kill(); process.waitForFinished(kHangGuardMs); });
    if (holder == QLatin1String("host")) {
        putLockOfAnotherMachine(lock);
    } else if (holder == QLatin1String("process")) {
        putLockOfLiveKavrik(lock, folder.path(), process);
    } else {
        const QString text = folder.filePath(QStringLiteral("notes.txt"));
        put(text, "some text of the user's\n");
        QVERIFY(QFile::link(text, lock));
    }

    MessageLog log;
    Settings settings;
    QSignalSpy causeChanged(&settings, &Settings::unsavedCauseChanged);
    settings.setTheme(QStringLiteral("dark"));
    settings.setFloatIconPos(QPoint(3, 4));
    QCOMPARE(settings.theme(), QStringLiteral("dark"));
    QCOMPARE(settings.floatIconPos(), QPoint(3, 4));
    QVERIFY(settings.unsavedCause().contains(lock));
    QVERIFY(!savedSettings().contains(QStringLiteral("theme")));

    // Tried again while the lock is held, with one warning in all.
    QTest::qWait(2500);
    QVERIFY(!savedSettings().contains(QStringLiteral("theme")));
    QCOMPARE(log.lines().filter(lock).size(), 1);

    if (holder == QLatin1String("process")) {
        process.kill();
        QVERIFY(process.waitForFinished(kHangGuardMs));
    } else {
        QVERIFY(QFile::remove(lock));
    }
    QTRY_COMPARE_WITH_TIMEOUT(savedSettings().value(QStringLiteral("theme")).toString(), QStringLiteral("dark"),
                              kHangGuardMs);
    QCOMPARE(savedSettings().value(QStringLiteral("floatIconY")).toInt(), 4);
    QCOMPARE(settings.unsavedCause(), QString());
    QCOMPARE(causeChanged.count(), 2);
    QCOMPARE(log.lines().filter(QStringLiteral("not saved")), QStringList());
}

// At the end of the run the last try does not wait for the lock either (held for good, so a
// try that waited would never end); the log names what stays unsaved and why.
void TestSettings::heldLockAtQuit()
{
    const QString lock = settingsFilePath() + QStringLiteral(".lock");
    putLockOfAnotherMachine(lock);
    MessageLog log;
    {
        Settings settings;
        settings.setTheme(QStringLiteral("dark"));
    }
    QVERIFY(!savedSettings().contains(QStringLiteral("theme")));
    const QString said = QStringLiteral("W Setting not saved: theme - the lock ") + lock
        + QStringLiteral(" is held by another process");
    QCOMPARE(log.lines().filter(QStringLiteral("Setting not saved:")), QStringList{said});
}

void TestSettings::unsavedSettingsAreSaid_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only file") << "file" << "is not writable";
    QTest::newRow("read-only folder") << "folder" << "Permission denied";
    QTest::newRow("full disk") << "disk" << "File too large";
}

// A setting that cannot be written is said, with its cause, and stays in effect; the end of the
// run tries again.
void TestSettings::unsavedSettingsAreSaid()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, cause);
    QVERIFY(letFilePermissionsCount());
    const QString file = settingsFilePath();
    const QString folder = QFileInfo(file).path();
    const QByteArray before = "[General]\ntheme=light\n; " + QByteArray(4096, 'x') + '\n';
    put(file, before);
    const auto lift = [&] {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto cleanup = qScopeGuard(lift);
    if (obstacle == QLatin1String("file"))
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    else if (obstacle == QLatin1String("folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    MessageLog log;
    auto settings = std::make_unique<Settings>();
    QSignalSpy causeChanged(settings.get(), &Settings::unsavedCauseChanged);
    {
        std::unique_ptr<FileSizeLimit> full;
        if (obstacle == QLatin1String("disk"))
            full = std::make_unique<FileSizeLimit>(1024);
        settings->setFloatIconPos(QPoint(5, 6));
    }
    QCOMPARE(settings->floatIconPos(), QPoint(5, 6));
    QVERIFY2(settings->unsavedCause().contains(cause), qPrintable(settings->unsavedCause()));
    QCOMPARE(causeChanged.count(), 1);
    const QStringList said = log.lines().filter(QStringLiteral("Setting not saved:"));
    QCOMPARE(said.size(), 2);
    for (const QString &key : {QStringLiteral("floatIconX"), QStringLiteral("floatIconY")}) {
        const QString prefix = QStringLiteral("W Setting not saved: ") + key + QStringLiteral(" - ");
        QVERIFY2(!said.filter(prefix).filter(cause).isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
    }
    QCOMPARE(contentOf(file), before);

    lift();
    settings.reset();
    QSettings saved = savedSettings();
    QCOMPARE(QPoint(saved.value("floatIconX").toInt(), saved.value("floatIconY").toInt()), QPoint(5, 6));
    QCOMPARE(saved.value("theme").toString(), QStringLiteral("light"));
}

void TestSettings::handEditedFileWrittenWhole_data()
{
    // Each without a header, its last value opening a quote it never closes: a group's new line
    // would belong to that value wherever it went.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("whole");       // as the first save writes it
    QTest::addColumn<QStringList>("dropped");    // the keys it leaves out, named in the log
    QTest::newRow("values of text") << QByteArray("; tidied by hand\ntheme=dark\nsearchEngine=\"Bing")
                                    << QByteArray("[General]\nsearchEngine=Bing\ntheme=dark\n\n[plugins]\ncalc=false\n")
                                    << QStringList();
    // QSettings finds the key but reads no value from it: the icon is hidden, and stays so.
    QTest::newRow("a value written as invalid")
        << QByteArray("showFloatIcon=@Invalid()\ntheme=\"open")
        << QByteArray("[General]\ntheme=open\nshowFloatIcon=@Invalid()\n\n[plugins]\ncalc=false\n") << QStringList();
    // A value of a type of another program's whose own text opens the quote.
    QTest::newRow("a value that cannot be kept")
        << QByteArray("theme=dark\nspot=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5Spot\\0\\0\\0\\0\\a\")")
        << QByteArray("[General]\ntheme=dark\n\n[plugins]\ncalc=false\n") << QStringList{"spot"};
}

// A file whose lines cannot be kept is written whole, as QSettings writes it, once a copy of it
// is kept beside it, and the log says so once, naming every key it leaves out; the settings in
// use stay as they were, and the next save keeps the lines again.
void TestSettings::handEditedFileWrittenWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, whole);
    QFETCH(QStringList, dropped);
    put(settingsFilePath(), before);
    MessageLog log;
    Settings settings;
    const bool iconShown = settings.showFloatIcon();
    settings.setPluginEnabled(QStringLiteral("calc"), false);
    QCOMPARE(contentOf(settingsFilePath()), whole);
    QCOMPARE(settings.showFloatIcon(), iconShown);

    settings.setTheme(QStringLiteral("light"));
    QByteArray lines = whole;
    const qsizetype theme = lines.indexOf("\ntheme=") + 1;
    lines.replace(theme, lines.indexOf('\n', theme) - theme, "theme=light");
    QCOMPARE(contentOf(settingsFilePath()), lines);

    const QStringList copies = copiesBeside(settingsFilePath());
    QCOMPARE(copies.size(), 1);
    QCOMPARE(contentOf(QFileInfo(settingsFilePath()).dir().filePath(copies.at(0))), before);
    const QStringList said = log.lines().filter(QStringLiteral("cannot be kept line by line"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.at(0).contains(copies.at(0)), qPrintable(said.at(0)));
    QStringList named;
    for (const QString &key : dropped)
        named.append(QLatin1Char('"') + key + QLatin1Char('"'));
    QCOMPARE(said.at(0).contains(QStringLiteral("the keys ") + named.join(QStringLiteral(", "))), !dropped.isEmpty());
}

void TestSettings::leftoverLock_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("leftOver"); // by an earlier run of this process's id on this machine
    QTest::newRow("this machine") << QSysInfo::machineHostName() << true;
    // A home folder shared with another machine, where a process of the same id writes.
    QTest::newRow("another machine") << "otherhost" << false;
}

// A lock naming this process's id and this program: only one of this machine was left by an
// earlier run, and is taken away; another machine's is held by that machine.
void TestSettings::leftoverLock()
{
    QFETCH(QString, host);
    QFETCH(bool, leftOver);
    const QString lock = settingsFilePath() + QStringLiteral(".lock");
    putLock(lock, QCoreApplication::applicationPid(), QFileInfo(QCoreApplication::applicationFilePath()).fileName(), host);
    MessageLog log;
    Settings settings;
    settings.setTheme(QStringLiteral("dark"));
    QCOMPARE(QFileInfo::exists(lock), !leftOver);
    QCOMPARE(savedSettings().value(QStringLiteral("theme")).toString() == QLatin1String("dark"), leftOver);
    QCOMPARE(settings.unsavedCause().contains(lock), !leftOver);
}

void TestSettings::oversizedFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("beforeStart");
    QTest::newRow("sparse file of 1 GB") << "sparse" << true;
    QTest::newRow("2 MB of lines that go on") << "continued" << true;
    QTest::newRow("grown past the bound while running") << "continued" << false;
}

// A settings file far larger than any real one is never read, at the start or at a save: it
// is moved aside as it is (a sparse file stays sparse), and the store starts from the defaults.
void TestSettings::oversizedFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, beforeStart);
    const QString file = settingsFilePath();
    qint64 size = 0;
    put(file, "[General]\ntheme=dark\n");
    if (beforeStart)
        putOversizedSettings(file, kind, size);

    MessageLog log;
    Settings settings;
    QCOMPARE(settings.theme(), beforeStart ? QStringLiteral("system") : QStringLiteral("dark"));
    if (!beforeStart)
        putOversizedSettings(file, kind, size);
    settings.setFloatIconPos(QPoint(7, 8));

    verifyMovedAsideWhole(file, size);
    QSettings saved = savedSettings();
    QCOMPARE(saved.allKeys(), (QStringList{"floatIconX", "floatIconY"}));
    QCOMPARE(saved.value("floatIconX").toInt(), 7);
    QCOMPARE(settings.theme(), QStringLiteral("system"));
    QCOMPARE(log.lines().filter(QStringLiteral("larger than 128 KiB")).size(), 1);
}

void TestSettings::fileAtTheBound_data()
{
    // The file's first lines, filled up to its size with a comment (or, after a quote never
    // closed, with more of that value); the plugin hotkey "todo" is then set.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("beforeStart");
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<QString>("outcome"); // "saved", "refused", or "moved aside"
    const QByteArray lines = "[General]\ntheme=dark\n[pluginHotkeys]\ntodo=Alt+T\n; ";
    // The file is written whole, and the text QSettings writes is the larger.
    const QByteArray openQuote = "; tidied by hand\ntheme=dark\nsearchEngine=\"Bing ";
    constexpr int kBound = 128 * 1024;
    QTest::newRow("at the bound, a change of the same length") << lines << kBound << true << "Alt+Y" << "saved";
    QTest::newRow("at the bound, a change one byte longer") << lines << kBound << true << "Alt+YY" << "refused";
    QTest::newRow("at the bound, written whole") << openQuote << kBound << true << "Alt+Y" << "refused";
    QTest::newRow("one byte over at the start") << lines << kBound + 1 << true << "Alt+Y" << "moved aside";
    QTest::newRow("one byte over at a save") << lines << kBound + 1 << false << "Alt+Y" << "moved aside";
}

// A file of up to 128 KiB is read, at the start and at every save, and no save writes a larger
// one: the change is not saved and stays in effect, as one that cannot be written, and the next
// start reads the file as it was. A larger file is moved aside unread.
void TestSettings::fileAtTheBound()
{
    QFETCH(QByteArray, head);
    QFETCH(int, size);
    QFETCH(bool, beforeStart);
    QFETCH(QString, hotkey);
    QFETCH(QString, outcome);
    const QString file = settingsFilePath();
    const QByteArray before = head + QByteArray(size - head.size() - 1, 'x') + '\n';
    if (beforeStart)
        put(file, before);

    MessageLog log;
    Settings settings;
    QCOMPARE(settings.theme(), beforeStart && outcome != QLatin1String("moved aside") ? "dark" : "system");
    if (!beforeStart)
        put(file, before);
    settings.setPluginHotkey(QStringLiteral("todo"), hotkey);
    QCOMPARE(settings.pluginHotkey(QStringLiteral("todo")), hotkey);

    if (outcome == QLatin1String("moved aside")) {
        verifyMovedAsideWhole(file, size);
        QCOMPARE(log.lines().filter(QStringLiteral("it is larger than 128 KiB")).size(), 1);
        QCOMPARE(savedSettings().allKeys(), QStringList{"pluginHotkeys/todo"});
        QCOMPARE(settings.unsavedCause(), QString());
        return;
    }
    QCOMPARE(copiesBeside(file), QStringList());
    if (outcome == QLatin1String("saved")) {
        QCOMPARE(QFileInfo(file).size(), size);
        QCOMPARE(savedSettings().value(QStringLiteral("pluginHotkeys/todo")).toString(), hotkey);
        QCOMPARE(settings.unsavedCause(), QString());
        return;
    }
    const QString cause = QStringLiteral("the settings file ") + file + QStringLiteral(" would be larger than 128 KiB");
    QCOMPARE(settings.unsavedCause(), cause);
    QCOMPARE(log.lines().filter(QStringLiteral("Setting not saved:")),
             QStringList{QStringLiteral("W Setting not saved: pluginHotkeys/todo - ") + cause});
    QCOMPARE(contentOf(file), before);
    {
        Settings next;
        QCOMPARE(next.theme(), QStringLiteral("dark"));
    }
    QCOMPARE(contentOf(file), before);

    // Once there is room, the next change saves it too.
    put(file, "[General]\ntheme=dark\n");
    settings.setTheme(QStringLiteral("light"));
    QCOMPARE(settings.unsavedCause(), QString());
    QSettings saved = savedSettings();
    QCOMPARE(saved.value(QStringLiteral("theme")).toString(), QStringLiteral("light"));
    QCOMPARE(saved.value(QStringLiteral("pluginHotkeys/todo")).toString(), hotkey);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
