#pragma once

// Settings files far larger than any real one, as a fault or a person may leave one in the
// settings file's place, and what must become of them: moved aside as they are.

#include "filecontent.h"

#include <QFile>

#include <sys/stat.h>

// Puts a settings file that sets the theme to dark at the path, of a kind: "sparse", a sparse
// file of 1 GB, or "continued", 2 MB of lines that each go on in the next. Its size goes to
// size.
inline void putOversizedSettings(const QString &path, const QString &kind, qint64 &size)
{
    const QByteArray head = "[General]\ntheme=dark\n";
    if (kind == QLatin1String("sparse")) {
        put(path, head);
        size = 1'000'000'000;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(size));
    } else {
        QByteArray continued = head + "long=";
        while (continued.size() < 2'000'000)
            continued += "go on\\\n";
        put(path, continued);
        size = continued.size();
    }
}

// The one copy set aside beside the path is the file as it was: of that size and, where it was
// sparse, still sparse.
inline void verifyMovedAsideWhole(const QString &path, qint64 size)
{
    const QStringList copies = copiesBeside(path);
    QCOMPARE(copies.size(), 1);
    const QString aside = QFileInfo(path).dir().filePath(copies.at(0));
    QCOMPARE(QFileInfo(aside).size(), size);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(aside).constData(), &status), 0);
    QVERIFY2(status.st_blocks * 512 < 4 * 1024 * 1024, qPrintable(QString::number(status.st_blocks)));
}
