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
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr char kLoggerName[] = "Kavrik";
constexpr int kKeepDays = 7;

// Writing to a FIFO blocks until someone reads it, and a device or folder is no log: only a
// regular file, or none yet, may take the day's lines.
bool isUsableLogFile(const spdlog::filename_t &name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

// The library's daily file names, except that a day whose file is unusable writes to the null
// device, so a rotation at midnight can never block; that day's lines reach the console alone.
struct UsableDailyFileName
{
    static spdlog::filename_t calc_filename(const spdlog::filename_t &base, const tm &now)
    {
        spdlog::filename_t name = spdlog::sinks::daily_filename_calculator::calc_filename(base, now);
        if (isUsableLogFile(name))
            return name;
        // The sink's own lock is held here, so the warning cannot go through the logger.
        std::fprintf(stderr, "Log file unavailable, logging to the console only: %s is not a regular file\n",
                     name.c_str());
        return "/dev/null";
    }
};
using DailyFileSink = spdlog::sinks::daily_file_sink<std::mutex, UsableDailyFileName>;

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
    const auto now = spdlog::log_clock::to_time_t(spdlog::log_clock::now());
    const spdlog::filename_t today =
        spdlog::sinks::daily_filename_calculator::calc_filename(baseFile, spdlog::details::os::localtime(now));
    if (!isUsableLogFile(today)) {
        fileError = today + " is not a regular file";
    } else {
        try {
            auto file = std::make_shared<DailyFileSink>(baseFile, 0, 0, false, 0);
            file->set_level(spdlog::level::debug);
            sinks.push_back(file);
        } catch (const std::exception &error) {
            // The logging library reports an unopenable file by throwing; the program must
            // still start, so it keeps logging to the console alone.
            fileError = error.what();
        }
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
