#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Builds a plocate database of everything under folder with the system's updatedb: nothing
// pruned (the folder may lie under /tmp or on a tmpfs) and no visibility check, so every path
// is found. False when updatedb is missing or fails.
inline bool buildLocateDatabase(const QString &folder, const QString &database)
{
    QString updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb.plocate"));
    if (updatedb.isEmpty())
        updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb.plocate"), {QStringLiteral("/usr/sbin")});
    if (updatedb.isEmpty())
        return false;
    QProcess process;
    process.start(updatedb, {"-U", folder, "-o", database, "-l", "no", "--prunepaths", "", "--prunefs", "",
                             "--prunenames", "", "--prune-bind-mounts", "no"});
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
