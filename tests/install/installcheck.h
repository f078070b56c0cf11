#pragma once

#include "hangguard.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// What an install puts under its prefix: the program, its menu entry and its icon in each size
// of the hicolor theme, and nothing else.
inline QStringList expectedInstalledFiles()
{
    QStringList files{QStringLiteral("bin/kavrik"), QStringLiteral("share/applications/kavrik.desktop")};
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/kavrik.png").arg(size);
    files.sort();
    return files;
}

// Everything below root, relative to it and sorted; folders end in a slash.
inline QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            relative += QLatin1Char('/');
        entries << relative;
    }
    entries.sort();
    return entries;
}

struct ToolRun {
    int exitCode = -1;
    QString output; // standard output and error together
};

inline ToolRun runTool(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = kHangGuardMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun result;
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        process.kill();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// A menu entry passes desktop-file-validate with nothing to say: no error, no warning.
inline ToolRun validateEntry(const QString &entryPath)
{
    return runTool(QStringLiteral("desktop-file-validate"), {entryPath});
}

// The value of a key in the main group of a desktop entry, as written.
inline QString entryValue(const QString &entryPath, const QString &key)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}
