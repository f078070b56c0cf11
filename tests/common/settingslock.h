#pragma once

// Settings locks held by others, as QLockFile writes them: the process id, the program's name
// and the host name, one a line.

#include "filecontent.h"
#include "hangguard.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

// Puts a lock naming the process, the program and the host.
inline void putLock(const QString &lock, qint64 process, const QString &program, const QString &host)
{
    put(lock, QByteArray::number(process) + '\n' + program.toUtf8() + '\n' + host.toUtf8() + '\n');
}

// A lock left by a program on another machine that shares the home folder. Fresh, it counts as
// held for half a minute.
inline void putLockOfAnotherMachine(const QString &lock)
{
    putLock(lock, 12345, QStringLiteral("kavrik"), QStringLiteral("otherhost"));
}

// A lock of a live process of this machine called kavrik (a copy of sleep, started in the
// folder), held until the process ends.
inline void putLockOfLiveKavrik(const QString &lock, const QString &folder, QProcess &process)
{
    const QString kavrik = folder + QStringLiteral("/kavrik");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), kavrik));
    process.start(kavrik, {QStringLiteral("600")});
    QVERIFY(process.waitForStarted(kHangGuardMs));
    putLock(lock, process.processId(), QStringLiteral("kavrik"), QSysInfo::machineHostName());
}
