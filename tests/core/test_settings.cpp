#include "autostart.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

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
};

void TestSettings::init()
{
    QSettings s = store();
    s.clear();
    s.sync();
    QFile::remove(Autostart::entryPath());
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
    QVERIFY(!store().contains(key));

    QVERIFY(prop.write(&settings, otherValue));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(prop.read(&settings), otherValue);
    QCOMPARE(store().value(key).toString(), otherValue.toString());

    QVERIFY(prop.write(&settings, otherValue));
    QCOMPARE(changed.count(), 1);

    QVERIFY(prop.write(&settings, defaultValue));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(prop.read(&settings), defaultValue);
    QCOMPARE(store().value(key).toString(), defaultValue.toString());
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
    QCOMPARE(store().allKeys(), QStringList());

    settings.setPluginEnabled("todo", false);
    settings.setPluginEnabled("todo", false);
    QCOMPARE(enabledChanged.count(), 1);
    QCOMPARE(enabledChanged.at(0).at(0).toString(), QStringLiteral("todo"));
    QCOMPARE(store().value("plugins/todo"), QVariant(false));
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
    QCOMPARE(store().value("pluginHotkeys/calc").toString(), QStringLiteral("Ctrl+F1"));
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
        stored = store().value("autoStart").toBool();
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
    QCOMPARE(store().value("autoStart"), QVariant(false));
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
    QCOMPARE(store().value("autoStart"), QVariant(true));

    QFile::remove(folder);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
