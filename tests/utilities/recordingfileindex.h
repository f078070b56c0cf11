#pragma once

#include "fileindex.h"

#include <QStringList>

// A file index that answers what the test sets and records every call in order, with its
// argument. Like a real index it gives at most the maximum set before the query.
class RecordingFileIndex : public FileIndex
{
public:
    bool succeeds = true;
    quint32 error = NoError;
    QStringList paths; // an empty entry is a result without a path
    mutable QStringList calls;

    void setSearch(const QString &text) override { calls.append(QStringLiteral("setSearch ") + text); }
    void setMax(quint32 max) override
    {
        calls.append(QStringLiteral("setMax %1").arg(max));
        m_max = max;
    }
    void setRequestFlags(quint32 flags) override { calls.append(QStringLiteral("setRequestFlags %1").arg(flags)); }
    bool query() override
    {
        calls.append(QStringLiteral("query"));
        return succeeds;
    }
    quint32 lastError() const override
    {
        calls.append(QStringLiteral("lastError"));
        return error;
    }
    quint32 numResults() const override
    {
        calls.append(QStringLiteral("numResults"));
        return qMin(quint32(paths.size()), m_max);
    }
    bool resultFullPathName(quint32 index, QString *path) const override
    {
        calls.append(QStringLiteral("resultFullPathName %1").arg(index));
        if (index >= quint32(paths.size()) || paths.at(index).isEmpty())
            return false;
        *path = paths.at(index);
        return true;
    }
    void reset() override
    {
        calls.append(QStringLiteral("reset"));
        m_max = 0xffffffff;
    }

private:
    quint32 m_max = 0xffffffff;
};
