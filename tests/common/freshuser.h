#pragma once

// The environment of a user of its own, for a run of the real program that must meet nothing
// an earlier run left behind: fresh home, configuration, data, cache and temporary folders,
// no installed applications and a private runtime folder, all under one root folder. The
// session bus address that leads nowhere comes from scripts/run-isolated.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment freshUserEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS", "TMPDIR"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        environment.insert(QLatin1String(name), folder);
    }
    const QString runtime = root + QStringLiteral("/XDG_RUNTIME_DIR");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}
