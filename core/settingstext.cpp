#include "settingstext.h"

#include <QList>
#include <QString>

#include <optional>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A line of the file as QSettings reads it: a line that ends in an unpaired backslash goes on
// in the next one.
struct Line
{
    QByteArray text;  // as in the file, with its line breaks
    QString section;  // the group of the keys under it; empty for those without one ([General])
    QString key;      // the whole key it sets; empty for a header, a comment or a blank line
    bool header = false;
};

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

// The character that `length` hexadecimal digits at `at` give, if they are there.
std::optional<char16_t> hexAt(const QByteArray &text, qsizetype at, int length)
{
    if (at + length > text.size())
        return std::nullopt;
    char16_t value = 0;
    for (qsizetype i = at; i < at + length; ++i) {
        const int digit = hexValue(uchar(text.at(i)));
        if (digit < 0)
            return std::nullopt;
        value = char16_t(value * 16 + digit);
    }
    return value;
}

// The key that QSettings reads from escaped text.
QString unescapedKey(const QByteArray &text)
{
    QString key;
    QByteArray plain; // bytes as they stand, read as UTF-8
    for (qsizetype i = 0; i < text.size(); ++i) {
        std::optional<char16_t> escaped;
        int length = 1;
        if (text.at(i) == '\\') {
            escaped = u'/';
        } else if (text.at(i) == '%') {
            const bool wide = text.mid(i + 1, 1) == "U";
            const int digits = wide ? 4 : 2;
            length = (wide ? 2 : 1) + digits;
            escaped = hexAt(text, i + length - digits, digits);
        }
        if (!escaped) {
            plain += text.at(i);
            continue;
        }
        key += QString::fromUtf8(plain) + QChar(*escaped);
        plain.clear();
        i += length - 1;
    }
    return key + QString::fromUtf8(plain);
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

// The section a header opens, as QSettings reads it: [General] holds the keys without a group,
// [%General] the group of that name.
QString sectionOf(const QByteArray &header)
{
    const qsizetype end = header.indexOf(']');
    const QByteArray name = header.mid(1, end < 0 ? -1 : end - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1));
    return unescapedKey(name);
}

QByteArray headerOf(const QString &section)
{
    if (section.isEmpty())
        return "[General]\n";
    const QByteArray name = escapedKey(section);
    return '[' + (name.compare("general", Qt::CaseInsensitive) == 0 ? '%' + name : name) + "]\n";
}

// Whether a line (without its break) goes on in the next one.
bool continues(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line.at(line.size() - 1 - backslashes) == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

QList<Line> linesOf(const QByteArray &text)
{
    QList<Line> lines;
    QString section;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = start;
        qsizetype lineBreak = -1;
        do {
            lineBreak = text.indexOf('\n', end);
            end = lineBreak < 0 ? text.size() : lineBreak + 1;
        } while (lineBreak >= 0 && continues(text.mid(start, lineBreak - start)));
        Line line{text.mid(start, end - start), section, {}, false};
        const QByteArray content = line.text.trimmed();
        const qsizetype equals = content.indexOf('=');
        if (content.startsWith('[')) {
            section = line.section = sectionOf(content);
            line.header = true;
        } else if (!content.startsWith(';') && equals > 0) {
            const QString name = unescapedKey(content.left(equals).trimmed());
            line.key = section.isEmpty() ? name : section + QLatin1Char('/') + name;
        }
        lines.append(line);
        start = end;
    }
    return lines;
}

void endWithLineBreak(Line &line)
{
    if (!line.text.endsWith('\n'))
        line.text += '\n';
}

void setValue(QList<Line> &lines, const QString &key, const QString &value)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : key.left(slash);
    const Line entry{escapedKey(key.mid(slash + 1)) + '=' + escapedValue(value) + '\n', section, key, false};
    bool replaced = false;
    qsizetype lastOfSection = -1; // its header or the last line of its keys
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).key == key) {
            lines[i].text = entry.text;
            replaced = true;
        }
        if (lines.at(i).section == section && (lines.at(i).header || !lines.at(i).key.isEmpty()))
            lastOfSection = i;
    }
    if (replaced)
        return;
    if (lastOfSection >= 0) {
        endWithLineBreak(lines[lastOfSection]);
        lines.insert(lastOfSection + 1, entry);
        return;
    }
    // A section of its own: [General] first, as QSettings writes it, any other one last.
    const Line header{headerOf(section), section, {}, true};
    const Line blank{"\n", section, {}, false};
    if (section.isEmpty()) {
        lines = QList<Line>{header, entry} + (lines.isEmpty() ? QList<Line>() : QList<Line>{blank}) + lines;
        return;
    }
    if (!lines.isEmpty()) {
        endWithLineBreak(lines.last());
        lines.append(blank);
    }
    lines << header << entry;
}

} // namespace

QByteArray SettingsText::withValues(const QByteArray &text, const QVariantMap &values)
{
    QList<Line> lines = linesOf(text);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(lines, it.key(), it.value().toString());
    QByteArray result;
    for (const Line &line : std::as_const(lines))
        result += line.text;
    return result;
}
