#include "taskstorage.h"

#include "safefile.h"
#include "taskrepository.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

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
    repository->loadFromJson(array);
    qDebug() << "Loaded" << repository->count() << "tasks from" << path;
    // Elements that are no tasks, or repeat an id, would be gone after the next save.
    if (whole)
        *whole = repository->count() == array.size();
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
