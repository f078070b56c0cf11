#pragma once

#include "fileindex.h"

#include <QStringList>

// The file index of the system's plocate database, which updatedb builds (on Debian a timer
// runs it once a day), so results are as fresh as its last run.
//
// A query runs plocate with an argument list, never through a shell: case-insensitive, on the
// file names alone unless the text holds a '/', at most the maximum, results separated by NUL
// bytes, and "--" before the words of the text, so that no word is read as an option. The
// query waits on the GUI thread, so it is bounded: no more is read than the maximum of paths
// can take, a query that has not ended after the time limit is stopped, and plocate runs in a
// process group of its own that is killed whole at the end, so nothing it started lives on.
class LocateIndex : public FileIndex
{
public:
    // Codes of our own beside NotAvailable (no plocate program, or no database).
    static constexpr quint32 FailedToStart = 100;
    static constexpr quint32 TimedOut = 101;
    static constexpr quint32 Crashed = 102;
    static constexpr quint32 IndexFailed = 103; // plocate reported an error (a corrupt database)

    static QString defaultDatabase();

    // An empty database means the system's; the program is looked up on PATH unless absolute.
    explicit LocateIndex(const QString &database = QString(), const QString &program = QStringLiteral("plocate"));

    // Five seconds unless set.
    void setTimeLimit(int milliseconds);

    void setSearch(const QString &text) override;
    void setMax(quint32 max) override;
    void setRequestFlags(quint32 flags) override;
    bool query() override;
    quint32 lastError() const override;
    quint32 numResults() const override;
    bool resultFullPathName(quint32 index, QString *path) const override;
    void reset() override;

private:
    bool fail(quint32 code);

    QString m_database;
    QString m_program;
    int m_timeLimit = 5000;

    QString m_search;
    quint32 m_max = 0xffffffff;
    quint32 m_error = NoError;
    QStringList m_paths; // an empty string stands for a result without a usable path
};
