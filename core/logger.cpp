#include "logger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <exception>

namespace {

constexpr char kLoggerName[] = "Kavrik";
constexpr int kKeepDays = 7;

QString resolveLogDir(const QString &logDir)
{
    QString dir = logDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!dir.endsWith(QLatin1String("Kavrik"), Qt::CaseInsensitive))
        dir += QLatin1String("/Kavrik");
    return dir;
}

} // namespace

Logger &Logger::instance()
{
    static Logger logger;
    return logger;
}

Logger::~Logger()
{
    if (m_handlerInstalled)
        qInstallMessageHandler(m_previousHandler);
}

void Logger::installMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(qtMessageHandler);
    if (!m_handlerInstalled) {
        m_previousHandler = previous;
        m_handlerInstalled = true;
    }
}

std::shared_ptr<spdlog::logger> Logger::logger() const
{
    return m_logger;
}

void Logger::init(const QString &logDir)
{
    const QString dir = resolveLogDir(logDir);
    QDir().mkpath(dir);
    cleanOldLogs(dir);

    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    console->set_level(spdlog::level::debug);
    std::vector<spdlog::sink_ptr> sinks{console};

    const std::string baseFile = QFile::encodeName(dir + QLatin1String("/Kavrik.log")).toStdString();
    std::string fileError;
    try {
        auto file = std::make_shared<spdlog::sinks::daily_file_sink_mt>(baseFile, 0, 0, false, 0);
        file->set_level(spdlog::level::debug);
        sinks.push_back(file);
    } catch (const std::exception &error) {
        // The logging library reports an unopenable file by throwing; the program must still
        // start, so it keeps logging to the console alone.
        fileError = error.what();
    }

    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n"));
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    m_logger = logger;
    m_logDir = dir;

    m_logger->info("Logger initialized, log dir: {}", dir.toStdString());
    if (!fileError.empty())
        m_logger->warn("Log file unavailable, logging to the console only: {}", fileError);
}

void Logger::cleanOldLogs(const QString &logDir)
{
    QDir dir(logDir);
    if (!dir.exists())
        return;

    const QDateTime now = QDateTime::currentDateTime();
    static const QRegularExpression datePattern(QStringLiteral("Kavrik_(\\d{4})-(\\d{2})-(\\d{2})\\.log"));

    dir.setNameFilters({QStringLiteral("Kavrik_*.log")});
    dir.setFilter(QDir::Files);   // hidden files are left out unless QDir::Hidden is given
    for (const QFileInfo &file : dir.entryInfoList()) {
        const QRegularExpressionMatch match = datePattern.match(file.fileName());
        if (!match.hasMatch())
            continue;
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const QDateTime fileTime(date, QTime(0, 0));
        if (fileTime.daysTo(now) > kKeepDays)
            QFile::remove(file.absoluteFilePath());
    }
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    spdlog::level::level_enum level;
    switch (type) {
    case QtDebugMsg: level = spdlog::level::debug; break;
    case QtInfoMsg: level = spdlog::level::info; break;
    case QtWarningMsg: level = spdlog::level::warn; break;
    case QtCriticalMsg:
    case QtFatalMsg: level = spdlog::level::err; break;
    default: return;
    }

    const std::shared_ptr<spdlog::logger> logger = Logger::instance().logger();
    if (!logger)
        return;

    const QByteArray text = message.toLocal8Bit();
    logger->log(level, "[QT] {}:{} {} - {}",
                context.file ? context.file : "",
                context.line,
                context.function ? context.function : "",
                std::string_view(text.constData(), size_t(text.size())));
}
