#pragma once

#include "task.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

// The tasks of the list in memory, one copy per id. It knows the shape of the tree (children,
// descendants, depth) from the parentId fields, but none of its rules: those are the service's.
//
// Queries hand out copies. Children come in sibling order: createdTime ascending, ties by id.
// A hand-edited file can make parent links that loop; every walk over them visits an id once.
class TaskRepository : public QObject
{
    Q_OBJECT

public:
    explicit TaskRepository(QObject *parent = nullptr);

    // Stores the task under its id, replacing a task with that id.
    void addTask(const Task &task);
    // Replaces the stored task with the same id; does nothing for an id that is not stored.
    void updateTask(const Task &task);
    // Removes the task and every descendant; does nothing for an id that is not stored.
    void removeTask(const QString &id);

    // A copy of the stored task, or a default Task (with an empty id) when none is stored.
    Task task(const QString &id) const;
    bool contains(const QString &id) const;
    // The tasks whose parentId equals parentId exactly, in sibling order; "" gives the top level.
    QList<Task> children(const QString &parentId) const;
    // The children of every parent at once, each list in sibling order: one pass over the store
    // for a whole tree instead of one per task.
    QHash<QString, QList<Task>> childrenIndex() const;
    // Appends the ids of all descendants of id, depth first, each child followed by its own,
    // siblings in sibling order.
    void collectDescendants(const QString &id, QStringList &out) const;
    // Levels from id up to the top: 1 for a top-level task and for an id not stored, 0 for "".
    int depth(const QString &id) const;
    QList<Task> allTasks() const;
    int count() const;

    QJsonArray toJson() const;
    // The text QJsonDocument makes of toJson() in its compact form, byte for byte, written
    // without building the objects first: a long list saves several times faster.
    QByteArray toCompactJson() const;
    // Replaces the whole store. Elements that are no objects or carry no id are left out; of
    // two elements with one id the later wins. *whole, when given, tells whether toJson() gives
    // back every element whole (Task::fromJson), none left out or replaced.
    void loadFromJson(const QJsonArray &array, bool *whole = nullptr);

Q_SIGNALS:
    void taskAdded(const QString &id);
    void taskRemoved(const QString &id);
    void taskUpdated(const QString &id);
    void taskMoved(const QString &id);

private:
    QHash<QString, Task> m_tasks;
};
