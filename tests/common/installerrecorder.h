#pragma once

#include "updateinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// The update folders left in the temporary folder.
inline QStringList updateFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("Kavrik-update-*")}, QDir::AllEntries | QDir::Hidden);
}

// Stands in for an installation while it lives: the installer's starts are recorded, never run,
// and a file stands in for the program that an installation replaces. When it goes, starts go
// to the real installer again and the update folders left behind are removed.
class InstallerRecorder
{
public:
    InstallerRecorder() : executable(QDir::tempPath() + QStringLiteral("/program/kavrik"))
    {
        QDir().mkpath(QFileInfo(executable).path());
        QFile program(executable);
        if (program.open(QIODevice::WriteOnly | QIODevice::Truncate))
            program.write("old program");
        UpdateInstaller::setStartHandler([this](const QString &program, const QStringList &arguments) {
            starts.append(QStringList{program} + arguments);
            return startSucceeds;
        });
    }

    ~InstallerRecorder()
    {
        UpdateInstaller::setStartHandler({});
        for (const QString &folder : updateFolders())
            QDir(QDir::tempPath() + QLatin1Char('/') + folder).removeRecursively();
    }

    InstallerRecorder(const InstallerRecorder &) = delete;
    InstallerRecorder &operator=(const InstallerRecorder &) = delete;

    const QString executable;
    QList<QStringList> starts; // program, then arguments
    bool startSucceeds = true;
};
