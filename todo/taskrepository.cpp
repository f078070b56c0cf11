/*
 * Keeps every task in one hash keyed by id and derives the tree from parentId alone. children and
 * childrenIndex gather siblings and sort them by creation time, then by id. collectDescendants
 * walks that index with a stack of its own, and depth climbs the parent links. Add, update and
 * remove each emit their signal with the task's id; taskMoved is emitted nowhere here. The JSON
 * side writes the store in hash iteration order, either as a QJsonArray or as compact text built
 * task by task, and loadFromJson rebuilds the store from an array.
 */
#include "taskrepository.h"

#include <algorithm>

namespace {

// The order of siblings: created first, then by id. Ids are unique, so no two tasks tie.
bool siblingLess(const Task &a, const Task &b)
{
    // Tasks with the same createdTime fall through to the id comparison, so the order never
    // depends on the hash.
    if (a.createdTime != b.createdTime)
        return a.createdTime < b.createdTime;
    return a.id < b.id;
}

} // namespace

TaskRepository::TaskRepository(QObject *parent) : QObject(parent) {}

void TaskRepository::addTask(const Task &task)
{
    // An existing id is overwritten, and the signal is still taskAdded.
    m_tasks.insert(task.id, task);
    emit taskAdded(task.id);
}

void TaskRepository::updateTask(const Task &task)
{
    const auto stored = m_tasks.find(task.id);
    if (stored == m_tasks.end())
        return;
    *stored = task;
    emit taskUpdated(task.id);
}

void TaskRepository::removeTask(const QString &id)
{
    if (!m_tasks.contains(id))
        return;
    QStringList descendants;
    // The descendants are gathered before anything is removed, since the walk needs the parent
    // links of tasks that are about to go.
    collectDescendants(id, descendants);
    for (const QString &descendant : std::as_const(descendants))
        m_tasks.remove(descendant);
    m_tasks.remove(id);
    // Only the removed task's id is signalled, not those of its descendants.
    emit taskRemoved(id);
}

Task TaskRepository::task(const QString &id) const
{
    return m_tasks.value(id);
}

bool TaskRepository::contains(const QString &id) const
{
    return m_tasks.contains(id);
}

QList<Task> TaskRepository::children(const QString &parentId) const
{
    QList<Task> found;
    for (const Task &task : m_tasks) {
        if (task.parentId == parentId)
            found.append(task);
    }
    // The tie-break by id gives one order whatever the hash handed out first.
    std::stable_sort(found.begin(), found.end(), siblingLess);
    return found;
}

QHash<QString, QList<Task>> TaskRepository::childrenIndex() const
{
    QHash<QString, QList<Task>> index;
    // Top-level tasks collect under "". A parentId that names no stored task gets a list of its
    // own, reached only by that id.
    for (const Task &task : m_tasks)
        index[task.parentId].append(task);
    for (QList<Task> &siblings : index)
        std::stable_sort(siblings.begin(), siblings.end(), siblingLess);
    return index;
}

void TaskRepository::collectDescendants(const QString &id, QStringList &out) const
{
    // One index and a stack of its own: a chain of tasks thousands deep, which a hand-edited
    // file can hold, costs neither a scan of the store per level nor the call stack.
    const QHash<QString, QList<Task>> index = childrenIndex();
    QStringList stack;
    const auto pushChildren = [&](const QString &parentId) {
        const auto children = index.constFind(parentId);
        if (children != index.cend())
            for (auto child = children->crbegin(); child != children->crend(); ++child)
                stack.append(child->id);
    };
    // The root is marked from the start, so a loop that leads back to it stops there. Any id met
    // twice is appended only once.
    QSet<QString> visited{id};
    pushChildren(id);
    while (!stack.isEmpty()) {
        const QString next = stack.takeLast();
        if (visited.contains(next))
            continue;
        visited.insert(next);
        out.append(next);
        pushChildren(next);
    }
}

int TaskRepository::depth(const QString &id) const
{
    int levels = 0;
    QSet<QString> visited;
    for (QString current = id; !current.isEmpty() && !visited.contains(current);
         current = m_tasks.value(current).parentId) {
        visited.insert(current);
        ++levels;
    }
    return levels;
}

QList<Task> TaskRepository::allTasks() const
{
    return m_tasks.values();
}

int TaskRepository::count() const
{
    return int(m_tasks.size());
}

QJsonArray TaskRepository::toJson() const
{
    QJsonArray array;
    for (const Task &task : m_tasks)
        array.append(task.toJson());
    return array;
}

QByteArray TaskRepository::toCompactJson() const
{
    QByteArray text;
    // This is only a capacity guess; the text grows past it as needed.
    text.reserve(2 + m_tasks.size() * 320);
    text += '[';
    for (const Task &task : m_tasks) {
        // Once a task has been written, the text holds more than the opening bracket, so only the
        // first task goes without a leading comma.
        if (text.size() > 1)
            text += ',';
        task.appendCompactJson(text);
    }
    text += ']';
    return text;
}

void TaskRepository::loadFromJson(const QJsonArray &array, bool *whole)
{
    // The store is cleared without any signal.
    m_tasks.clear();
    bool kept = true;
    for (const QJsonValue &element : array) {
        bool taskWhole = true;
        // An element that is no object reads as an empty object, so it has an empty id and is left
        // out.
        const Task task = Task::fromJson(element.toObject(), &taskWhole);
        // Example: three whole elements, two of which share an id, leave two tasks in the store.
        // Two is not three, so *whole ends false.
        kept = kept && taskWhole;
        if (!task.id.isEmpty())
            m_tasks.insert(task.id, task);
    }
    // Elements left out or replaced by a later one are missing from the count.
    if (whole)
        *whole = kept && m_tasks.size() == array.size();
}
