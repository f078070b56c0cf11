#include "locateindex.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString LocateIndex::defaultDatabase()
{
    return QStringLiteral("/var/lib/plocate/plocate.db");
}

LocateIndex::LocateIndex(const QString &database, const QString &program)
    : m_database(database), m_program(program)
{
}

void LocateIndex::setTimeLimit(int milliseconds)
{
    m_timeLimit = milliseconds;
}

void LocateIndex::setSearch(const QString &text)
{
    m_search = text;
}

void LocateIndex::setMax(quint32 max)
{
    m_max = max;
}

void LocateIndex::setRequestFlags(quint32 flags)
{
    // Full paths are all that plocate gives.
    Q_UNUSED(flags);
}

bool LocateIndex::fail(quint32 code)
{
    m_error = code;
    m_paths.clear();
    return false;
}

bool LocateIndex::query()
{
    m_error = NoError;
    m_paths.clear();

    // Every word must match; white space of any kind only separates them.
    const QStringList words = m_search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || m_max == 0)
        return true;

    const QString program = QFileInfo(m_program).isAbsolute() ? m_program : QStandardPaths::findExecutable(m_program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return fail(NotAvailable);
    const QString database = m_database.isEmpty() ? defaultDatabase() : m_database;
    if (!QFileInfo::exists(database))
        return fail(NotAvailable);

    QStringList arguments{QStringLiteral("-i")};
    if (!m_search.contains(QLatin1Char('/')))
        arguments << QStringLiteral("-b");
    arguments << QStringLiteral("-l") << QString::number(m_max) << QStringLiteral("-0");
    // The system's database is plocate's own default; naming it would only add a path to check.
    if (!m_database.isEmpty())
        arguments << QStringLiteral("-d") << m_database;
    arguments << QStringLiteral("--") << words;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(m_timeLimit);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        qWarning() << "File index: cannot run" << program << ":" << process.errorString();
        return fail(FailedToStart);
    }
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(1000);
        qWarning() << "File index: no answer within" << m_timeLimit << "ms";
        return fail(TimedOut);
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "File index:" << program << "ended abnormally";
        return fail(Crashed);
    }

    const QByteArray errors = process.readAllStandardError().trimmed();
    const int status = process.exitCode();
    if (status == 1 && errors.isEmpty())
        return true; // nothing matched
    if (status != 0) {
        if (!QFileInfo::exists(database))
            return fail(NotAvailable);
        qWarning() << "File index:" << program << "failed with status" << status << ":" << errors;
        return fail(IndexFailed);
    }

    const QByteArray output = process.readAllStandardOutput();
    for (const QByteArray &bytes : output.split('\0')) {
        if (bytes.isEmpty())
            continue;
        if (quint32(m_paths.size()) == m_max)
            break;
        // A name that is not valid in the file-name encoding would not survive the way back to
        // the file system: such a result has no usable path.
        const QString path = QFile::decodeName(bytes);
        m_paths.append(QFile::encodeName(path) == bytes ? path : QString());
    }
    return true;
}

quint32 LocateIndex::lastError() const
{
    return m_error;
}

quint32 LocateIndex::numResults() const
{
    return quint32(m_paths.size());
}

bool LocateIndex::resultFullPathName(quint32 index, QString *path) const
{
    if (index >= quint32(m_paths.size()) || m_paths.at(index).isEmpty())
        return false;
    *path = m_paths.at(index);
    return true;
}

void LocateIndex::reset()
{
    m_search.clear();
    m_max = 0xffffffff;
    m_error = NoError;
    m_paths.clear();
}
