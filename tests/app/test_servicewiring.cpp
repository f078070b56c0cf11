// How main ties the settings to the hotkeys: which plugins get a hotkey, under which word and
// with which text. Offscreen nothing is grabbed, but the hotkeys exist with their shortcuts
// and pass a press on to GlobalHotkey::commandActivated.
#include "filecontent.h"
#include "globalhotkey.h"
#include "hangguard.h"
#include "hotkey.h"
#include "iplugin.h"
#include "pluginmanager.h"
#include "servicewiring.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

class FakePlugin : public IPlugin
{
public:
    FakePlugin(const QString &word, const QStringList &aliases, QObject *parent)
        : IPlugin(parent), m_word(word), m_aliases(aliases)
    {
    }
    QString command() const override { return m_word; }
    QStringList aliases() const override { return m_aliases; }
    QString description() const override { return m_word; }
    QVariantList query(const QString &) override { return {}; }
    bool execute(const QVariantMap &) override { return false; }

private:
    QString m_word;
    QStringList m_aliases;
};

using Bindings = QMap<QString, QString>; // shortcut text -> word it reports

} // namespace

class TestServiceWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void oneHotkeyPerEnabledPlugin();
    void registersAnewOnEachCall();
    void restartThatCannotStartKeepsRunning();
    void restartStartsTheProgramAsItStarted_data();
    void restartStartsTheProgramAsItStarted();

private:
    Bindings bindings();

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PluginManager> m_plugins;
    std::unique_ptr<GlobalHotkey> m_hotkeys;
};

void TestServiceWiring::init()
{
    QSettings(QStringLiteral("Kavrik"), QStringLiteral("Kavrik")).clear();
    m_hotkeys = std::make_unique<GlobalHotkey>();
    m_settings = std::make_unique<Settings>();
    m_plugins = std::make_unique<PluginManager>();
    for (const auto &[word, aliases] : QList<std::pair<QString, QStringList>>{
             {"app", {}},
             {"calc", {"math"}},
             {"set", {"user", "plugin"}},
             {"todo", {}},
             {"file", {}},
             {"cd", {}}}) {
        m_plugins->registerPlugin(new FakePlugin(word, aliases, m_plugins.get()));
    }
    m_plugins->setSettings(m_settings.get());

    m_settings->setPluginHotkey(QStringLiteral("app"), QStringLiteral("Ctrl+Alt+A"));
    m_settings->setPluginHotkey(QStringLiteral("calc"), QStringLiteral("Ctrl+Alt+C"));
    m_settings->setPluginHotkey(QStringLiteral("todo"), QStringLiteral("Ctrl+Alt+T"));
    m_settings->setPluginHotkey(QStringLiteral("file"), QStringLiteral("Ctrl+Alt+F"));
    m_settings->setPluginEnabled(QStringLiteral("file"), false);
    // Never read: the settings plugin gets no hotkey, and aliases are not looked up.
    m_settings->setPluginHotkey(QStringLiteral("set"), QStringLiteral("Ctrl+Alt+S"));
    m_settings->setPluginHotkey(QStringLiteral("user"), QStringLiteral("Ctrl+Alt+U"));
    m_settings->setPluginHotkey(QStringLiteral("plugin"), QStringLiteral("Ctrl+Alt+P"));
    m_settings->setPluginHotkey(QStringLiteral("math"), QStringLiteral("Ctrl+Alt+M"));
    // "cd" has no hotkey text.
}

// Every plugin hotkey that exists now, with the word a press of it reports.
Bindings TestServiceWiring::bindings()
{
    Bindings result;
    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkey::commandActivated);
    for (Hotkey *hotkey : m_hotkeys->findChildren<Hotkey *>()) {
        if (hotkey->shortcut().isEmpty())
            continue; // the main hotkey, never bound here
        Q_EMIT hotkey->activated();
        if (spy.size() != 1)
            return {{QStringLiteral("hotkey without one word"), hotkey->shortcut().toString()}};
        result.insert(hotkey->shortcut().toString(QKeySequence::PortableText), spy.takeFirst().at(0).toString());
    }
    return result;
}

void TestServiceWiring::oneHotkeyPerEnabledPlugin()
{
    registerPluginHotkeys(*m_hotkeys, *m_plugins, *m_settings);
    QCOMPARE(bindings(), (Bindings{{"Ctrl+Alt+A", "app"}, {"Ctrl+Alt+C", "calc"}, {"Ctrl+Alt+T", "todo"}}));
}

void TestServiceWiring::registersAnewOnEachCall()
{
    registerPluginHotkeys(*m_hotkeys, *m_plugins, *m_settings);

    m_settings->setPluginEnabled(QStringLiteral("app"), false);
    m_settings->setPluginEnabled(QStringLiteral("file"), true);
    m_settings->setPluginHotkey(QStringLiteral("calc"), QStringLiteral("Meta+K"));
    m_settings->setPluginHotkey(QStringLiteral("todo"), QString());
    registerPluginHotkeys(*m_hotkeys, *m_plugins, *m_settings);
    QCOMPARE(bindings(), (Bindings{{"Ctrl+Alt+F", "file"}, {"Meta+K", "calc"}}));

    // Enabling a plugin again brings back its stored hotkey; nothing doubles up.
    m_settings->setPluginEnabled(QStringLiteral("app"), true);
    registerPluginHotkeys(*m_hotkeys, *m_plugins, *m_settings);
    registerPluginHotkeys(*m_hotkeys, *m_plugins, *m_settings);
    QCOMPARE(bindings(), (Bindings{{"Ctrl+Alt+A", "app"}, {"Ctrl+Alt+F", "file"}, {"Meta+K", "calc"}}));
    QCOMPARE(m_hotkeys->findChildren<Hotkey *>().size(), 4);
}

void TestServiceWiring::restartThatCannotStartKeepsRunning()
{
    // The probe removes its own executable, so it runs from a copy.
    const QString copy = qEnvironmentVariable("TMPDIR") + QStringLiteral("/restart_probe");
    QVERIFY(QFile::copy(QStringLiteral(RESTART_PROBE), copy));
    QProcess probe;
    probe.start(copy, {});
    QVERIFY(probe.waitForFinished(kHangGuardMs));
    const QByteArray errors = probe.readAllStandardError();
    QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("started=0 rebinds=1 guardHeld=1 listening=1"));
    QCOMPARE(probe.exitCode(), 42);
    QVERIFY2(errors.contains("Restart failed"), errors.constData());
}

void TestServiceWiring::restartStartsTheProgramAsItStarted_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM as the user set it; null: unset
    QTest::newRow("platform chosen by the program") << QString();
    QTest::newRow("platform chosen by the user") << QStringLiteral("minimal");
}

// The copy a restart starts begins where the program runs, with the environment the program
// was given: not the platform the program chose for itself, which the copy chooses again.
void TestServiceWiring::restartStartsTheProgramAsItStarted()
{
    QFETCH(QString, platform);
    const QString folder = qEnvironmentVariable("TMPDIR") + QStringLiteral("/started-here");
    QVERIFY(QDir().mkpath(folder));
    const QString log = qEnvironmentVariable("TMPDIR") + QStringLiteral("/restart.log");
    QFile::remove(log);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RESTART_LOG"), log);
    environment.insert(QStringLiteral("PWD"), folder);
    if (platform.isNull())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(folder);
    probe.start(QStringLiteral(RESTART_PROBE), {});
    QVERIFY(probe.waitForFinished(kHangGuardMs));
    QCOMPARE(probe.exitCode(), 0);

    const QString shown = platform.isNull() ? QStringLiteral(" unset") : QLatin1Char('=') + platform;
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromLocal8Bit(contentOf(log)),
                              QStringLiteral("cwd=%1\tQT_QPA_PLATFORM%2\tPWD=%1\n").arg(folder, shown), kHangGuardMs);
}

QTEST_MAIN(TestServiceWiring)
#include "test_servicewiring.moc"
