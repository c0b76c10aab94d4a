/*
 * Installs a Qt message handler that writes each message as one timestamped line to stderr and,
 * when it could be opened, to a private log file in the application data folder. logMutex guards
 * both the file pointer and the writes. Lines from different threads therefore never interleave,
 * and clearLogFile() never truncates in the middle of a write.
 */
#include "Log.h"
#include "LogFile.h"

#include "PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMain, "app.tessary.main")

namespace tsy
{

namespace
{

QMutex logMutex;
// Null until installLogHandler() opens the file, and left null when opening fails, so messages
// then go to stderr only.
QFile *logFile = nullptr;

// QtCriticalMsg is written as "error"; "?" covers any message type not listed.
const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Formatted before the lock is taken, as "<ISO time with ms> <category> <level>: <message>"; a
    // null category prints as an empty field.
    const QByteArray line = QStringLiteral("%1 %2 %3: %4\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                     QString::fromLatin1(context.category ? context.category : ""),
                                     QString::fromLatin1(levelName(type)), message)
                                .toUtf8();
    QMutexLocker lock(&logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (logFile) {
        logFile->write(line);
        logFile->flush();
    }
    // A fatal message is written and flushed to the file before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tessary.log");
}

void clearLogFile()
{
    QMutexLocker lock(&logMutex);
    if (logFile) {
        // The file is open in append mode, so later writes land at the new end and the log
        // restarts from offset zero.
        logFile->resize(0);
        return;
    }
    const QString path = logFilePath();
    if (QFileInfo::exists(path))
        QFile::resize(path, 0);
}

void installLogHandler()
{
    {
        QMutexLocker lock(&logMutex);
        // Repeated calls keep the file opened first.
        if (!logFile) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            makePrivateFolder(folder);
            logFile = new QFile(logFilePath());
            // Created private; an older file is made private too.
            if (logFile->open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
                logFile->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            else {
                delete logFile;
                logFile = nullptr;
            }
        }
    }
#ifdef NDEBUG
    // Release builds drop lcMain debug lines unless QT_LOGGING_RULES is set; in that case the
    // environment's rules decide.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=false"));
#endif
    qInstallMessageHandler(handleMessage);
}

void printLine(const QString &line)
{
    // Flushed at once so the line does not wait in stdout's buffer when output is piped.
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace tsy
