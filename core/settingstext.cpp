#include "settingstext.h"

#include "safefile.h"

#include <QDataStream>
#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <vector>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

using Reading = SettingsText::Reading;

// --- Keys and values as QSettings writes them ---

// The value of a hexadecimal digit, -1 for any other character.
int hexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// A key or a section name as QSettings writes it: letters, digits and "_-." as they are, '/'
// as '\', and every other character as %XX or %UXXXX.
QByteArray escapedKey(const QString &key)
{
    QByteArray escaped;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            escaped += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
                   || ch == u'-' || ch == u'.') {
            escaped += char(ch);
        } else {
            escaped += ch <= 0xFF ? "%" : "%U";
            for (int shift = ch <= 0xFF ? 4 : 12; shift >= 0; shift -= 4)
                escaped += kHexDigits[(ch >> shift) & 0xF];
        }
    }
    return escaped;
}

// A value as QSettings writes one, so that it reads back the same text: a leading '@' doubled
// (one alone marks a typed value), quotes and backslashes escaped, every character that is no
// printable ASCII as \x<hex> (and a hexadecimal digit after one, which would lengthen it), and
// quoted where a comma, a semicolon, '=' or blanks at an end would change its reading.
QByteArray escapedValue(QString text)
{
    if (text.startsWith(u'@'))
        text.prepend(u'@');
    QByteArray escaped;
    bool quoted = text.startsWith(u' ') || text.endsWith(u' ');
    bool afterHexEscape = false;
    for (const QChar c : std::as_const(text)) {
        const char16_t ch = c.unicode();
        quoted = quoted || ch == u',' || ch == u';' || ch == u'=';
        const bool hexEscape = ch < 0x20 || ch >= 0x7F || (afterHexEscape && hexValue(ch) >= 0);
        if (hexEscape)
            escaped += "\\x" + QByteArray::number(ch, 16);
        else if (ch == u'"' || ch == u'\\')
            escaped += QByteArray("\\") + char(ch);
        else
            escaped += char(ch);
        afterHexEscape = hexEscape;
    }
    return quoted ? '"' + escaped + '"' : escaped;
}

// --- The text as QSettings reads it ---

bool isLineBreak(char ch)
{
    return ch == '\n' || ch == '\r';
}

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || isLineBreak(ch);
}

// A line as QSettings reads it: a header, a key and its value, or text it takes for neither.
struct Line
{
    qsizetype start = 0;
    qsizetype end = 0;     // at its line break, at a comment after it, or at the end of the text
    qsizetype equals = -1; // the '=' after its key; -1 where there is none
    bool open = false;     // it runs to the end of the text inside quotes or an escape, so it
                           // would take in whatever text were added after it
};

// Reads the next line of text[from, end) as QSettings does, and moves `from` past it. Blanks
// and comments before it are skipped. A line goes on over a line break inside quotes and after
// a backslash (which escapes any character, and a line break of two characters as one); a ';'
// at the start of a line begins a comment that runs to the line break, and elsewhere outside
// quotes it ends the line. False when no line is left.
bool readLine(const QByteArray &text, qsizetype &from, qsizetype end, Line &line)
{
    line = Line();
    qsizetype start = from;
    while (start < end && isBlank(text.at(start)))
        ++start;
    bool inQuotes = false;
    bool ended = false;
    qsizetype escapeEnd = -1;
    qsizetype i = start;
    while (i < end && !ended) {
        const char ch = text.at(i++);
        if (ch == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (isLineBreak(ch)) {
            if (i == start + 1)
                ++start;
            else
                ended = !inQuotes;
        } else if (ch == '\\') {
            if (i < end) {
                const char escaped = text.at(i++);
                if (i < end && isLineBreak(escaped) && isLineBreak(text.at(i)) && text.at(i) != escaped)
                    ++i;
            }
            escapeEnd = i;
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < end && !isLineBreak(text.at(i)))
                    ++i;
                while (i < end && isBlank(text.at(i)))
                    ++i;
                start = i;
            } else {
                ended = !inQuotes;
            }
        }
    }
    if (ended)
        --i; // the line break or the ';' is not the line's
    line.start = start;
    line.end = i;
    line.open = !ended && (inQuotes || escapeEnd == end);
    from = i;
    return i > start;
}

// The key QSettings reads from a key's text (or a section's name): UTF-8, with '\' for '/'
// and %XX or %UXXXX for any character.
QString unescapedKey(const QByteArray &text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(),
                                    [](char ch) { return ch == '%' || ch == '\\' || uchar(ch) >= 0x80; });
    if (plain) // the same as below, without a character at a time
        return QString::fromLatin1(text);
    const QString decoded = QString::fromUtf8(text);
    QString key;
    key.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar ch = decoded.at(i);
        const bool wide = ch == u'%' && i + 1 < decoded.size() && decoded.at(i + 1) == u'U';
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool escaped = false;
        ushort code = 0;
        if (ch == u'%' && first + digits <= decoded.size())
            code = QStringView(decoded).sliced(first, digits).toUShort(&escaped, 16);
        if (ch == u'\\') {
            key += u'/';
            ++i;
        } else if (escaped) {
            key += QChar(code);
            i = first + digits;
        } else {
            key += ch;
            ++i;
        }
    }
    return key;
}

// The section a header opens, as QSettings names it: empty for [General], else the name and
// a '/', so that a key's whole name is its section's followed by its own.
QString sectionOf(const QByteArray &header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArray name = header.mid(1, close < 0 ? -1 : close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + u'/';
    return unescapedKey(name) + u'/';
}

QByteArray headerOf(const QString &section)
{
    if (section.isEmpty())
        return "[General]";
    const QByteArray name = escapedKey(section.chopped(1));
    return '[' + (name.compare("general", Qt::CaseInsensitive) == 0 ? '%' + name : name) + ']';
}

// Where the next line begins after a line that ends at `end`: past a comment after it on the
// same line and past its line break, else at the end of the text.
qsizetype afterLineBreak(const QByteArray &text, qsizetype end)
{
    while (end < text.size() && !isLineBreak(text.at(end)))
        ++end;
    if (end + 1 < text.size() && text.at(end) == '\r' && text.at(end + 1) == '\n')
        return end + 2;
    return end < text.size() ? end + 1 : end;
}

// Where the values of some keys stand in a text, and where lines can be added to it.
struct Layout
{
    QStringList keys; // whose values are looked for
    struct Value
    {
        qsizetype start;
        qsizetype end;
        QString key;
    };
    QList<Value> values; // of every line that sets one of the keys, without blanks at its ends
    QHash<QString, qsizetype> addAt; // for a section: after the last of its lines that text may follow
    qsizetype bodyStart = 0; // after a UTF-8 byte-order mark
    qsizetype lastHeader = -1;
    bool openEnd = false;
};

bool isSpaceOrTab(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The one of the keys that is the section's name followed by the line's.
const QString *keyOf(const QStringList &keys, const QString &section, const QString &name)
{
    for (const QString &key : keys)
        if (key.size() == section.size() + name.size() && key.startsWith(section) && key.endsWith(name))
            return &key;
    return nullptr;
}

// Reads text[from, end) as the lines of the section.
void readSection(const QByteArray &text, qsizetype from, qsizetype end, const QString &section, Layout &layout)
{
    qsizetype addAt = -1;
    Line line;
    while (readLine(text, from, end, line)) {
        if (line.equals < 0)
            continue;
        if (!line.open)
            addAt = afterLineBreak(text, line.end);
        const QString *key = keyOf(layout.keys, section, unescapedKey(text.mid(line.start, line.equals - line.start).trimmed()));
        if (!key)
            continue;
        qsizetype valueStart = line.equals + 1;
        qsizetype valueEnd = line.end;
        while (valueStart < valueEnd && isSpaceOrTab(text.at(valueStart)))
            ++valueStart;
        while (valueEnd > valueStart && isSpaceOrTab(text.at(valueEnd - 1)))
            --valueEnd;
        layout.values.append({valueStart, valueEnd, *key});
    }
    if (addAt >= 0)
        layout.addAt.insert(section, addAt);
}

// QSettings finds the headers first, reading from after a byte-order mark, and then reads the
// lines of each section on their own: those before the first header from the very start of
// the text, the mark included.
Layout layoutOf(const QByteArray &text, const QStringList &keys)
{
    Layout layout;
    layout.keys = keys;
    layout.bodyStart = text.startsWith(kByteOrderMark) ? 3 : 0;
    struct Header
    {
        Line line;
        QString section;
    };
    QList<Header> headers;
    qsizetype from = layout.bodyStart;
    Line line;
    while (readLine(text, from, text.size(), line)) {
        if (text.at(line.start) == '[')
            headers.append({line, sectionOf(text.mid(line.start, line.end - line.start))});
        layout.openEnd = line.open;
    }
    qsizetype sectionStart = 0;
    QString section;
    for (const Header &header : std::as_const(headers)) {
        readSection(text, sectionStart, header.line.start, section, layout);
        section = header.section;
        sectionStart = header.line.end;
        layout.lastHeader = header.line.start;
        if (!header.line.open)
            layout.addAt.insert(section, afterLineBreak(text, header.line.end));
    }
    readSection(text, sectionStart, text.size(), section, layout);
    return layout;
}

// The line break the text uses after its first line; a line feed where it has none.
QByteArray lineBreakOf(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\n')
            return "\n";
        if (text.at(i) == '\r')
            return i + 1 < text.size() && text.at(i + 1) == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

// The last line break before `at`, so that a line added there ends as the lines before it
// do; the text's first where none comes before.
QByteArray lineBreakBefore(const QByteArray &text, qsizetype at)
{
    qsizetype last = at - 1;
    while (last >= 0 && !isLineBreak(text.at(last)))
        --last;
    if (last < 0)
        return lineBreakOf(text);
    if (text.at(last) == '\n' && last > 0 && text.at(last - 1) == '\r')
        return "\r\n";
    return QByteArray(1, text.at(last));
}

// --- Changes to the text ---

struct Edit
{
    qsizetype at;
    qsizetype removed;
    QByteArray inserted;
};

// Adds the lines of keys to a section: after its last line that text may follow; a section of
// its own goes first for [General], as QSettings writes it, else last, or before the last
// header where the text ends in a line that would take in whatever follows it. (Without a
// header no place keeps such lines: the check of the text finds it.) The lines end as the line
// before them does.
Edit addition(const QByteArray &text, const Layout &layout, const QString &section, const QByteArrayList &lines)
{
    const bool empty = text.size() == layout.bodyStart;
    const auto known = layout.addAt.constFind(section);
    const bool beforeHeader = layout.openEnd && layout.lastHeader >= 0;
    const qsizetype at = known != layout.addAt.cend() ? *known
        : section.isEmpty()                           ? layout.bodyStart
        : beforeHeader                                ? layout.lastHeader
                                                      : text.size();
    const QByteArray lineBreak = lineBreakBefore(text, at);
    // The last line of the text gets the line break it lacks.
    const QByteArray ended = at == text.size() && !empty && !isLineBreak(text.back()) ? lineBreak : QByteArray();
    const QByteArray added = lines.join(lineBreak) + lineBreak;
    if (known != layout.addAt.cend())
        return {at, 0, ended + added};
    const QByteArray block = headerOf(section) + lineBreak + added;
    if (section.isEmpty())
        return {at, 0, empty ? block : block + lineBreak};
    if (beforeHeader)
        return {at, 0, block + lineBreak};
    return {at, 0, ended + (empty ? QByteArray() : lineBreak) + block};
}

QByteArray edited(const QByteArray &text, std::vector<Edit> edits)
{
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    qsizetype size = text.size();
    for (const Edit &edit : edits)
        size += edit.inserted.size() - edit.removed;
    QByteArray result;
    result.reserve(size);
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        result.append(text.constData() + copied, edit.at - copied);
        result += edit.inserted;
        copied = edit.at + edit.removed;
    }
    result.append(text.constData() + copied, text.size() - copied);
    return result;
}

// --- Checking with QSettings' own reading ---

QString cannotCheck(const QString &error)
{
    return QStringLiteral("the settings cannot be checked before they are saved: %1").arg(error);
}

// What a fresh QSettings reads from the text. QSettings reads only files, and keeps what it
// read of a file for the whole process while its size and time stay: the text goes to a
// temporary file of a name never read before.
std::optional<Reading> readingOf(const QByteArray &text, QString &cause)
{
    Reading reading;
    if (text.isEmpty())
        return reading;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/kavrik-settings-XXXXXX"));
    // Unbuffered, so that a failed write names its cause; QFile's open() takes the mode that
    // QTemporaryFile hides.
    if (!static_cast<QFile &>(file).open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || !SafeFile::writeAll(file, text)) {
        cause = cannotCheck(file.errorString());
        return std::nullopt;
    }
    // A key whose value QSettings cannot read (one written as invalid, of a type unknown to
    // this program) reads as invalid, and QSettings gives no value for the empty key, yet
    // finds both: a save must keep them. allKeys() also lists a section's name for a line in it
    // without a key, which it does not find.
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    for (const QString &key : settings.allKeys()) {
        if (settings.contains(key))
            reading.insert(key, key.isEmpty() ? QVariant() : settings.value(key));
    }
    return reading;
}

QByteArray serialized(const QVariant &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return bytes;
}

// Values of a type without a comparison of its own are compared by their stored bytes.
bool sameReading(const Reading &a, const Reading &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        if (i.key() != j.key() || i->metaType() != j->metaType())
            return false;
        if (*i != *j && serialized(*i) != serialized(*j))
            return false;
    }
    return true;
}

// The whole text QSettings writes for the values, with the line breaks given. Values escape
// their line breaks, so every line feed in it ends a line.
std::optional<QByteArray> wholeText(const Reading &values, const QByteArray &lineBreak, QString &cause)
{
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kavrik-settings-XXXXXX"));
    if (!folder.isValid()) {
        cause = cannotCheck(folder.errorString());
        return std::nullopt;
    }
    const QString path = folder.filePath(QStringLiteral("whole.conf"));
    {
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            cause = cannotCheck(QStringLiteral("a whole settings file cannot be written in %1").arg(folder.path()));
            return std::nullopt;
        }
    }
    QByteArray text;
    if (!SafeFile::readRegular(path, text)) {
        cause = cannotCheck(QStringLiteral("%1 cannot be read").arg(path));
        return std::nullopt;
    }
    if (lineBreak != "\n")
        text.replace('\n', lineBreak);
    return text;
}

// The text with every line that sets one of the keys given the key's value text (as it
// stands after the '='), and a line added for each key it has none of.
QByteArray withValueTexts(const QByteArray &text, const QMap<QString, QByteArray> &valueTexts)
{
    const Layout layout = layoutOf(text, valueTexts.keys());
    std::vector<Edit> edits;
    QSet<QString> found;
    for (const Layout::Value &value : layout.values) {
        const auto set = valueTexts.constFind(value.key);
        if (set == valueTexts.cend())
            continue;
        edits.push_back({value.start, value.end - value.start, *set});
        found.insert(value.key);
    }
    QMap<QString, QByteArrayList> added; // the lines of keys to add, by section
    for (auto it = valueTexts.cbegin(); it != valueTexts.cend(); ++it) {
        if (found.contains(it.key()))
            continue;
        const qsizetype nameStart = it.key().indexOf(u'/') + 1;
        added[it.key().left(nameStart)].append(escapedKey(it.key().mid(nameStart)) + '=' + it.value());
    }
    // Lines for the sections the text has come before new sections that may go to the same place.
    for (const bool known : {true, false}) {
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            if (layout.addAt.contains(it.key()) == known)
                edits.push_back(addition(text, layout, it.key(), it.value()));
    }
    return edited(text, std::move(edits));
}

// The value text of each of the keys that the text sets, from the last line that sets it.
QMap<QString, QByteArray> valueTextsIn(const QByteArray &text, const QStringList &keys)
{
    QMap<QString, QByteArray> valueTexts;
    for (const Layout::Value &value : layoutOf(text, keys).values)
        valueTexts.insert(value.key, text.mid(value.start, value.end - value.start));
    return valueTexts;
}

} // namespace

SettingsText::SettingsText(Merge merge) : m_merge(std::move(merge)) {}

QByteArray SettingsText::withLinesSet(const QByteArray &text, const QVariantMap &values)
{
    QMap<QString, QByteArray> valueTexts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        valueTexts.insert(it.key(), escapedValue(it.value().toString()));
    return withValueTexts(text, valueTexts);
}

std::optional<SettingsText::Saving> SettingsText::withValues(const QByteArray &text, const QVariantMap &values,
                                                             QString &cause)
{
    std::optional<Reading> expected = text == m_saved ? m_savedReading : readingOf(text, cause);
    if (!expected)
        return std::nullopt;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        expected->insert(it.key(), it.value().toString());
    const auto readsAsExpected = [&](const QByteArray &saved) -> std::optional<bool> {
        const std::optional<Reading> reading = readingOf(saved, cause);
        return reading ? std::optional<bool>(sameReading(*reading, *expected)) : std::nullopt;
    };

    Saving saving{m_merge(text, values), Kept::Lines, {}};
    std::optional<bool> good = readsAsExpected(saving.text);
    if (good && !*good) {
        // QSettings writes no key it reads no value from: each keeps the text of its value.
        Reading readable = *expected;
        QStringList unread;
        for (auto it = expected->cbegin(); it != expected->cend(); ++it) {
            if (!it->isValid()) {
                unread.append(it.key());
                readable.remove(it.key());
            }
        }
        const std::optional<QByteArray> whole = wholeText(readable, lineBreakOf(text), cause);
        if (!whole)
            return std::nullopt;
        saving = {withValueTexts(*whole, valueTextsIn(text, unread)), Kept::Values, {}};
        good = readsAsExpected(saving.text);
        if (good && !*good && !unread.isEmpty()) {
            saving = {*whole, Kept::Values, unread};
            expected = std::move(readable);
            good = readsAsExpected(saving.text);
        }
    }
    if (!good)
        return std::nullopt;
    if (!*good) {
        cause = QStringLiteral("the settings file holds text that QSettings does not read back as it was written");
        return std::nullopt;
    }
    m_saved = saving.text;
    m_savedReading = *expected;
    return saving;
}
