#pragma once

// Settings locks held by others, as QLockFile writes them: the process id, the program's name
// and the host name, one a line.

#include "filecontent.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

// A lock left by a program on another machine that shares the home folder. Fresh, it counts as
// held for half a minute.
inline void putLockOfAnotherMachine(const QString &lock)
{
    put(lock, "12345\nkavrik\notherhost\n");
}

// A lock of a live process of this machine called kavrik (a copy of sleep, started in the
// folder), held until the process ends.
inline void putLockOfLiveKavrik(const QString &lock, const QString &folder, QProcess &process)
{
    const QString kavrik = folder + QStringLiteral("/kavrik");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), kavrik));
    process.start(kavrik, {QStringLiteral("600")});
    QVERIFY(process.waitForStarted());
    put(lock, QByteArray::number(process.processId()) + "\nkavrik\n" + QSysInfo::machineHostName().toUtf8() + '\n');
}
