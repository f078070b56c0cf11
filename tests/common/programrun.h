#pragma once

// Runs of the real program (KAVRIK_EXECUTABLE) on the test's X server under the environment of
// a user of its own; a run may be started again, as the same user starts the program again.

#include "filecontent.h"
#include "freshuser.h"
#include "hangguard.h"
#include "programwindows.h"

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class ProgramRun
{
public:
    ProgramRun() : m_environment(freshUserEnvironment(m_root.path())) {}
    ~ProgramRun() { stop(); }

    QString folder(const char *name) const { return m_environment.value(QLatin1String(name)); }
    QString settingsFile() const { return folder("XDG_CONFIG_HOME") + QStringLiteral("/Kavrik/Kavrik.conf"); }
    QString dataFile(const QString &name) const { return folder("XDG_DATA_HOME") + QStringLiteral("/Kavrik/") + name; }
    QByteArray log() const
    {
        return contentOf(dataFile(QStringLiteral("Kavrik_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                  + QStringLiteral(".log")));
    }
    // The environment the next start gets, to change before it.
    QProcessEnvironment &environment() { return m_environment; }

    // Starts the program and waits for its window. With permissionsCount, a program run by
    // root runs without the capabilities that let root read and search any file, so that file
    // permissions hold for it as for any user. When no window comes, the test's output says
    // whether the program still runs and what it wrote last.
    bool start(bool permissionsCount = false)
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.setStandardErrorFile(errorsFile(), QIODevice::Append);
        if (permissionsCount && ::geteuid() == 0) {
            const QString dropped = QStringLiteral("-dac_override,-dac_read_search");
            m_program.start(QStringLiteral("setpriv"), {QStringLiteral("--inh-caps=") + dropped,
                                                         QStringLiteral("--bounding-set=") + dropped,
                                                         QStringLiteral("--"), QStringLiteral(KAVRIK_EXECUTABLE)});
        } else {
            m_program.start(QStringLiteral(KAVRIK_EXECUTABLE), QStringList());
        }
        if (m_program.waitForStarted(kHangGuardMs) && QTest::qWaitFor(launcherShown, kHangGuardMs))
            return true;
        qWarning().noquote() << "No window of the program came; it"
                             << (m_program.state() == QProcess::NotRunning
                                     ? QStringLiteral("ended with status %1").arg(m_program.exitCode())
                                     : QStringLiteral("still runs"))
                             << "\nIts log ends:" << log().right(2000)
                             << "\nIts error output ends:" << contentOf(errorsFile()).right(2000);
        return false;
    }

    // Ends the program with SIGTERM, as a session that ends does: whether it is gone, in order.
    // A quit that waited for what never ends (a lock held for good, a picture drawn for
    // minutes, folders read for good) would not be. How soon it is gone, bench/measure-quit
    // measures.
    bool quitsInOrder()
    {
        m_program.terminate();
        return m_program.waitForFinished(kHangGuardMs) && m_program.exitStatus() == QProcess::NormalExit
               && m_program.exitCode() == 0;
    }

    // Ends the program as a session does, and waits until it has gone.
    void stop()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.terminate();
        if (!m_program.waitForFinished(kHangGuardMs)) {
            m_program.kill();
            m_program.waitForFinished(kHangGuardMs);
        }
    }

    QProcess &program() { return m_program; }

private:
    // What the program writes on its error output (a sanitizer's report), over all its starts.
    QString errorsFile() const { return m_root.filePath(QStringLiteral("errors.log")); }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_program;
};
