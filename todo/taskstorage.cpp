/*
 * Moves the task list between the file and the repository through SafeFile, with the repository
 * doing the JSON conversion both ways. Loading also reports through *whole whether a later save
 * would carry the file's content through. Saving writes the repository's compact text in one call.
 */
#include "taskstorage.h"

#include "jsonkeys.h"
#include "safefile.h"
#include "taskrepository.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

bool loadTaskStorage(const QString &path, TaskRepository *repository, bool *whole)
{
    // When there is no file, there is nothing a save could lose.
    if (whole)
        *whole = true;
    if (!QFile::exists(path)) {
        qDebug() << "Task storage not found, starting fresh:" << path;
        return true;
    }
    // *whole is set false before reading, so each failure return below leaves it false.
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
    // Both unparsable text and well-formed JSON that is not an array end here, before the
    // repository is touched.
    if (!document.isArray()) {
        qWarning() << "Invalid task storage format:" << error.errorString();
        return false;
    }

    const QJsonArray array = document.array();
    bool tasksWhole = true;
    repository->loadFromJson(array, &tasksWhole);
    qDebug() << "Loaded" << repository->count() << "tasks from" << path;
    if (whole)
        *whole = tasksWhole && JsonKeys::eachReadOnce(bytes, array);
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
