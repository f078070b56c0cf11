/*
 * Tests ThemeManager against a fake system colour scheme that each test installs as the global
 * instance before building a manager. They read the palette colours through the meta-object, trace
 * the order of themeChanged and paletteChanged together with the background seen at each signal,
 * and check how the theme text and the system scheme decide between dark and light. The
 * style-sheet tests fill the template compiled into the asset bundle, or swap that bundle for a
 * small test template, or remove it, to check placeholder substitution and the empty result. init
 * and cleanup bracket every row so each manager sees a fresh fake.
 */
#include "systemcolorscheme.h"
#include "thememanager.h"

#include <QResource>
#include <QSignalSpy>
#include <QTest>

using Scheme = SystemColorScheme::Scheme;

namespace {

// A system colour scheme the test sets at will.
class FakeColorScheme : public SystemColorScheme
{
public:
    Scheme colorScheme() const override { return m_scheme; }
    // Changes the scheme the way the desktop would, announcing it.
    void change(Scheme scheme)
    {
        m_scheme = scheme;
        Q_EMIT colorSchemeChanged(scheme);
    }
    // Changes the scheme without a word, as between two resolutions.
    void setQuietly(Scheme scheme) { m_scheme = scheme; }

private:
    // Starts as Unknown, so a manager built without a setQuietly call sees an unknown scheme,
    // which newInstanceFollowsSystem shows resolves to dark.
    Scheme m_scheme = Scheme::Unknown;
};

// The declarations of the first rule with exactly this selector line.
QString ruleBody(const QString &sheet, const QString &selector)
{
    const QString head = QLatin1Char('\n') + selector + QStringLiteral(" {\n");
    // The head starts with a newline so a selector that only ends another one, such as "QWidget"
    // inside "QFrame QWidget", does not match.
    const qsizetype start = sheet.indexOf(head);
    if (start < 0)
        return QString();
    const qsizetype bodyStart = start + head.size();
    // The body runs up to the first closing brace after the head. For "\nQWidget {\n    color:
    // #f5f5f7;\n}" it is "    color: #f5f5f7;\n". No match gives an empty string, which
    // styleSheetColours treats as a missing rule.
    return sheet.mid(bodyStart, sheet.indexOf(QLatin1Char('}'), bodyStart) - bodyStart);
}

} // namespace

// The compiled asset bundle; the tests take it away to stand in their own template.
static void removeAssetBundle()
{
    // Unregisters the compiled template so the manager finds either the test's own template or
    // nothing. Each call is paired with restoreAssetBundle so later tests see the real template
    // again.
    Q_CLEANUP_RESOURCE(kavrik_assets);
}
static void restoreAssetBundle()
{
    Q_INIT_RESOURCE(kavrik_assets);
}

class TestThemeManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void palette_data();
    void palette();
    void newInstanceFollowsSystem_data();
    void newInstanceFollowsSystem();
    void themeChange_data();
    void themeChange();
    void sameThemeDoesNotResolveAgain();
    void systemSchemeChange_data();
    void systemSchemeChange();

    void styleSheetColours_data();
    void styleSheetColours();
    void styleSheetReplacesOnlyKnownPlaceholders();
    void missingTemplateGivesEmptySheet();

private:
    FakeColorScheme *m_system = nullptr;
    QStringList m_events;
};

void TestThemeManager::init()
{
    m_system = new FakeColorScheme;
    // Installed before any ThemeManager is built, so each manager reads this fake when it resolves
    // its palette.
    SystemColorScheme::setInstance(m_system);
    m_events.clear();
}

void TestThemeManager::cleanup()
{
    // Cleared before the delete so the global never points at a freed fake.
    SystemColorScheme::setInstance(nullptr);
    delete m_system;
    m_system = nullptr;
}

void TestThemeManager::palette_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QString>("light");

    QTest::newRow("bg") << QByteArray("bg") << "#1e1e1e" << "#f5f5f7";
    QTest::newRow("surface") << QByteArray("surface") << "#2c2c2e" << "#ffffff";
    QTest::newRow("surfacePressed") << QByteArray("surfacePressed") << "#48484a" << "#e5e5ea";
    QTest::newRow("text") << QByteArray("text") << "#f5f5f7" << "#1d1d1f";
    QTest::newRow("textSecondary") << QByteArray("textSecondary") << "#98989d" << "#6e6e73";
    QTest::newRow("accent") << QByteArray("accent") << "#0a84ff" << "#0a84ff";
    QTest::newRow("accentPressed") << QByteArray("accentPressed") << "#409cff" << "#0071e3";
    QTest::newRow("border") << QByteArray("border") << "#48484a" << "#d2d2d7";
    QTest::newRow("borderFocus") << QByteArray("borderFocus") << "#0a84ff" << "#0a84ff";
    QTest::newRow("hover") << QByteArray("hover") << "#3a3a3c" << "#f0f0f2";
    QTest::newRow("selection") << QByteArray("selection") << "#0a84ff" << "#007aff";
    QTest::newRow("placeholder") << QByteArray("placeholder") << "#8e8e93" << "#8e8e93";
    QTest::newRow("error") << QByteArray("error") << "#f38ba8" << "#dc2626";
    QTest::newRow("closeButtonHover") << QByteArray("closeButtonHover") << "#e81123" << "#dc2626";
    QTest::newRow("iconPlaceholder") << QByteArray("iconPlaceholder") << "#585b70" << "#9ca3af";
}

// Read through the meta-object, as the style-sheet builder's users and bindings do.
void TestThemeManager::palette()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, dark);
    QFETCH(QString, light);

    ThemeManager theme;
    theme.setTheme(QStringLiteral("dark"));
    // property() goes through the Q_PROPERTY table, so each row also proves the colour is exposed
    // there as a QColor and not only through the getter.
    const QVariant darkValue = theme.property(property.constData());
    QCOMPARE(darkValue.typeId(), QMetaType::QColor);
    QCOMPARE(darkValue.value<QColor>().name(), dark);
    // Opaque, because name() drops alpha and could not catch a translucent colour.
    QCOMPARE(darkValue.value<QColor>().alpha(), 255);

    // The same instance is reused, so the light values also prove that switching theme replaces
    // every colour.
    theme.setTheme(QStringLiteral("light"));
    QCOMPARE(theme.property(property.constData()).value<QColor>().name(), light);
}

void TestThemeManager::newInstanceFollowsSystem_data()
{
    QTest::addColumn<Scheme>("system");
    QTest::addColumn<bool>("dark");

    QTest::newRow("light") << Scheme::Light << false;
    QTest::newRow("dark") << Scheme::Dark << true;
    QTest::newRow("unknown") << Scheme::Unknown << true;
}

void TestThemeManager::newInstanceFollowsSystem()
{
    QFETCH(Scheme, system);
    QFETCH(bool, dark);

    m_system->setQuietly(system);
    ThemeManager theme;
    // A new manager starts on the text "system" and resolves against the fake. An unknown scheme
    // counts as dark, as in the "unknown" row.
    QCOMPARE(theme.theme(), QStringLiteral("system"));
    QCOMPARE(theme.isDark(), dark);
}

void TestThemeManager::themeChange_data()
{
    QTest::addColumn<Scheme>("system");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Each signal in order, with the background its receivers read.
    QTest::addColumn<QStringList>("events");

    const QString darkBg = QStringLiteral("#1e1e1e");
    const QString lightBg = QStringLiteral("#f5f5f7");
    const auto theme = [](const QString &bg) { return QStringLiteral("theme ") + bg; };
    const auto palette = [](const QString &bg) { return QStringLiteral("palette ") + bg; };

    // Each entry holds the background a receiver reads. themeChanged comes first and still shows
    // the old palette, and paletteChanged follows only when dark versus light flips. In "dark to
    // light" the events are "theme #1e1e1e" then "palette #f5f5f7". Only the exact words "dark"
    // and "light" override the system; empty text, other case, blanks or other words follow it.
    QTest::newRow("system to dark on a dark system") << Scheme::Dark << "system" << "dark"
                                                     << QStringList{theme(darkBg)};
    QTest::newRow("system to dark on a light system")
        << Scheme::Light << "system" << "dark" << QStringList{theme(lightBg), palette(darkBg)};
    QTest::newRow("dark to light") << Scheme::Dark << "dark" << "light"
                                   << QStringList{theme(darkBg), palette(lightBg)};
    QTest::newRow("light to system on an unknown system")
        << Scheme::Unknown << "light" << "system" << QStringList{theme(lightBg), palette(darkBg)};
    QTest::newRow("system to empty on a light system") << Scheme::Light << "system" << ""
                                                       << QStringList{theme(lightBg)};
    QTest::newRow("system to empty on a dark system") << Scheme::Dark << "system" << ""
                                                      << QStringList{theme(darkBg)};
    QTest::newRow("other letter case follows the system")
        << Scheme::Light << "system" << "Dark" << QStringList{theme(lightBg)};
    QTest::newRow("leading blank follows the system")
        << Scheme::Light << "dark" << " light" << QStringList{theme(darkBg), palette(lightBg)};
    QTest::newRow("trailing blank follows the system")
        << Scheme::Dark << "light" << "dark " << QStringList{theme(lightBg), palette(darkBg)};
    QTest::newRow("any other word follows the system") << Scheme::Light << "light" << "auto"
                                                       << QStringList{theme(lightBg)};
    // Identical text gives no signal at all, not even themeChanged.
    QTest::newRow("same text") << Scheme::Light << "dark" << "dark" << QStringList{};
}

void TestThemeManager::themeChange()
{
    QFETCH(Scheme, system);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, events);

    m_system->setQuietly(system);
    ThemeManager theme;
    theme.setTheme(from);
    connect(&theme, &ThemeManager::themeChanged, this,
            [&] { m_events << QStringLiteral("theme ") + theme.bg().name(); });
    connect(&theme, &ThemeManager::paletteChanged, this,
            [&] { m_events << QStringLiteral("palette ") + theme.bg().name(); });

    theme.setTheme(to);
    QCOMPARE(m_events, events);
    // The text is kept as given, blanks and case included, even when it resolves like "system".
    QCOMPARE(theme.theme(), to);
}

void TestThemeManager::sameThemeDoesNotResolveAgain()
{
    m_system->setQuietly(Scheme::Light);
    ThemeManager theme;
    QSignalSpy paletteSpy(&theme, &ThemeManager::paletteChanged);
    QSignalSpy themeSpy(&theme, &ThemeManager::themeChanged);

    // The scheme changes silently after construction. Setting the same "system" text must neither
    // re-resolve nor signal, so the manager stays light.
    m_system->setQuietly(Scheme::Dark);
    theme.setTheme(QStringLiteral("system"));
    QCOMPARE(themeSpy.count(), 0);
    QCOMPARE(paletteSpy.count(), 0);
    QVERIFY(!theme.isDark());
}

void TestThemeManager::systemSchemeChange_data()
{
    QTest::addColumn<QString>("themeText");
    QTest::addColumn<Scheme>("from");
    QTest::addColumn<Scheme>("to");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("system: dark to light") << "system" << Scheme::Dark << Scheme::Light
                                           << QStringList{QStringLiteral("palette #f5f5f7")};
    QTest::newRow("system: light to unknown") << "system" << Scheme::Light << Scheme::Unknown
                                              << QStringList{QStringLiteral("palette #1e1e1e")};
    // Unknown resolves to dark just as Dark does, so darkness does not flip and nothing is
    // signalled.
    QTest::newRow("system: dark to unknown") << "system" << Scheme::Dark << Scheme::Unknown << QStringList{};
    QTest::newRow("other word: unknown to light") << "Light" << Scheme::Unknown << Scheme::Light
                                                  << QStringList{QStringLiteral("palette #f5f5f7")};
    // An explicit light or dark theme does not react to the system at all.
    QTest::newRow("light ignores the system") << "light" << Scheme::Light << Scheme::Dark << QStringList{};
    QTest::newRow("dark ignores the system") << "dark" << Scheme::Dark << Scheme::Light << QStringList{};
}

void TestThemeManager::systemSchemeChange()
{
    QFETCH(QString, themeText);
    QFETCH(Scheme, from);
    QFETCH(Scheme, to);
    QFETCH(QStringList, events);

    m_system->setQuietly(from);
    ThemeManager theme;
    theme.setTheme(themeText);
    // As the program wires it at start.
    connect(m_system, &SystemColorScheme::colorSchemeChanged, &theme, &ThemeManager::refreshDarkMode);
    connect(&theme, &ThemeManager::themeChanged, this, [&] { m_events << QStringLiteral("theme"); });
    connect(&theme, &ThemeManager::paletteChanged, this,
            [&] { m_events << QStringLiteral("palette ") + theme.bg().name(); });

    // change emits the signal, unlike the setQuietly calls used for the starting state.
    m_system->change(to);
    QCOMPARE(m_events, events);
}

void TestThemeManager::styleSheetColours_data()
{
    QTest::addColumn<QString>("themeText");
    // Selector, property and the value it must get; together they cover every placeholder.
    QTest::addColumn<QList<QStringList>>("declarations");

    QTest::newRow("dark") << "dark"
                          << QList<QStringList>{
                                 {"QWidget", "background-color", "#1e1e1e"},
                                 {"QWidget", "color", "#f5f5f7"},
                                 {"QFrame#commandInput", "background-color", "#2c2c2e"},
                                 {"QFrame#commandInput", "border", "1px solid #48484a"},
                                 {"QPushButton:pressed", "background-color", "#48484a"},
                                 {"QLabel#muted", "color", "#98989d"},
                                 {"QFrame#commandInput[focusWithin=\"true\"]", "border", "2px solid #0a84ff"},
                                 {"QPushButton:hover", "background-color", "#3a3a3c"},
                                 {"QLabel#commandBadge", "background-color", "#0a84ff"},
                                 {"QPushButton#primary:pressed", "background-color", "#409cff"},
                                 {"QPushButton:disabled", "color", "#8e8e93"},
                                 {"QPushButton#windowCloseButton:hover", "background-color", "#e81123"},
                                 {"QPushButton#windowCloseButton:pressed", "background-color", "#c50f1f"},
                             };
    QTest::newRow("light") << "light"
                           << QList<QStringList>{
                                  {"QWidget", "background-color", "#f5f5f7"},
                                  {"QWidget", "color", "#1d1d1f"},
                                  {"QFrame#commandInput", "background-color", "#ffffff"},
                                  {"QFrame#commandInput", "border", "1px solid #d2d2d7"},
                                  {"QPushButton:pressed", "background-color", "#e5e5ea"},
                                  {"QLabel#muted", "color", "#6e6e73"},
                                  {"QFrame#commandInput[focusWithin=\"true\"]", "border", "2px solid #0a84ff"},
                                  {"QPushButton:hover", "background-color", "#f0f0f2"},
                                  {"QLabel#commandBadge", "background-color", "#0a84ff"},
                                  {"QPushButton#primary:pressed", "background-color", "#0071e3"},
                                  {"QPushButton:disabled", "color", "#8e8e93"},
                                  {"QPushButton#windowCloseButton:hover", "background-color", "#e81123"},
                                  {"QPushButton#windowCloseButton:pressed", "background-color", "#c50f1f"},
                              };
}

void TestThemeManager::styleSheetColours()
{
    QFETCH(QString, themeText);
    QFETCH(QList<QStringList>, declarations);

    ThemeManager theme;
    theme.setTheme(themeText);
    const QString sheet = theme.styleSheet();
    QVERIFY(!sheet.isEmpty());
    // A leftover '@' means a placeholder was not substituted. The message shows up to 80
    // characters around the first one.
    QVERIFY2(!sheet.contains(QLatin1Char('@')), qPrintable(sheet.mid(sheet.indexOf(QLatin1Char('@')) - 40, 80)));
    // The selection colour has no place in the template.
    QVERIFY(!sheet.contains(QStringLiteral("#007aff")));

    for (const QStringList &declaration : declarations) {
        const QString body = ruleBody(sheet, declaration[0]);
        QVERIFY2(!body.isEmpty(), qPrintable(declaration[0]));
        // Matches the template's exact layout: four spaces, property, colon, value, semicolon and
        // newline. A value that is right but formatted differently fails.
        const QString expected = QStringLiteral("    %1: %2;\n").arg(declaration[1], declaration[2]);
        QVERIFY2(body.contains(expected), qPrintable(declaration[0] + QStringLiteral(" lacks ") + expected));
    }
}

void TestThemeManager::styleSheetReplacesOnlyKnownPlaceholders()
{
    removeAssetBundle();
    // Registers the small test template in place of the bundle. STYLE_TEMPLATE_RCC is a path
    // supplied by the build.
    QVERIFY(QResource::registerResource(QStringLiteral(STYLE_TEMPLATE_RCC)));

    ThemeManager theme;
    theme.setTheme(QStringLiteral("dark"));
    const QString sheet = theme.styleSheet();

    // Both steps run before the comparison, so a failing QCOMPARE still leaves the real bundle
    // registered for later tests.
    QVERIFY(QResource::unregisterResource(QStringLiteral(STYLE_TEMPLATE_RCC)));
    restoreAssetBundle();
    // In this test template the lowercase @text@ and the unknown @FOO@ stay as they are, and a
    // placeholder written twice in a row is replaced both times.
    QCOMPARE(sheet, QStringLiteral("QWidget { color: #f5f5f7; selection: #0a84ff; lower: @text@; unknown: @FOO@; "
                                   "twice: #1e1e1e#1e1e1e; }\n"));
}

void TestThemeManager::missingTemplateGivesEmptySheet()
{
    removeAssetBundle();
    ThemeManager theme;
    const QString sheet = theme.styleSheet();
    restoreAssetBundle();

    // No template gives a null string, not only an empty one.
    QVERIFY(sheet.isEmpty());
    QVERIFY(sheet.isNull());
    // After the bundle is restored, the same instance produces a sheet again, so a failed read is
    // not remembered between calls.
    QVERIFY(!theme.styleSheet().isEmpty());
}

// Runs with a core application and no GUI.
QTEST_GUILESS_MAIN(TestThemeManager)
#include "test_thememanager.moc"
