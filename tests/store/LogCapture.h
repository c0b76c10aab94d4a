#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Captures every Qt message while alive (from any thread), instead of
// printing it, so a test can check the exact log lines it caused.
class LogCapture
{
  public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Line> lines() const
    {
        QMutexLocker lock(&mutex());
        return m_lines;
    }
    // Messages of one level, in order.
    QStringList messages(QtMsgType type) const
    {
        QStringList out;
        for (const Line &line : lines())
            if (line.type == type)
                out.append(line.message);
        return out;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker lock(&mutex());
        if (LogCapture *capture = current())
            capture->m_lines.append({type, QString::fromLatin1(context.category ? context.category : ""), message});
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture *&current()
    {
        static LogCapture *c = nullptr;
        return c;
    }

    QtMessageHandler m_previous = nullptr;
    QList<Line> m_lines;
};
