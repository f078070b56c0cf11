#include "jsonkeys.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The members of all objects in a JSON text, as written: outside strings, every colon of valid
// JSON stands between a key and its value.
qsizetype membersWritten(const QByteArray &json)
{
    qsizetype members = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++members;
        }
    }
    return members;
}

} // namespace

bool JsonKeys::eachReadOnce(const QByteArray &json, const QJsonArray &objects)
{
    qsizetype members = 0;
    for (const QJsonValue &element : objects)
        members += element.toObject().size();
    return members == membersWritten(json);
}
