#pragma once

#include <QByteArray>

class QJsonArray;

// The keys of a JSON file of objects as they were written, for files the program reads and then
// saves whole (the task list, the pinned applications).
class JsonKeys
{
public:
    // Whether every key written in the objects of the text was read: a key written twice in
    // one object is read once, and a save would drop the other value. The array is the text's
    // document as read.
    static bool eachReadOnce(const QByteArray &json, const QJsonArray &objects);
};
