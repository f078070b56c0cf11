#include "autostart.h"

#include "safefile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Inside a quoted Exec argument these four keep their meaning unless preceded by a backslash.
bool needsArgumentEscape(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

// Control characters other than tab, newline and carriage return have no escape in a
// desktop entry value, so a path holding one cannot be written faithfully.
bool isUnwritableControl(QChar c)
{
    return (c.unicode() < 0x20 || c.unicode() == 0x7f) && c != u'\t' && c != u'\n' && c != u'\r';
}

// The general escapes of a string value, applied after the Exec quoting.
QString escapeStringValue(const QString &value)
{
    QString out;
    out.reserve(value.size() * 2);
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

QString Autostart::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/Kavrik.desktop");
}

QString Autostart::execLine(const QString &executablePath)
{
    QString quoted;
    quoted.reserve(executablePath.size() + 8);
    quoted += u'"';
    for (const QChar c : executablePath) {
        if (needsArgumentEscape(c))
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%'; // a lone % would start a field code
        quoted += c;
    }
    quoted += u'"';
    return escapeStringValue(quoted);
}

bool Autostart::enable(const QString &executablePath)
{
    if (executablePath.isEmpty()) {
        qWarning() << "Autostart: no executable path";
        return false;
    }
    if (std::any_of(executablePath.cbegin(), executablePath.cend(), isUnwritableControl)) {
        qWarning() << "Autostart: executable path cannot be written to a desktop entry:"
                   << executablePath;
        return false;
    }

    const QString path = entryPath();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kavrik\n"
                                         "Exec=%1\n")
                              .arg(execLine(executablePath));
    return SafeFile::write(path, entry.toUtf8());
}

bool Autostart::disable()
{
    const QString path = entryPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    if (!QFile::remove(path)) {
        qWarning() << "Autostart: cannot remove" << path;
        return false;
    }
    return true;
}
