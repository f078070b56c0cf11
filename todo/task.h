#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One entry of the task list, a task or (through parentId) a subtask of another; a plain value
// that every holder keeps in its own copy. In "todo.json" it is one object with nine keys.
class Task
{
public:
    QString id;       // a UUID without braces, the key of the store
    QString parentId; // empty for a top-level task
    QString title;
    QString note;
    bool completed = false;
    int priority = 0;      // carried through the file, set by nothing in the program
    QDateTime dueTime;     // likewise
    QDateTime createdTime; // first key of the order among siblings
    QDateTime updatedTime;

    // Reading never fails: a missing key or a value of another JSON type gives the member's
    // default, and a time that does not parse stays unset. *whole, when given, tells whether
    // toJson() gives back all the object holds, in its own normal form: not so for a key the
    // record does not have, a value of another type, a priority that is no 32-bit whole number
    // or a time that does not parse. A missing key loses nothing: it is written with its default.
    static Task fromJson(const QJsonObject &object, bool *whole = nullptr);
    // Every key, every time; a time is written to the whole second, an unset one as "".
    QJsonObject toJson() const;
    // Appends the same object as compact JSON text, byte for byte what QJsonDocument writes
    // for toJson(), without building the object first: saving a long list stays fast.
    void appendCompactJson(QByteArray &out) const;

    // The text a time is written as: ISO 8601 to the whole second, "" when unset.
    static QString timeText(const QDateTime &time);
};
