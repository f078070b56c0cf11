#pragma once

// Reading and writing the files a test works on, and finding the copies of a file that was set
// aside as unusable.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

// The file's bytes; "<missing>" when it cannot be read, so that a comparison shows why.
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the bytes as the whole file, making its folder first; the test fails when it cannot.
inline void put(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Makes a FIFO at the path, making its folder first. Opening it blocks until its other end is
// opened, which no test does: a reader that opens it hangs for good.
inline void makeFifo(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// The names of the copies set aside next to the file ("<name>.corrupt-<time>"), in order; a
// folder, a FIFO or a link that stood in the file's place and was moved aside counts too.
inline QStringList copiesBeside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".corrupt-*")},
                   QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the file as young as one just made while the object lives (and the event loop runs):
// a lock file counts as left behind once it is old enough, after a few seconds or half a
// minute, and on a busy machine a test can take longer than that.
class KeptYoung
{
public:
    explicit KeptYoung(const QString &path) : m_path(QFile::encodeName(path))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ::utime(m_path.constData(), nullptr); });
        m_timer.start(200);
    }

private:
    QByteArray m_path;
    QTimer m_timer;
};
