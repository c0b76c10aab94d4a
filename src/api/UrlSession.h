#pragma once

#include "ApiOutcome.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace tsy
{

enum class TransferKind { data, upload, download };

// A transfer that is running right now, as another thread sees it.
struct TransferInfo {
    qint64 taskId = 0;
    TransferKind kind = TransferKind::data;
    QByteArray method;
    QUrl url;
    qint64 bytesReceived = 0;
    qint64 bytesExpected = -1; // -1 while unknown
    qint64 bytesSent = 0;
};

// One set of transfer settings over the process-wide curl state (cookies,
// DNS cache and TLS sessions are shared by every session; each sending
// thread keeps its own pool of open connections).
// Every send blocks the calling thread until the exchange has ended and
// returns the triple (payload, response, error); nothing is ever thrown.
class UrlSession
{
  public:
    struct Settings {
        QString name;
        // Longest time without progress; the request's own time-out applies
        // when it is shorter.
        std::chrono::milliseconds requestTimeout{60000};
        // Longest time for the whole transfer, waiting for a connection included.
        std::chrono::milliseconds resourceTimeout{std::chrono::hours(24 * 7)};
        // While the network is unreachable, wait (up to resourceTimeout) for
        // it to come back instead of failing with notConnectedToInternet.
        bool waitsForConnectivity = false;
    };

    // Called on the sending thread once the transfer is registered and
    // before it starts, with its id (always > 0).
    using TaskStarted = std::function<void(qint64 taskId)>;

    explicit UrlSession(Settings settings);
    ~UrlSession();
    UrlSession(const UrlSession &) = delete;
    UrlSession &operator=(const UrlSession &) = delete;

    const Settings &settings() const { return m_settings; }

    // Sends the request with its own body; dumps the exchange to the log
    // (request, then response) once it has ended.
    DataOutcome synchronousDataTask(const UrlRequest &request, const TaskStarted &started = {});
    // Sends `body` in place of the request's body; logged like a data task,
    // the request dump showing no body.
    DataOutcome synchronousUploadTask(const UrlRequest &request, const QByteArray &body,
                                      const TaskStarted &started = {});
    // Writes the answer's body, whatever the status, to a file of
    // DownloadedFile::landingFolder(); not logged. The payload is absent
    // when the transfer failed.
    DownloadOutcome synchronousDownloadTask(const UrlRequest &request, const TaskStarted &started = {});

    // The transfers of this session that are running now, from any thread.
    QList<TransferInfo> runningTransfers() const;
    // Cancels a running transfer of this session; its send returns the URL
    // error `cancelled` (-999). False when no such transfer runs.
    bool cancelTransfer(qint64 taskId);

  private:
    struct Transfer;
    struct Sink;
    DataOutcome send(const UrlRequest &request, const QByteArray *uploadBody, TransferKind kind,
                     const TaskStarted &started, Sink &sink);

    Settings m_settings;
    struct Registry;
    std::unique_ptr<Registry> m_registry;
};

// The three sessions of the application, created on first use.
// Install, rating and other background notifications, background downloads:
// waits for connectivity, bounded to one hour in all.
UrlSession &sessionWaitingForConnectivity();
// Account, profile, sync and upload calls: 600 s per request and in all.
UrlSession &sessionLongTimeout();
// A download the user asked for: 60 s without progress, no practical total limit.
UrlSession &sessionDefault();

// For the end of the process: cancels every running transfer of the three
// sessions and makes every later send fail at once as cancelled, so that no
// background job stays blocked on the network.
void closeAllSessions();

} // namespace tsy
