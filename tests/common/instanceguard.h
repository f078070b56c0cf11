#pragma once

// The single-instance guard (platform/singleapplication.h) as tests meet it: the files that a
// running copy of the program, or of its stand-in, keeps in the runtime folder
// ("kavrik-<user>-<digest>.lock" and the socket ".sock" beside it, on which it listens for later
// starts), and later starts that hand over to it.

#include "hangguard.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// The one file of the instance guard with this suffix in the folder, or empty.
inline QString guardFile(const QString &folder, const QString &suffix)
{
    const QStringList found =
        QDir(folder).entryList({QStringLiteral("kavrik-*") + suffix}, QDir::AllEntries | QDir::System);
    return found.size() == 1 ? folder + QLatin1Char('/') + found.first() : QString();
}

// Whether a copy listens for later starts in the runtime folder, as it does from the moment it
// holds the guard: a start made from then on hands over to it.
inline bool instanceListens(const QString &runtimeFolder)
{
    return !guardFile(runtimeFolder, QStringLiteral(".sock")).isEmpty();
}

// Starts the program once more, as a user does, until a start hands over to the running copy
// and ends with status 0. A start waits 1 s for the running copy to answer and says so when no
// answer came: a copy still busy with its own start can miss that second on a busy machine, a
// copy that hangs misses every one. What the last start said is kept.
inline bool startHandsOver(const QString &program, const QProcessEnvironment &environment, QByteArray &said)
{
    return QTest::qWaitFor(
        [&] {
            QProcess start;
            start.setProcessEnvironment(environment);
            start.start(program, QStringList());
            const bool ended = start.waitForFinished(kHangGuardMs);
            said = start.readAllStandardOutput() + start.readAllStandardError();
            return ended && start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0
                   && !said.contains("did not answer");
        },
        kHangGuardMs);
}
