#include "ApiFixture.h"

#include "platform/CrashReporter.h"
#include "store/Queues.h"
#include "store/SyncRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QtTest>

namespace tsy::test
{

void runOffMainThread(const std::function<void()> &work)
{
    // Released by the job itself; the loop below polls it every 10 ms rather than blocking, so
    // main-thread events the work depends on keep being processed.
    QSemaphore done;
    // Capturing by reference is sound only because this function does not return until the job has
    // released the semaphore.
    runUserInitiated([&] {
        work();
        done.release();
    });
    while (!done.tryAcquire(1, 10))
        QCoreApplication::processEvents();
}

testservice::TestService &service()
{
    static testservice::TestService instance;
    // The lambda runs only on the first call; a failed start ends the whole test process through
    // qFatal.
    static const bool started = [] {
        QString error;
        const bool ok = instance.start(&error);
        if (!ok)
            qFatal("the test service did not start: %s", qPrintable(error));
        // Done before any test builds a request, so the client already sees the service's URL and
        // CA file in its environment.
        instance.exportEnvironment();
        // Stopped with the application object, while the process is still whole.
        qAddPostRoutine([] { service().stop(); });
        return ok;
    }();
    Q_UNUSED(started);
    return instance;
}

namespace
{
// Guards activeRecorder and serialises every call of handle, which can arrive from any thread.
QMutex recorderMutex;
LogRecorder *activeRecorder = nullptr;
} // namespace

LogRecorder::LogRecorder()
{
    QMutexLocker lock(&recorderMutex);
    // Only the most recently constructed recorder receives messages.
    activeRecorder = this;
    // Kept so handle can forward to it and the destructor can reinstall it.
    m_previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    QMutexLocker lock(&recorderMutex);
    qInstallMessageHandler(m_previous);
    activeRecorder = nullptr;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Held across forwarding as well, so the destructor cannot finish while a message is being
    // handled.
    QMutexLocker lock(&recorderMutex);
    if (!activeRecorder)
        return;
    {
        // The recorder's own mutex, the one messages, all and clear take, is released before
        // forwarding.
        QMutexLocker own(&activeRecorder->m_mutex);
        activeRecorder->m_lines.append({type, message});
    }
    if (activeRecorder->m_previous)
        activeRecorder->m_previous(type, context, message);
}

QStringList LogRecorder::messages(QtMsgType type) const
{
    QMutexLocker lock(&m_mutex);
    QStringList list;
    for (const auto &[lineType, message] : m_lines) {
        if (lineType == type)
            list.append(message);
    }
    return list;
}

QStringList LogRecorder::all() const
{
    QMutexLocker lock(&m_mutex);
    QStringList list;
    for (const auto &line : m_lines)
        list.append(line.second);
    return list;
}

void LogRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

// Held through a shared_ptr so jobs still queued on the sync-notes queue keep the state alive
// after the recorder is gone.
struct SyncRecorder::State {
    QMutex mutex;
    QStringList tags;
    quint16 result = 0;
};

SyncRecorder::SyncRecorder() : m_state(std::make_shared<State>())
{
    // Captures the shared state, not this; the completion is called outside the lock, so it may
    // call tags or setResult without deadlocking on the non-recursive mutex.
    setSyncRunner([state = m_state](const QString &tag, SyncCompletion completion) {
        queueSyncNotes().async([state, tag, completion] {
            quint16 result;
            {
                QMutexLocker lock(&state->mutex);
                state->tags.append(tag);
                // Read when the job runs, so a setResult made after the request but before the job
                // runs still applies.
                result = state->result;
            }
            if (completion)
                completion(result);
        });
    });
}

SyncRecorder::~SyncRecorder()
{
    // Jobs already queued still run against the shared state.
    setSyncRunner({});
}

void SyncRecorder::setResult(quint16 packedResult)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->result = packedResult;
}

QStringList SyncRecorder::tags() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->tags;
}

void drainAnalyticsQueue()
{
    QSemaphore done;
    queueAnalytics().async([&done] { done.release(); });
    // Blocks without processing events, unlike runOffMainThread.
    done.acquire();
}

QStringList crashReports()
{
    return crashReportsSince(0);
}

QStringList crashReportsSince(qsizetype skip)
{
    QStringList list;
    const QList<QJsonObject> records = CrashReporter::shared().recordedErrors();
    // Counting starts at skip: with 3 records and skip 1, records 1 and 2 are returned; a skip at
    // or past the count gives an empty list.
    for (qsizetype i = skip; i < records.size(); ++i) {
        QString text = records[i].value(QStringLiteral("description")).toString();
        const QString context = records[i].value(QStringLiteral("context")).toString();
        // Description "x" with context "y" gives "x, y"; an empty context leaves "x".
        if (!context.isEmpty())
            text += QStringLiteral(", ") + context;
        list.append(text);
    }
    return list;
}

QString reportsMismatch(const QStringList &reports, const QString &prefix)
{
    if (prefix.isEmpty())
        return reports.isEmpty() ? QString() : QStringLiteral("unexpected reports: ") + reports.join(u'\n');
    // Example: prefix "Net" with reports {"Net down"} passes and returns an empty string; two
    // reports fail whatever they say.
    if (reports.size() != 1)
        return QStringLiteral("expected one report starting with \"%1\", got: %2").arg(prefix, reports.join(u'\n'));
    if (!reports.first().startsWith(prefix))
        return QStringLiteral("expected a report starting with \"%1\", got: %2").arg(prefix, reports.first());
    return {};
}

QJsonObject jsonBody(const testservice::RecordedRequest &request)
{
    // A body that is not valid JSON, or not an object, gives an empty QJsonObject.
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace tsy::test
