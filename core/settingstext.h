#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The text of the settings file, in the INI form that QSettings reads. People edit it by hand,
// so it may hold anything: it is read here exactly as QSettings reads it.
class SettingsText
{
public:
    // How much of the file's text a save keeps.
    enum class Kept {
        Lines, // every line that sets none of the values, byte for byte
        Values, // only what QSettings reads from it: the file is written whole, without its
                // comments and layout
    };

    struct Saving
    {
        QByteArray text;
        Kept kept = Kept::Lines;
        // Keys of the file's that a text written whole leaves out: QSettings reads no value from
        // them, and their own text would not read back so in a line of its own.
        QStringList dropped;
    };

    // Every key that QSettings finds in a text, with its value; an invalid value for a key it
    // reads none from (a value it cannot read, the empty key).
    using Reading = QVariantMap;

    // The line merge a save uses; another is given only to test the check that follows it.
    using Merge = std::function<QByteArray(const QByteArray &text, const QVariantMap &values)>;
    explicit SettingsText(Merge merge = &SettingsText::withLinesSet);

    // The text to save for the values (text, numbers or flags) set in the file's text. A fresh
    // QSettings reads from it each value set as its text, and every other key exactly as it
    // reads it from the file's text; that is checked by QSettings' own reading. The values are
    // set line by line where that reads back so: each line that sets one is given the new value,
    // or a line is added to the key's section ("group/name" in [group], a key without a group
    // in [General]), which is made where there is none, with the file's own line ends. Else the
    // file is written whole, as QSettings writes it, and each key it reads no value from keeps
    // the text of its value, in a line of its own, where that reads back so; else it is left
    // out, and named in `dropped`. None, with the cause, where neither reads back so, or the
    // reading cannot be checked. The reading of the text it gave last is kept, so that the next
    // save of a file that still holds that text reads it only once.
    std::optional<Saving> withValues(const QByteArray &text, const QVariantMap &values, QString &cause);

    // The line merge alone, unchecked. Linear in the size of the text.
    static QByteArray withLinesSet(const QByteArray &text, const QVariantMap &values);

private:
    Merge m_merge;
    QByteArray m_saved;
    Reading m_savedReading;
};
