#pragma once

#include <QString>
#include <QtGlobal>

// A file-name index asked one query at a time: set the search text, the maximum and what to
// fetch, run the query, then read the outcome and the results' paths, and reset before the
// next query. A query that fails leaves a code behind; NotAvailable means that the index cannot
// be reached at all, every other code a failure of a query that was tried.
class FileIndex
{
public:
    // What setRequestFlags() can ask for.
    static constexpr quint32 RequestFullPathAndFileName = 0x4;

    // Codes of lastError().
    static constexpr quint32 NoError = 0;
    static constexpr quint32 NotAvailable = 2;

    virtual ~FileIndex() = default;

    // The text typed by the user, unchanged; it is read when the query runs.
    virtual void setSearch(const QString &text) = 0;
    // At most this many results.
    virtual void setMax(quint32 max) = 0;
    virtual void setRequestFlags(quint32 flags) = 0;
    // Runs the query and waits for its answer. False when it failed: lastError() says why.
    virtual bool query() = 0;
    virtual quint32 lastError() const = 0;
    // Results of the last successful query, counting those whose path cannot be given.
    virtual quint32 numResults() const = 0;
    // The full path of result index; false when that result gives no usable path.
    virtual bool resultFullPathName(quint32 index, QString *path) const = 0;
    // Forgets the settings and the results of the last query.
    virtual void reset() = 0;
};
