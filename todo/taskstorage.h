#pragma once

#include <QString>

class TaskRepository;

// The task file, "todo.json": one JSON array of task objects, written whole after every change.

// Reads the file into the repository, replacing what it holds. True when no file is there (the
// list starts empty and nothing is created) or the file held a JSON array; false when it cannot
// be opened or holds anything else, and the repository is then left as it was.
//
// *whole, when given, tells whether the next save would carry everything the file holds
// through, in the file's normal form (key order, spacing and the way numbers and times are
// written may change). It is false for a file that is there but does not load, and for one with
// elements that are no tasks, a repeated id, a key written twice in one object, or a value that
// a task does not take whole (Task::fromJson): such a file is to be kept before a save.
bool loadTaskStorage(const QString &path, TaskRepository *repository, bool *whole = nullptr);

// Writes the whole repository as one compact JSON array. True only when the file now holds it;
// on any failure the previous file stays as it was.
bool saveTaskStorage(const QString &path, const TaskRepository *repository);
