#include "task.h"

namespace {

QDateTime timeFrom(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

void appendDigits(QByteArray &out, int value, int digits)
{
    char buffer[4];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        buffer[i] = char('0' + value % 10);
    out.append(buffer, digits);
}

// A JSON string as QJsonDocument writes it: UTF-8, with the quote, the backslash and the
// control characters escaped, and an unpaired surrogate as a \u escape.
void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const auto escapeUnit = [&](char16_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(unit >> shift) & 0xf];
    };
    out += '"';
    const char16_t *unit = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = unit + text.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    escapeUnit(u);
                else
                    out += char(u);
            }
        } else if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            const char32_t code = QChar::surrogateToUcs4(u, *unit++);
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
            out += char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            escapeUnit(u);
        } else {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

void appendTime(QByteArray &out, const QDateTime &time)
{
    // The program's own times are local and need no zone designator: written directly. Any
    // other time goes through QDateTime's own text.
    const QDate date = time.date();
    if (time.timeSpec() != Qt::LocalTime || !time.isValid() || date.year() < 1 || date.year() > 9999) {
        appendString(out, Task::timeText(time));
        return;
    }
    const QTime clock = time.time();
    out += '"';
    appendDigits(out, date.year(), 4);
    out += '-';
    appendDigits(out, date.month(), 2);
    out += '-';
    appendDigits(out, date.day(), 2);
    out += 'T';
    appendDigits(out, clock.hour(), 2);
    out += ':';
    appendDigits(out, clock.minute(), 2);
    out += ':';
    appendDigits(out, clock.second(), 2);
    out += '"';
}

} // namespace

QString Task::timeText(const QDateTime &time)
{
    // No fraction of a second; an unset time gives the empty string.
    return time.toString(Qt::ISODate);
}

Task Task::fromJson(const QJsonObject &object, bool *whole)
{
    bool kept = true;
    qsizetype known = 0; // keys of the record that the object has
    const auto valueOf = [&](QLatin1String key) {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined())
            ++known;
        return value;
    };
    const auto textOf = [&](QLatin1String key) {
        const QJsonValue value = valueOf(key);
        kept = kept && (value.isString() || value.isUndefined());
        return value.toString();
    };
    const auto timeOf = [&](const QString &text) {
        const QDateTime time = timeFrom(text);
        // A time written in another form (with a fraction of a second, a date alone, 24:00,
        // no seconds) would be written back otherwise, and the fraction would be lost.
        kept = kept && (text.isEmpty() || (time.isValid() && timeText(time) == text));
        return time;
    };

    Task task;
    task.id = textOf(QLatin1String("id"));
    task.parentId = textOf(QLatin1String("parentId"));
    task.title = textOf(QLatin1String("title"));
    task.note = textOf(QLatin1String("note"));
    const QJsonValue completed = valueOf(QLatin1String("completed"));
    task.completed = completed.toBool(false);
    kept = kept && (completed.isBool() || completed.isUndefined());
    const QJsonValue priority = valueOf(QLatin1String("priority"));
    task.priority = priority.toInt(0);
    kept = kept && ((priority.isDouble() && priority.toDouble() == task.priority) || priority.isUndefined());
    const QString due = textOf(QLatin1String("dueTime"));
    const QString created = textOf(QLatin1String("createdTime"));
    const QString updated = textOf(QLatin1String("updatedTime"));
    task.dueTime = timeOf(due);
    task.createdTime = timeOf(created);
    // A task never changed since it was made carries one time twice; reading a local time is
    // slow enough to do it once.
    task.updatedTime = updated == created ? task.createdTime : timeOf(updated);
    if (whole)
        *whole = kept && known == object.size();
    return task;
}

QJsonObject Task::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("parentId"), parentId);
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("note"), note);
    object.insert(QLatin1String("completed"), completed);
    object.insert(QLatin1String("priority"), priority);
    object.insert(QLatin1String("dueTime"), timeText(dueTime));
    object.insert(QLatin1String("createdTime"), timeText(createdTime));
    object.insert(QLatin1String("updatedTime"), timeText(updatedTime));
    return object;
}

void Task::appendCompactJson(QByteArray &out) const
{
    // The keys in the order a JSON object keeps them.
    out += "{\"completed\":";
    out += completed ? "true" : "false";
    out += ",\"createdTime\":";
    appendTime(out, createdTime);
    out += ",\"dueTime\":";
    appendTime(out, dueTime);
    out += ",\"id\":";
    appendString(out, id);
    out += ",\"note\":";
    appendString(out, note);
    out += ",\"parentId\":";
    appendString(out, parentId);
    out += ",\"priority\":";
    out += QByteArray::number(priority);
    out += ",\"title\":";
    appendString(out, title);
    out += ",\"updatedTime\":";
    appendTime(out, updatedTime);
    out += '}';
}
