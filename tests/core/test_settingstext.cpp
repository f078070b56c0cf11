// The settings file's text as people leave it after editing it by hand: every save reads back,
// through a fresh QSettings, with the values set and every other value as it read before; where
// the save keeps the lines, every line that sets none of the values keeps its bytes.
#include "settingstext.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <iterator>

namespace {

QString uniquePath()
{
    static int files = 0; // QSettings keeps what it read of a file by name for the whole process
    return QDir::temp().filePath(QStringLiteral("settings-%1.conf").arg(++files));
}

// What a fresh QSettings reads from the bytes: every key it finds, with its value, invalid
// where it reads none (as for the empty key, which it gives no value for).
QVariantMap readBack(const QByteArray &bytes)
{
    const QString path = uniquePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    QVariantMap values;
    {
        const QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            if (settings.contains(key))
                values.insert(key, key.isEmpty() ? QVariant() : settings.value(key));
        }
    }
    QFile::remove(path);
    return values;
}

// What a save of the values must read back: the values set, as their text, and every other
// key as the file held it before, but for those the save names as left out.
QVariantMap expectedAfter(const QByteArray &before, const QVariantMap &set, const QStringList &dropped = {})
{
    QVariantMap values = readBack(before);
    for (const QString &key : dropped)
        values.remove(key);
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

// A save of the values in the text, by a store that has saved nothing yet: how much of the
// text it keeps, its bytes, the keys it leaves out, and that QSettings reads it as meant.
void verifySaving(const QByteArray &before, const QVariantMap &values, SettingsText::Kept kept,
                  const QByteArray &after, const QStringList &dropped = {})
{
    SettingsText text;
    QString cause;
    const std::optional<SettingsText::Saving> saving = text.withValues(before, values, cause);
    QVERIFY2(saving, qPrintable(cause));
    QCOMPARE(saving->kept, kept);
    QCOMPARE(saving->text, after);
    QCOMPARE(saving->dropped, dropped);
    QCOMPARE(readBack(saving->text), expectedAfter(before, values, dropped));
}

QString printable(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" =[];\"\\/@,"));
}

// --- Files that QSettings writes, then edited as a person might ---

template<typename T>
const T &anyOf(QRandomGenerator &random, const QList<T> &choices)
{
    return choices.at(random.bounded(int(choices.size())));
}

QString anyText(QRandomGenerator &random)
{
    static const QStringList pieces = {"a",  "Bing", " ",  ",", ";",    "=",  "\"",  "\\", "\n",    "@",
                                       "%20", "[x]",  "中文", "\t", "#", "'", "x\\", "\\n", "\r", "Ctrl+Alt+T"};
    QString text;
    for (int i = random.bounded(5); i > 0; --i)
        text += anyOf(random, pieces);
    return text;
}

// Keys of the program's, keys of others and hostile ones, in groups of every kind.
QByteArray writtenByQSettings(QRandomGenerator &random)
{
    static const QStringList keys = {"theme",
                                     "searchEngine",
                                     "floatIconX",
                                     "globalHotkey",
                                     "plugins/calc",
                                     "plugins/todo",
                                     "pluginHotkeys/calc",
                                     "pluginHotkeys/todo list",
                                     "Other Program/theme",
                                     "General/theme",
                                     "a/b/c",
                                     "weird;key",
                                     "x=y",
                                     "per%cent",
                                     QStringLiteral("中文/键"),
                                     "[section]",
                                     " blank "};
    const QString path = uniquePath();
    {
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 1 + random.bounded(8); i > 0; --i) {
            const QString &key = anyOf(random, keys);
            switch (random.bounded(4)) {
            case 0: settings.setValue(key, anyText(random)); break;
            case 1: settings.setValue(key, QStringList{anyText(random), anyText(random)}); break;
            case 2: settings.setValue(key, random.bounded(-1000, 1000)); break;
            default: settings.setValue(key, random.bounded(2) == 1); break;
            }
        }
    }
    QFile file(path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QFile::remove(path);
    return text;
}

QByteArray anyComment(QRandomGenerator &random)
{
    static const QByteArrayList comments = {"was C:\\Users\\", "moved by hand \\", "\"quoted", "a = b", "[General]", ""};
    return anyOf(random, comments);
}

// Moves a key of a group into [General], written with its group: "group\key=value".
void moveIntoGeneral(QByteArrayList &lines)
{
    QByteArray section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i);
        if (line.startsWith('[')) {
            section = line.mid(1, line.indexOf(']') - 1);
        } else if (!section.isEmpty() && section != "General" && line.contains('=')) {
            lines.removeAt(i);
            lines.prepend(section + '\\' + line);
            return;
        }
    }
}

QByteArray editedByHand(const QByteArray &written, QRandomGenerator &random)
{
    QByteArrayList lines = written.split('\n');
    bool byteOrderMark = false;
    bool crlf = false;
    bool noFinalBreak = false;
    for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
        const qsizetype at = random.bounded(int(lines.size()));
        const QByteArray line = lines.at(at);
        const qsizetype equals = line.indexOf('=');
        switch (random.bounded(16)) {
        case 0: byteOrderMark = true; break;
        case 1: lines.insert(at, "; " + anyComment(random)); break;
        case 2: lines[at] += " ;" + anyComment(random); break;
        case 3: crlf = true; break;
        case 4: // a line that ends in a lone CR
            if (at + 1 < lines.size())
                lines[at] += '\r' + lines.takeAt(at + 1);
            break;
        case 5: // a quote never closed
            if (equals >= 0)
                lines[at].insert(equals + 1, '"');
            break;
        case 6: lines[at] += '\\'; break; // goes on in the next line
        case 7: noFinalBreak = true; break;
        case 8: moveIntoGeneral(lines); break;
        case 9: lines[at].replace("[General]", "[general]"); break;
        case 10: // blanks around '=' and before the key
            if (equals >= 0)
                lines[at] = "  " + line.left(equals) + " = " + line.mid(equals + 1);
            break;
        case 11: lines.insert(at, line); break; // a line twice
        case 12: lines.insert(at, "just some words"); break;
        case 13: // a letter of a key written as %XX
            if (equals > 0 && QChar::isLetter(line.at(0)))
                lines[at] = '%' + QByteArray::number(uchar(line.at(0)), 16) + line.mid(1);
            break;
        case 14: lines.insert(at, QByteArray()); break;
        default: { // a section's header again further down
            QByteArrayList headers;
            std::copy_if(lines.cbegin(), lines.cend(), std::back_inserter(headers),
                         [](const QByteArray &header) { return header.startsWith('['); });
            if (!headers.isEmpty())
                lines.insert(at, anyOf(random, headers));
            break;
        }
        }
    }
    QByteArray text = lines.join('\n');
    if (crlf)
        text.replace("\n", "\r\n");
    while (noFinalBreak && (text.endsWith('\n') || text.endsWith('\r')))
        text.chop(1);
    return byteOrderMark ? "\xEF\xBB\xBF" + text : text;
}

QVariantMap valuesToSet(QRandomGenerator &random)
{
    static const QStringList keys = {"theme",        "searchEngine",       "floatIconX",         "floatIconY",
                                     "globalHotkey", "plugins/calc",       "plugins/todo",       "pluginHotkeys/calc",
                                     "autoStart",    "pluginHotkeys/todo list", "pluginHotkeys/General"};
    QVariantMap values;
    for (int i = 1 + random.bounded(3); i > 0; --i) {
        const QString &key = anyOf(random, keys);
        switch (random.bounded(3)) {
        case 0: values.insert(key, anyText(random)); break;
        case 1: values.insert(key, random.bounded(-2000, 2000)); break;
        default: values.insert(key, random.bounded(2) == 1); break;
        }
    }
    return values;
}

} // namespace

class TestSettingsText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handEditedFiles_data();
    void handEditedFiles();
    void filesWrittenWhole_data();
    void filesWrittenWhole();
    void mergeSlipsAreRefused_data();
    void mergeSlipsAreRefused();
    void filesEditedByHand();
};

void TestSettingsText::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QByteArray>("after");
    const QVariantMap place{{"floatIconX", 10}, {"floatIconY", 20}};

    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF[Other]\nx=1\n") << place
        << QByteArray("\xEF\xBB\xBF[General]\nfloatIconX=10\nfloatIconY=20\n\n[Other]\nx=1\n");
    QTest::newRow("comment that ends in a backslash")
        << QByteArray("[General]\ntheme=dark\nfloatIconY=600\n; was C:\\Users\\\nfloatIconX=600\n")
        << QVariantMap{{"floatIconX", 640}}
        << QByteArray("[General]\ntheme=dark\nfloatIconY=600\n; was C:\\Users\\\nfloatIconX=640\n");
    QTest::newRow("quote never closed")
        << QByteArray("[General]\ntheme=dark\nsearchEngine=\"Bing\n") << place
        << QByteArray("[General]\ntheme=dark\nfloatIconX=10\nfloatIconY=20\nsearchEngine=\"Bing\n");
    QTest::newRow("last line goes on, no line break at the end")
        << QByteArray("[General]\ntheme=dark\\") << QVariantMap{{"searchEngine", "Google"}}
        << QByteArray("[General]\nsearchEngine=Google\ntheme=dark\\");
    QTest::newRow("lone CR")
        << QByteArray("[General]\nfloatIconX=600\rfloatIconY=600\rtheme=dark\n") << QVariantMap{{"floatIconX", 640}}
        << QByteArray("[General]\nfloatIconX=640\rfloatIconY=600\rtheme=dark\n");
    QTest::newRow("comment inside a line that goes on")
        << QByteArray("[General]\nfloatIconX=600 ;moved by hand \\\ntheme=dark\n") << QVariantMap{{"floatIconX", 640}}
        << QByteArray("[General]\nfloatIconX=640 ;moved by hand \\\ntheme=dark\n");
    QTest::newRow("group written inside [General]")
        << QByteArray("[General]\nplugins\\calc=false\n") << QVariantMap{{"plugins/calc", true}}
        << QByteArray("[General]\nplugins\\calc=true\n");
    QTest::newRow("CRLF")
        << QByteArray("[General]\r\ntheme=dark\r\n\r\n[plugins]\r\ncalc=false\r\n")
        << QVariantMap{{"floatIconX", 1}, {"plugins/todo", false}, {"pluginHotkeys/calc", "Alt+C"}}
        << QByteArray("[General]\r\ntheme=dark\r\nfloatIconX=1\r\n\r\n[plugins]\r\ncalc=false\r\ntodo=false\r\n"
                      "\r\n[pluginHotkeys]\r\ncalc=Alt+C\r\n");
    QTest::newRow("key twice, section twice")
        << QByteArray("theme=dark\n[plugins]\ncalc=false\n[Other]\nx=1\n[plugins]\ntodo=true\n[General]\ntheme=light\n")
        << QVariantMap{{"theme", "system"}, {"plugins/file", false}}
        << QByteArray("theme=system\n[plugins]\ncalc=false\n[Other]\nx=1\n[plugins]\ntodo=true\nfile=false\n"
                      "[General]\ntheme=system\n");
}

// Files as people leave them: the values land line by line, every other line keeps its bytes,
// and QSettings reads the values and every other key as meant.
void TestSettingsText::handEditedFiles()
{
    QFETCH(QByteArray, before);
    QFETCH(QVariantMap, values);
    QFETCH(QByteArray, after);
    verifySaving(before, values, SettingsText::Kept::Lines, after);
}

void TestSettingsText::filesWrittenWhole_data()
{
    // Each without a header, its last line opening a quote it never closes: the group's new
    // line would belong to that value wherever it went.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("dropped");
    // A value of a type this program does not know, as QSettings writes one of a type of its own.
    const QByteArray unknownType = "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5Spot\\0\\0\\0\\0\\a)";

    QTest::newRow("CRLF")
        << QByteArray("; tidied by hand\r\ntheme=dark\r\nsearchEngine=\"Bing")
        << QByteArray("[General]\r\nsearchEngine=Bing\r\ntheme=dark\r\n\r\n[plugins]\r\ncalc=false\r\n") << QStringList();
    // QSettings finds these keys but reads no value from them: each keeps its text.
    QTest::newRow("a value written as invalid")
        << QByteArray("showFloatIcon=@Invalid()\ntheme=\"open")
        << QByteArray("[General]\ntheme=open\nshowFloatIcon=@Invalid()\n\n[plugins]\ncalc=false\n") << QStringList();
    QTest::newRow("a value of an unknown type")
        << "spot=" + unknownType + "\ntheme=\"open"
        << "[General]\ntheme=open\nspot=" + unknownType + "\n\n[plugins]\ncalc=false\n" << QStringList();
    QTest::newRow("the empty key")
        << QByteArray("=value\ntheme=\"open")
        << QByteArray("[General]\ntheme=open\n=value\n\n[plugins]\ncalc=false\n") << QStringList();
    // The value's own text opens the quote, which would take in the lines after it.
    QTest::newRow("a value of an unknown type that opens the quote")
        << "theme=dark\nspot=" + unknownType.chopped(1) + "\")"
        << QByteArray("[General]\ntheme=dark\n\n[plugins]\ncalc=false\n") << QStringList{"spot"};
}

// Files whose lines cannot be kept are written whole, in their own line ends. Every key that
// QSettings finds in the file stays, with its value, unless the save names it as left out.
void TestSettingsText::filesWrittenWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, dropped);
    verifySaving(before, {{"plugins/calc", false}}, SettingsText::Kept::Values, after, dropped);
}

void TestSettingsText::mergeSlipsAreRefused_data()
{
    // A slip of the line merge that leaves every key there, of the type it reads as: the bytes
    // it writes in place of others.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("slip");
    const QByteArray file = "[General]\nsearchEngine=Bing\ntheme=dark\n";
    QTest::newRow("another key's value") << file << QVariantMap{{"theme", "light"}} << QByteArray("searchEngine=Bing")
                                         << QByteArray("searchEngine=Bong");
    QTest::newRow("a backslash not escaped") << file << QVariantMap{{"theme", "C:\\temp"}}
                                             << QByteArray("C:\\\\temp") << QByteArray("C:\\temp");
    QTest::newRow("a quote not escaped") << file << QVariantMap{{"theme", "say \"hi\""}}
                                         << QByteArray("say \\\"hi\\\"") << QByteArray("say \"hi\"");
    QTest::newRow("a number off by one") << file << QVariantMap{{"floatIconX", 10}} << QByteArray("floatIconX=10")
                                         << QByteArray("floatIconX=11");
}

// The check compares the values QSettings reads, not only their keys and types: a merge that
// writes a wrong value is refused, and the file is written whole instead, as meant.
void TestSettingsText::mergeSlipsAreRefused()
{
    QFETCH(QByteArray, before);
    QFETCH(QVariantMap, values);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, slip);
    SettingsText text([&](const QByteArray &current, const QVariantMap &set) {
        QByteArray merged = SettingsText::withLinesSet(current, set);
        if (!merged.contains(written))
            qFatal("the merge wrote no %s", written.constData());
        return merged.replace(written, slip);
    });
    QString cause;
    const std::optional<SettingsText::Saving> saving = text.withValues(before, values, cause);
    QVERIFY2(saving, qPrintable(cause));
    QCOMPARE(saving->kept, SettingsText::Kept::Values);
    QCOMPARE(readBack(saving->text), expectedAfter(before, values));
}

// Files that QSettings wrote with hostile keys and values, each edited as a person might:
// quotes, comments, backslashes, byte-order marks, CR and CRLF, groups written either way.
void TestSettingsText::filesEditedByHand()
{
    constexpr int kFiles = 3000;
    QRandomGenerator random(20261215);
    int keptLines = 0;
    for (int file = 0; file < kFiles; ++file) {
        const QByteArray before = editedByHand(writtenByQSettings(random), random);
        const QVariantMap values = valuesToSet(random);
        const QString what = QStringLiteral("file %1: %2 with %3").arg(file).arg(printable(before), QStringList(values.keys()).join(u','));
        SettingsText text;
        QString cause;
        const std::optional<SettingsText::Saving> saving = text.withValues(before, values, cause);
        QVERIFY2(saving, qPrintable(what + QStringLiteral(" - ") + cause));
        QVERIFY2(readBack(saving->text) == expectedAfter(before, values, saving->dropped),
                 qPrintable(what + QStringLiteral(" saved as ") + printable(saving->text)));
        keptLines += saving->kept == SettingsText::Kept::Lines;
    }
    // Those written whole have a quote opened and never closed, which takes in the rest of the
    // file, headers included, so that no line added anywhere after it stays a line of its own.
    qInfo("%d of %d files kept line by line", keptLines, kFiles);
}

QTEST_GUILESS_MAIN(TestSettingsText)
#include "test_settingstext.moc"
