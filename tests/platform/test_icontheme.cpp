// Theme icons of desktop entries where no desktop sets an icon theme (a bare window manager, or
// headless as here): the system's default theme is used, with "hicolor" as the fallback.
// Fixture icon themes stand in for the installed ones, through XDG_DATA_DIRS.
#include "shell.h"
#include "shellfixture.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QTest>

using namespace shellfixture;

namespace {

// A theme with one 32 px icon; `inherits` empty leaves the line out.
bool writeTheme(const QString &dataDir, const QString &theme, const QString &icon, const QColor &colour,
                const QByteArray &inherits = QByteArray())
{
    const QString folder = dataDir + QStringLiteral("/icons/") + theme;
    return writeFile(folder + QStringLiteral("/index.theme"),
                     "[Icon Theme]\nName=" + theme.toUtf8() + '\n'
                         + (inherits.isEmpty() ? QByteArray() : "Inherits=" + inherits + '\n')
                         + "Directories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Threshold\n")
        && writeIcon(folder + QStringLiteral("/32x32/apps/") + icon + QStringLiteral(".png"), colour, 32);
}

} // namespace

class TestIconTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void systemTheme_data();
    void systemTheme();

private:
    QColor entryIconColour(const QString &entry) const;

    QString m_data;
};

void TestIconTheme::initTestCase()
{
    m_data = QDir::tempPath() + QStringLiteral("/fixture-data");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data));

    QVERIFY(writeTheme(m_data, QStringLiteral("hicolor"), QStringLiteral("kavrik-fallback"), Qt::green));
    QVERIFY(writeTheme(m_data, QStringLiteral("Chosen"), QStringLiteral("utilities-terminal"), Qt::blue));
    // A cursor theme: an index file without icon folders.
    QVERIFY(writeFile(m_data + QStringLiteral("/icons/Cursors/index.theme"), "[Icon Theme]\nName=Cursors\n"));
    writeDesktopEntry(m_data, QStringLiteral("terminal"), "Name=Terminal\nIcon=utilities-terminal\nExec=/bin/true\n");
    writeDesktopEntry(m_data, QStringLiteral("fallback"), "Name=Fallback\nIcon=kavrik-fallback\nExec=/bin/true\n");
}

QColor TestIconTheme::entryIconColour(const QString &entry) const
{
    const QImage image =
        Shell::fileIcon(m_data + QStringLiteral("/applications/") + entry + QStringLiteral(".desktop")).pixmap(32, 32).toImage();
    return image.isNull() ? QColor() : image.pixelColor(16, 16);
}

void TestIconTheme::systemTheme_data()
{
    QTest::addColumn<QString>("reported"); // Qt's theme: none headless, "hicolor" under a bare window manager
    QTest::addColumn<QByteArray>("defaultInherits"); // empty: no "default" theme
    QTest::addColumn<bool>("adwaita");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("terminal"); // invalid: no theme has it (the entry file's icon shows)
    // In this order: each row takes something away.
    QTest::newRow("the theme the default inherits") << "hicolor" << QByteArray("Cursors,Chosen") << true << "Chosen" << QColor(Qt::blue);
    QTest::newRow("default naming no icon theme") << "" << QByteArray("Cursors") << true << "Adwaita" << QColor(Qt::red);
    QTest::newRow("Adwaita") << "hicolor" << QByteArray() << true << "Adwaita" << QColor(Qt::red);
    QTest::newRow("hicolor alone") << "" << QByteArray() << false << "hicolor" << QColor();
}

void TestIconTheme::systemTheme()
{
    QFETCH(QString, reported);
    QFETCH(QByteArray, defaultInherits);
    QFETCH(bool, adwaita);
    QFETCH(QString, theme);
    QFETCH(QColor, terminal);

    const QString defaultTheme = m_data + QStringLiteral("/icons/default");
    QDir(defaultTheme).removeRecursively();
    if (!defaultInherits.isEmpty())
        QVERIFY(writeFile(defaultTheme + QStringLiteral("/index.theme"), "[Icon Theme]\nInherits=" + defaultInherits + '\n'));
    QDir(m_data + QStringLiteral("/icons/Adwaita")).removeRecursively();
    if (adwaita)
        QVERIFY(writeTheme(m_data, QStringLiteral("Adwaita"), QStringLiteral("utilities-terminal"), Qt::red, "hicolor"));
    QIcon::setThemeName(reported); // as no desktop had set one

    const QColor shown = entryIconColour(QStringLiteral("terminal"));
    if (terminal.isValid())
        QCOMPARE(shown, terminal);
    else
        QVERIFY(shown != QColor(Qt::red) && shown != QColor(Qt::blue));
    QCOMPARE(QIcon::themeName(), theme);
    // What the chosen theme lacks comes from the fallback theme.
    QCOMPARE(entryIconColour(QStringLiteral("fallback")), QColor(Qt::green));
    QCOMPARE(QIcon::fallbackThemeName(), QStringLiteral("hicolor"));
}

QTEST_MAIN(TestIconTheme)
#include "test_icontheme.moc"
