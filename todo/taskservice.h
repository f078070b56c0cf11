#pragma once

#include "guardedfile.h"

#include <QObject>
#include <QString>

class TaskRepository;

// The one way into the task list. It keeps the tasks in a TaskRepository, reads "todo.json"
// once when it is made and writes the whole list back after every change, and it carries the
// rules of the tree: new ids, trimmed titles that are never blank, subtasks at most five levels
// deep, and completion that spreads down to the whole subtree and up through the ancestors.
//
// Refused operations are silent: an empty id comes back, or nothing happens.
class TaskService : public QObject
{
    Q_OBJECT

public:
    explicit TaskService(QObject *parent = nullptr);

    // The new task's id; empty for a blank title or a parentId that is not stored.
    Q_INVOKABLE QString createTask(const QString &title, const QString &parentId = QString());
    // As createTask, under a stored task of depth 1 to 4 only.
    Q_INVOKABLE QString createSubTask(const QString &parentId, const QString &title);
    // Removes the task with its subtree. The former parent's completion stays as it was.
    Q_INVOKABLE void deleteTask(const QString &id);
    // Sets the task and its whole subtree, then recomputes the ancestors: a parent is completed
    // exactly when all its children are, up to the first ancestor that does not change.
    Q_INVOKABLE void setCompleted(const QString &id, bool completed);
    // Ignores a title that is blank or the same once trimmed.
    Q_INVOKABLE void updateTitle(const QString &id, const QString &title);
    Q_INVOKABLE void updateNote(const QString &id, const QString &note);
    // Writes the whole list.
    Q_INVOKABLE void persist();

    // For reading; every change goes through the operations above.
    TaskRepository *repository() const;

private:
    void setCompletedRecursive(const QString &id, bool completed);
    void updateParentCompletion(const QString &parentId);
    void save();

    TaskRepository *m_repository;
    // "todo.json", kept aside when a save would not carry all of it through.
    GuardedFile m_storage;
};
