#pragma once

#include <QByteArray>
#include <QVariantMap>

// The text of the settings file, in the INI form that QSettings reads. Values are set in it
// line by line, so that everything else it holds (keys the program does not know, comments,
// sections of others) stays as it was, byte for byte.
class SettingsText
{
public:
    // The text with every value set: each line that sets its key is replaced, or a line is added
    // to the key's section ("group/name" in [group], a key without a group in [General]), which
    // is made where there is none. Values are text, numbers or flags, written so that QSettings
    // reads back exactly the same text.
    static QByteArray withValues(const QByteArray &text, const QVariantMap &values);
};
