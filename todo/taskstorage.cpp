#include "taskstorage.h"

#include "safefile.h"
#include "taskrepository.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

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

// A key written twice in one object is read once, and the other value would be gone after a save.
bool keysWrittenOnce(const QByteArray &json, const QJsonArray &array)
{
    qsizetype members = 0;
    for (const QJsonValue &element : array)
        members += element.toObject().size();
    return members == membersWritten(json);
}

} // namespace

bool loadTaskStorage(const QString &path, TaskRepository *repository, bool *whole)
{
    if (whole)
        *whole = true;
    if (!QFile::exists(path)) {
        qDebug() << "Task storage not found, starting fresh:" << path;
        return true;
    }
    if (whole)
        *whole = false;
    // Only a regular file is read: opening a FIFO or a device would block the start for good.
    QByteArray bytes;
    if (!SafeFile::readRegular(path, bytes)) {
        qWarning() << "Cannot open task storage:" << path;
        return false;
    }

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isArray()) {
        qWarning() << "Invalid task storage format:" << error.errorString();
        return false;
    }

    const QJsonArray array = document.array();
    bool tasksWhole = true;
    repository->loadFromJson(array, &tasksWhole);
    qDebug() << "Loaded" << repository->count() << "tasks from" << path;
    if (whole)
        *whole = tasksWhole && keysWrittenOnce(bytes, array);
    return true;
}

bool saveTaskStorage(const QString &path, const TaskRepository *repository)
{
    if (!SafeFile::write(path, repository->toCompactJson())) {
        qWarning() << "Cannot write task storage:" << path;
        return false;
    }
    return true;
}
