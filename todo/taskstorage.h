#pragma once

#include <QString>

class TaskRepository;

// The task file, "todo.json": one JSON array of task objects, written whole after every change.

// Reads the file into the repository, replacing what it holds. True when no file is there (the
// list starts empty and nothing is created) or the file held a JSON array; false when it cannot
// be opened or holds anything else, and the repository is then left as it was.
//
// A file that is there but cannot be taken whole (it does not load, or some of its elements are
// no tasks or repeat an id) is copied aside first, so that the next save cannot destroy what the
// user had. When no copy can be made, *mayOverwrite turns false: the caller must not save over
// the file.
bool loadTaskStorage(const QString &path, TaskRepository *repository, bool *mayOverwrite = nullptr);

// Writes the whole repository as one compact JSON array. True only when the file now holds it;
// on any failure the previous file stays as it was.
bool saveTaskStorage(const QString &path, const TaskRepository *repository);
