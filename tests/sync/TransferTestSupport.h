#pragma once

// Shared pieces of the transfer and gateway tests: a signed-in account on the
// loopback test service, store set-up on the view context, running blocking
// services off the main thread, and reading the log and the error reports.

#include "TestService.h"
#include "platform/CrashReporter.h"
#include "store/PersistenceController.h"
#include "store/Predicate.h"
#include "store/StorageUser.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>
#include <atomic>
#include <thread>

namespace tsy::transfertest
{

// The service, one account, its token stored as the app's token.
struct SignedInService {
    testservice::TestService service;
    QString userId;
    QString token;

    bool start()
    {
        QString error;
        if (!service.start(&error)) {
            qWarning() << "test service did not start:" << error;
            return false;
        }
        service.exportEnvironment();
        userId = service.model().createAccount(QStringLiteral("owner@example.com"), QStringLiteral("secret")).userId;
        token = service.model().signIn(userId);
        StorageUser().setAppToken(token);
        return true;
    }
};

// Runs a blocking call on a thread of its own (as the work queues do) while
// the main thread keeps its event loop going; false when it did not end in time.
template <class F> bool runOffMain(F &&call, int timeoutMs = 60000)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        call();
        done = true;
    });
    const bool ended = testservice::TestService::waitUntil([&] { return done.load(); }, timeoutMs);
    worker.join();
    return ended;
}

// Store set-up and inspection through the view context (main thread).
template <class Row> void insertRows(QList<Row> rows)
{
    PersistenceController &store = PersistenceController::shared();
    for (Row &row : rows)
        QVERIFY(store.viewContext().insert(row));
    store.saveContextUi();
}

template <class Row> QList<Row> allRows(const Predicate &where = {})
{
    const auto rows = PersistenceController::shared().viewContext().fetch<Row>(where);
    return rows ? rows.value() : QList<Row>();
}

template <class Row> void deleteAllRows()
{
    PersistenceController &store = PersistenceController::shared();
    store.viewContext().removeWhere<Row>(Predicate());
    store.saveContextUi();
}

// Error reports made since construction (descriptions and contexts).
class Reports
{
  public:
    Reports() : m_start(CrashReporter::shared().recordedErrors().size()) {}

    QList<QJsonObject> all() const { return CrashReporter::shared().recordedErrors().mid(m_start); }
    // The reports whose description or context contains the text.
    QList<QJsonObject> containing(const QString &text) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &r : all())
            if (r.value(QStringLiteral("description")).toString().contains(text) ||
                r.value(QStringLiteral("context")).toString().contains(text))
                found << r;
        return found;
    }
    QString dump() const
    {
        QStringList lines;
        for (const QJsonObject &r : all())
            lines << r.value(QStringLiteral("description")).toString() + QStringLiteral(" | ") +
                         r.value(QStringLiteral("context")).toString();
        return lines.join(QLatin1Char('\n'));
    }

  private:
    qsizetype m_start;
};

// Captures the log lines written while it lives (debug lines included).
class LogCapture
{
  public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("app.tessary.main.debug=true"));
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString &text) const { return count(text) > 0; }
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

  private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *capture = current()) {
            {
                QMutexLocker lock(&capture->m_mutex);
                capture->m_lines << message;
            }
            if (capture->m_previous)
                capture->m_previous(type, context, message);
        }
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Documents/<folder>/<name>.
inline QString workFile(const QString &folder, const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + folder +
           QLatin1Char('/') + name;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace tsy::transfertest
