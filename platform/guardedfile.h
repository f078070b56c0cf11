#pragma once

#include <QString>

// A file of the user's that the program reads once and then replaces whole on every save (the
// pinned applications, the task list). What the program could not take from it must outlive
// those saves: the file is kept aside first (SafeFile::keepAside), and when no copy of it can
// be made, no save of the run replaces it.
class GuardedFile
{
public:
    explicit GuardedFile(const QString &path);

    const QString &path() const;

    // The file could not be used as it is: keeps it aside now.
    void keepAside();
    // The file holds something that a save would drop: keeps it aside before the first save.
    void keepAsideBeforeSaving();
    // Whether a save may replace the file now; makes the copy that is due first. False, with a
    // warning naming the file, on every call of the run once a copy that was due failed.
    bool maySave();

private:
    enum class State { Free, CopyDue, Refused };

    QString m_path;
    State m_state = State::Free;
};
