#pragma once

#include <QObject>
#include <QString>
#include <QtMessageHandler>

#include <memory>

namespace spdlog {
class logger;
}

// Owner of the process-wide log: one spdlog logger named "Kavrik" writing to the console
// and to a daily file in the log folder. The program itself logs through Qt's debug and
// warning streams; qtMessageHandler forwards those here.
class Logger : public QObject
{
    Q_OBJECT

public:
    static Logger &instance();

    // Sets up the log folder (the application-data root + "/Kavrik" when logDir is empty),
    // prunes old daily files and builds the logger. A file that cannot be opened leaves
    // the console output alone in place, so the program still starts.
    void init(const QString &logDir);

    // Deletes the daily files "Kavrik_YYYY-MM-DD.log" dated more than seven days back.
    static void cleanOldLogs(const QString &logDir);

    std::shared_ptr<spdlog::logger> logger() const;

    // Installs qtMessageHandler and keeps the handler it replaces, which is put back before
    // the logger goes away so no Qt message reaches a destroyed logger.
    void installMessageHandler();

    // The folder init() settled on (empty before init()).
    QString logDir() const { return m_logDir; }

    ~Logger() override;

private:
    Logger() = default;

    std::shared_ptr<spdlog::logger> m_logger;
    QString m_logDir;
    QtMessageHandler m_previousHandler = nullptr;
    bool m_handlerInstalled = false;
};

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
