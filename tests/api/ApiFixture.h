#pragma once

#include "TestService.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tsy::test
{

// The loopback service of this test process, started on first use, with
// TSY_SERVICE_URL and TSY_CA_FILE pointing the client at it.
testservice::TestService &service();

// Every Qt message written while alive (any thread), still passed on to the
// handler that was installed before.
class LogRecorder
{
  public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList messages(QtMsgType type) const;
    QStringList all() const;
    void clear();

  private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<std::pair<QtMsgType, QString>> m_lines;
};

// Stands in for the sync engine: records the tag of every requested
// synchronisation and completes it on the sync queue with `result`.
class SyncRecorder
{
  public:
    SyncRecorder();
    ~SyncRecorder();
    void setResult(quint16 packedResult);
    QStringList tags() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Waits until every job submitted to the analytics queue so far has run.
void drainAnalyticsQueue();

// The crash reporter's non-fatal reports so far: each description, followed
// by ", " and its context when it has one.
QStringList crashReports();
// Crash reports recorded after the first `skip` ones.
QStringList crashReportsSince(qsizetype skip);
// What is wrong with the crash reports a case left, "" when nothing is: none
// are expected for an empty `prefix`, else exactly one that starts with it.
QString reportsMismatch(const QStringList &reports, const QString &prefix);

// The JSON body of a recorded request as an object (empty when it is none).
QJsonObject jsonBody(const testservice::RecordedRequest &request);

// Runs `work` on the user-initiated pool, as the program runs its blocking
// services (they wait for the store, which the main thread never does), and
// returns what it returned; the main thread handles events meanwhile.
void runOffMainThread(const std::function<void()> &work);
template <class Work> std::invoke_result_t<Work> offMainThread(Work work)
{
    std::optional<std::invoke_result_t<Work>> result;
    runOffMainThread([&] { result.emplace(work()); });
    return std::move(*result);
}

} // namespace tsy::test
