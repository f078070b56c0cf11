/*
 * Every change follows one path: read a copy from the repository, check the rule, write the
 * changed copy back, then save the whole list. The constructor loads the file once, and when that
 * load would not come back whole it has the guarded file kept aside. After that, save writes only
 * when m_storage.maySave() allows it. Completion is set in two passes: setCompletedRecursive
 * rewrites the task and its subtree, and updateParentCompletion then climbs from the parent,
 * setting each ancestor to whether all of its children are done.
 */
#include "taskservice.h"

#include "shell.h"
#include "task.h"
#include "taskrepository.h"
#include "taskstorage.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

TaskService::TaskService(QObject *parent)
    : QObject(parent),
      m_repository(new TaskRepository(this)),
      m_storage(Shell::dataFolder() + QStringLiteral("/todo.json"))
{
    bool whole = true;
    // The load's return value goes unused; only whole decides whether the file is kept aside.
    loadTaskStorage(m_storage.path(), m_repository, &whole);
    if (!whole)
        m_storage.keepAside();
}

TaskRepository *TaskService::repository() const
{
    return m_repository;
}

QString TaskService::createTask(const QString &title, const QString &parentId)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A subtask may only hang under a stored task, so no new task starts out orphaned.
    if (!parentId.isEmpty() && !m_repository->contains(parentId))
        return {};

    Task task;
    // The id is a random UUID without braces, the form the store keys on.
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.parentId = parentId;
    task.title = trimmed;
    task.createdTime = QDateTime::currentDateTime();
    task.updatedTime = task.createdTime;
    m_repository->addTask(task);
    save();
    return task.id;
}

QString TaskService::createSubTask(const QString &parentId, const QString &title)
{
    // The contains check comes first because depth() gives 1 for an id that is not stored. A
    // parent at depth 4 yields a child at depth 5; a parent at depth 5 is refused.
    if (!m_repository->contains(parentId) || m_repository->depth(parentId) >= 5)
        return {};
    return createTask(title, parentId);
}

void TaskService::deleteTask(const QString &id)
{
    m_repository->removeTask(id);
    // The list is saved even when the id was not stored.
    save();
}

void TaskService::setCompleted(const QString &id, bool completed)
{
    setCompletedRecursive(id, completed);
    // An unknown id gives a default task with an empty parentId, so no climb starts.
    const QString parentId = m_repository->task(id).parentId;
    if (!parentId.isEmpty())
        updateParentCompletion(parentId);
    save();
}

void TaskService::setCompletedRecursive(const QString &id, bool completed)
{
    if (!m_repository->contains(id))
        return;
    // The task before its subtree, each task before its own children: depth first, walked
    // without recursion, since a hand-edited file can nest tasks thousands deep.
    QStringList subtree{id};
    m_repository->collectDescendants(id, subtree);
    for (const QString &member : std::as_const(subtree)) {
        Task task = m_repository->task(member);
        task.completed = completed;
        // Each task in the subtree gets its own current time.
        task.updatedTime = QDateTime::currentDateTime();
        m_repository->updateTask(task);
    }
}

void TaskService::updateParentCompletion(const QString &parentId)
{
    // One index for the whole climb, so that a long chain of ancestors costs no scan of the
    // store per level; the flags are read from the store, where the climb changes them.
    const QHash<QString, QList<Task>> index = m_repository->childrenIndex();
    const auto isCompleted = [&](const Task &child) { return m_repository->task(child.id).completed; };
    QSet<QString> visited;
    for (QString current = parentId; !current.isEmpty() && !visited.contains(current);) {
        visited.insert(current);
        Task parent = m_repository->task(current);
        const auto children = index.constFind(current);
        if (parent.id.isEmpty() || children == index.cend())
            return;
        // Example: parent P has children A (done) and B (just set done), so allDone is true. If P
        // was not completed, it is set and the climb moves on to P's parent; if it already was,
        // the walk stops.
        const bool allDone = std::all_of(children->cbegin(), children->cend(), isCompleted);
        // The walk ends at the first ancestor whose flag already matches.
        if (parent.completed == allDone)
            return;
        parent.completed = allDone;
        parent.updatedTime = QDateTime::currentDateTime();
        m_repository->updateTask(parent);
        // The visited set stops the climb on a loop of parent links.
        current = parent.parentId;
    }
}

void TaskService::updateTitle(const QString &id, const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    Task task = m_repository->task(id);
    // An unknown id or an unchanged title leaves the file unwritten.
    if (task.id.isEmpty() || task.title == trimmed)
        return;
    task.title = trimmed;
    task.updatedTime = QDateTime::currentDateTime();
    m_repository->updateTask(task);
    save();
}

void TaskService::updateNote(const QString &id, const QString &note)
{
    Task task = m_repository->task(id);
    if (task.id.isEmpty())
        return;
    // The note is stored as given, untrimmed, and saved even when it is unchanged.
    task.note = note;
    task.updatedTime = QDateTime::currentDateTime();
    m_repository->updateTask(task);
    save();
}

void TaskService::persist()
{
    save();
}

void TaskService::save()
{
    // The result of saveTaskStorage is not checked.
    if (m_storage.maySave())
        saveTaskStorage(m_storage.path(), m_repository);
}
