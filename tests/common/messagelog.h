#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every debug and warning message while it lives, each as "D <message>" or
// "W <message>", in place of the test's own output.
class MessageLog
{
public:
    MessageLog() { s_lines.clear(); m_previous = qInstallMessageHandler(&MessageLog::handle); }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        s_lines << (type == QtWarningMsg ? QStringLiteral("W ") : QStringLiteral("D ")) + message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
