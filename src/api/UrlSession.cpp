/*
 * Runs blocking HTTP exchanges over libcurl for three shared sessions that differ in their time
 * limits and in whether they wait for the network. send() registers each exchange as a Transfer,
 * so other threads can list its progress or cancel it. It then checks the URL and headers and
 * calls performOnce once per hop, following redirects only for GET and HEAD, only to https, and
 * with credentials dropped across origins. It sends again when the connection failed because the
 * network was down. Bodies go to a Sink in memory or in a temporary file, chosen by the
 * synchronous*Task methods, which also log the exchange. closeAllSessions cancels every running
 * transfer and makes every later send fail as cancelled.
 */
#include "UrlSession.h"

#include "CurlShared.h"
#include "NetworkLogger.h"
#include "Reachability.h"
#include "platform/Log.h"

#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace tsy
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace
{

// Shared by all sessions, so task ids are unique across the process; the pre-increment in send
// makes the first id 1.
std::atomic<qint64> lastTaskId{0};

// How often a session waiting for connectivity asks the probe again.
constexpr milliseconds connectivityPoll{250};

// Lets the thread_local unique_ptr free the thread's easy handle when the thread ends.
struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};

// Each thread sends through one easy handle of its own, reset before every
// use. The handle keeps its pool of open connections across sends, so the
// blocking code of a queue reuses its connections; connections are not
// pooled across threads, because libcurl's shared connection cache is not
// safe for concurrent threads.
CURL *threadEasyHandle()
{
    thread_local std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    curl_easy_reset(handle.get());
    return handle.get();
}
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// Example: {"Accept", "application/json"} gives "Accept: application/json"; {"X-Empty", ""} gives
// "X-Empty;".
QByteArray headerLine(const HttpHeader &header)
{
    // "Name;" is curl's way to send a header with an empty value ("Name:"
    // would remove it).
    if (header.second.isEmpty())
        return header.first + ';';
    return header.first + ": " + header.second;
}

// A line break in a header would start a header (or a request) of its own;
// a NUL would cut the value short.
bool headersAreWellFormed(const UrlRequest &request)
{
    for (const auto &[name, value] : request.headers) {
        for (const QByteArray *part : {&name, &value}) {
            if (part->contains('\r') || part->contains('\n') || part->contains('\0'))
                return false;
        }
        // A colon in a name would move the point where the line splits into name and value.
        if (name.isEmpty() || name.contains(':'))
            return false;
    }
    return true;
}

bool hasHeader(const UrlRequest &request, const char *name)
{
    return request.header(QByteArray(name)).has_value();
}

// Cancellation, idle time-outs and refused writes are told apart in send before this mapping runs,
// so a callback abort never lands here; any code not listed becomes unknown.
UrlErrorCode urlErrorCode(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
        return UrlErrorCode::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UrlErrorCode::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return UrlErrorCode::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return UrlErrorCode::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlErrorCode::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return UrlErrorCode::networkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return UrlErrorCode::tooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
        return UrlErrorCode::badServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return UrlErrorCode::cannotDecodeContentData;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return UrlErrorCode::secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
        return UrlErrorCode::serverCertificateUntrusted;
    // onBody returning 0 gives this code, but send reports a refused write through the sink's
    // error first, which also carries the disk-full flag.
    case CURLE_WRITE_ERROR:
        return UrlErrorCode::cannotWriteToFile;
    default:
        break;
    }
    return UrlErrorCode::unknown;
}

// 300 and 304 are not listed, so send returns them as ordinary answers.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only a request without a body follows a redirect: anything else would send
// its body (an e-mail and password, a batch of notes) on to wherever the
// answer points.
bool mayFollowRedirects(const QByteArray &method)
{
    // Upper-cased so that "get" counts as well.
    const QByteArray upper = method.toUpper();
    return upper == "GET" || upper == "HEAD";
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

// The check in send is ++redirects > maxRedirects, so 16 hops are followed and the 17th redirect
// answer fails.
constexpr int maxRedirects = 16;

// Failures that happen before any byte reached the service.
bool failedBeforeConnecting(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
}

} // namespace

// Shared between the sending thread and threads that call runningTransfers or cancelTransfer,
// hence the atomics. Being held by shared_ptr, it outlives its removal from the registry while
// another thread still uses it.
struct UrlSession::Transfer {
    qint64 id = 0;
    TransferKind kind = TransferKind::data;
    QByteArray method;
    QUrl url;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> received{0};
    // -1 while the total size is unknown; onProgress stores -1 whenever libcurl reports no total.
    std::atomic<qint64> expected{-1};
    std::atomic<qint64> sent{0};
    // Wakes a transfer that waits for connectivity when it is cancelled.
    std::mutex mutex;
    std::condition_variable wake;
};

// This session's transfers by id; each entry is added and removed by send, and every access holds
// the mutex.
struct UrlSession::Registry {
    mutable std::mutex mutex;
    QHash<qint64, std::shared_ptr<Transfer>> running;
};

// Where the body goes: memory, or a file of the landing folder.
struct UrlSession::Sink {
    QByteArray bytes;
    std::unique_ptr<QTemporaryFile> file;
    bool diskFull = false; // a write to the file failed for lack of space

    // Called right after a failed write or flush, while errno still says why.
    bool failedWrite()
    {
        // Read straight after the failed call, before anything else can overwrite errno. It
        // returns false so that write() fails whether or not the disk was full.
        if (errno == ENOSPC || errno == EDQUOT)
            diskFull = true;
        return false;
    }
    NetError writeError() const
    {
        NetError error = NetError::url(UrlErrorCode::cannotWriteToFile);
        error.diskFull = diskFull;
        return error;
    }

    // Run before every hop, so a redirect's body or a partial body from an earlier attempt never
    // stays in front of the final one. It is false only when the file cannot be truncated and
    // rewound.
    bool reset()
    {
        bytes.clear();
        if (file)
            return file->resize(0) && file->seek(0);
        return true;
    }
    bool write(const char *data, qsizetype size)
    {
        // A short count or -1 from QIODevice::write counts as failed; onBody then returns 0 and
        // libcurl stops the transfer.
        if (file)
            return file->write(data, size) == size || failedWrite();
        bytes.append(data, size);
        return true;
    }
};

namespace
{

// State of one send, reached by the libcurl callbacks through the user pointer. The atomics point
// into the Transfer so that progress and cancellation cross threads; performOnce clears the
// per-hop fields before each call.
struct Exchange {
    UrlSession::Settings const *settings = nullptr;
    std::atomic<bool> *cancelled = nullptr;
    std::atomic<qint64> *received = nullptr;
    std::atomic<qint64> *expected = nullptr;
    std::atomic<qint64> *sent = nullptr;
    std::function<bool(const char *, qsizetype)> write;
    QList<HttpHeader> headers;
    milliseconds idleLimit{0};
    Clock::time_point lastProgress;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool idleTimedOut = false;
    bool writeFailed = false;
};

// Returning fewer bytes than were handed in makes libcurl abort with CURLE_WRITE_ERROR;
// writeFailed lets send blame the sink rather than the network.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const size_t total = size * count;
    if (!exchange->write(data, qsizetype(total))) {
        exchange->writeFailed = true;
        return 0;
    }
    return total;
}

// Keeps the headers of the last response only. A line with no colon, or one that starts with a
// colon, is skipped; "Content-Type: text/html\r\n" becomes {"Content-Type", "text/html"}.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *exchange = static_cast<Exchange *>(user);
    const size_t total = size * count;
    const QByteArray line = QByteArray(data, qsizetype(total)).trimmed();
    if (line.startsWith("HTTP/")) {
        exchange->headers.clear(); // a new response (after a redirect or "100 Continue")
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        exchange->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return total;
}

// Any nonzero return aborts the transfer. The idle limit counts only time in which no byte moved
// in either direction: with a 60 s limit, a download that stalls for 61 s after its last byte
// fails, while a slow but steady one runs on until the total time-out.
int onProgress(void *user, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t upNow)
{
    auto *exchange = static_cast<Exchange *>(user);
    if (exchange->cancelled->load())
        return 1;
    exchange->received->store(downNow);
    // libcurl reports 0 when the length is unknown; it is stored as -1 so that it matches the
    // Transfer's starting value.
    exchange->expected->store(downTotal > 0 ? downTotal : -1);
    exchange->sent->store(upNow);
    const auto now = Clock::now();
    if (downNow != exchange->lastDown || upNow != exchange->lastUp) {
        exchange->lastDown = downNow;
        exchange->lastUp = upNow;
        exchange->lastProgress = now;
    } else if (now - exchange->lastProgress > exchange->idleLimit) {
        exchange->idleTimedOut = true;
        return 1;
    }
    return 0;
}

// What one curl_easy_perform call produced; response is set only when a status line arrived.
struct Attempt {
    CURLcode code = CURLE_OK;
    bool idleTimedOut = false;
    bool writeFailed = false;
    std::optional<HttpResponse> response;
    QString errorText;
};

// totalLeft is whatever remains of send's deadline, so redirects and resends all share one time
// budget.
Attempt performOnce(const UrlRequest &request, const QByteArray *uploadBody, Exchange &exchange, milliseconds totalLeft)
{
    CURL *handle = threadEasyHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl::applyCommonOptions(handle);

    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);

    // An upload task's body takes precedence over any body in the request.
    const QByteArray *body = uploadBody ? uploadBody : (request.body ? &*request.body : nullptr);
    const QByteArray method = request.method.toUpper();
    static const QByteArray emptyBody;
    // POST, PUT and PATCH without a body go out with an empty body of length 0. For a method other
    // than POST, CUSTOMREQUEST replaces the verb but keeps the body, so a DELETE with a body sends
    // it.
    if (body || method == "POST" || method == "PUT" || method == "PATCH") {
        const QByteArray *payload = body ? body : &emptyBody;
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(payload->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload->constData());
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method == "HEAD") {
        // Tells libcurl not to wait for a body that a HEAD answer never carries.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    curl_slist *list = nullptr;
    for (const auto &header : request.headers)
        list = curl_slist_append(list, headerLine(header).constData());
    // Only the caller's headers describe the body: no form type of curl's own,
    // and no "Expect: 100-continue" round trip.
    if (!hasHeader(request, "Content-Type"))
        list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    // Frees the list when the function returns; libcurl only reads it while curl_easy_perform
    // runs.
    std::unique_ptr<curl_slist, ListDeleter> headerList(list);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);

    // The smaller of the two limits serves as both the idle limit and the connect time-out: a 30 s
    // request on a 60 s session gives 30 s.
    exchange.idleLimit = std::min(request.timeout, exchange.settings->requestTimeout);
    exchange.lastProgress = Clock::now();
    exchange.lastDown = exchange.lastUp = 0;
    exchange.idleTimedOut = exchange.writeFailed = false;
    exchange.headers.clear();
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(exchange.idleLimit.count()));
    // At least 1 ms, because 0 would tell libcurl to apply no time-out at all once the deadline
    // has passed.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, totalLeft.count())));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    // Without this, libcurl never calls the progress function, and neither cancellation nor the
    // idle limit would take effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);

    Attempt attempt;
    attempt.code = curl_easy_perform(handle);
    attempt.idleTimedOut = exchange.idleTimedOut;
    attempt.writeFailed = exchange.writeFailed;
    attempt.errorText = QString::fromUtf8(errorBuffer);
    long status = 0;
    // The status stays 0 when no response arrived; the attempt then has no HttpResponse.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) {
        HttpResponse response;
        char *effective = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
        response.url = effective ? QUrl::fromEncoded(effective) : request.url;
        response.statusCode = int(status);
        response.headers = exchange.headers;
        attempt.response = std::move(response);
    }
    // The cookie-file list would outlive the reset unreleased; the shared
    // cookies themselves stay. The reset drops the pointers into this call's
    // stack; open connections stay.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, static_cast<char *>(nullptr));
    curl_easy_reset(handle);
    return attempt;
}

} // namespace

// Every session constructs this before its first send, so libcurl is set up before any handle is
// used.
UrlSession::UrlSession(Settings settings) : m_settings(std::move(settings)), m_registry(std::make_unique<Registry>())
{
    curl::shareHandle(); // initialises libcurl before the first transfer
}

UrlSession::~UrlSession() = default;

namespace
{
// Set once the application is quitting: every send still to come fails at
// once as cancelled.
std::atomic<bool> sessionsClosed{false};
} // namespace

// The flag is set before the loop, so a send that registers during the loop already starts
// cancelled. Calling this also constructs any of the three sessions that did not exist yet.
void closeAllSessions()
{
    sessionsClosed = true;
    for (UrlSession *session : {&sessionWaitingForConnectivity(), &sessionLongTimeout(), &sessionDefault()}) {
        for (const TransferInfo &transfer : session->runningTransfers())
            session->cancelTransfer(transfer.taskId);
    }
}

// Returns only after the exchange has ended. The Unregister guard removes the transfer on every
// return path, and started runs after registration, so the caller can cancel the id at once.
DataOutcome UrlSession::send(const UrlRequest &request, const QByteArray *uploadBody, TransferKind kind,
                             const TaskStarted &started, Sink &sink)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->id = ++lastTaskId;
    transfer->kind = kind;
    transfer->method = request.method;
    transfer->url = request.url;
    // After closeAllSessions a send still registers, then leaves at the first check of the flag.
    transfer->cancelled = sessionsClosed.load();
    {
        std::lock_guard lock(m_registry->mutex);
        m_registry->running.insert(transfer->id, transfer);
    }
    struct Unregister {
        Registry *registry;
        qint64 id;
        ~Unregister()
        {
            std::lock_guard lock(registry->mutex);
            registry->running.remove(id);
        }
    } unregister{m_registry.get(), transfer->id};
    if (started)
        started(transfer->id);

    Exchange exchange;
    exchange.settings = &m_settings;
    exchange.cancelled = &transfer->cancelled;
    exchange.received = &transfer->received;
    exchange.expected = &transfer->expected;
    exchange.sent = &transfer->sent;
    exchange.write = [&sink](const char *data, qsizetype size) { return sink.write(data, size); };

    // resourceTimeout limits the whole send: the wait for the network, every redirect hop and
    // every resend.
    const auto deadline = Clock::now() + m_settings.resourceTimeout;
    const QString host = request.url.host();
    auto timeLeft = [&] { return std::chrono::duration_cast<milliseconds>(deadline - Clock::now()); };
    // Blocks while the network is unreachable; false when the wait ran out or was cancelled.
    auto waitForConnectivity = [&] {
        std::unique_lock lock(transfer->mutex);
        while (!isNetworkReachable(host)) {
            if (transfer->cancelled || timeLeft() <= milliseconds(0))
                return false;
            transfer->wake.wait_for(lock, std::min(connectivityPoll, timeLeft()));
        }
        return true;
    };
    auto fail = [&](NetError error, std::optional<HttpResponse> response = {}) {
        return DataOutcome{std::nullopt, std::move(response), std::move(error)};
    };
    auto cancelledOrWaitedOut = [&] {
        if (transfer->cancelled)
            return fail(NetError::url(UrlErrorCode::cancelled));
        return fail(NetError::url(UrlErrorCode::notConnectedToInternet,
                                  QStringLiteral("no network connection came up in time")));
    };

    if (!request.url.isValid() || request.url.host().isEmpty())
        return fail(NetError::url(UrlErrorCode::badURL));
    if (!headersAreWellFormed(request))
        return fail(NetError::url(UrlErrorCode::unknown,
                                  QStringLiteral("a header holds a line break or a NUL byte; nothing was sent")));
    if (m_settings.waitsForConnectivity && !waitForConnectivity())
        return cancelledOrWaitedOut();

    UrlRequest current = request; // the URL and headers of the latest hop
    int redirects = 0;
    for (;;) {
        if (transfer->cancelled)
            return fail(NetError::url(UrlErrorCode::cancelled));
        if (!sink.reset())
            return fail(sink.writeError());
        Attempt attempt = performOnce(current, uploadBody, exchange, timeLeft());
        if (attempt.code == CURLE_OK && attempt.response && isRedirectStatus(attempt.response->statusCode)) {
            const int status = attempt.response->statusCode;
            // An upload task never follows a redirect, not even for GET.
            if (!mayFollowRedirects(current.method) || uploadBody) {
                return fail(NetError::url(UrlErrorCode::redirectRefused,
                                          QStringLiteral("a %1 answer to a %2 request; its body went nowhere else")
                                              .arg(status)
                                              .arg(QString::fromLatin1(current.method.toUpper()))),
                            std::move(attempt.response));
            }
            const auto location = attempt.response->header("Location");
            // A redirect status without a Location header falls through and is returned as an
            // ordinary answer.
            if (location && !location->isEmpty()) {
                // A relative Location is resolved against the current hop's URL before the https
                // check.
                const QUrl next = current.url.resolved(QUrl::fromEncoded(*location));
                if (next.scheme() != QLatin1String("https") || next.host().isEmpty()) {
                    return fail(NetError::url(UrlErrorCode::redirectRefused,
                                              QStringLiteral("a %1 answer pointing away from https").arg(status)),
                                std::move(attempt.response));
                }
                if (++redirects > maxRedirects)
                    return fail(NetError::url(UrlErrorCode::tooManyRedirects), std::move(attempt.response));
                // The bearer and any cookie header stay with the origin they were meant for.
                if (!sameOrigin(current.url, next)) {
                    current.headers.removeIf([](const HttpHeader &h) {
                        return h.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                               h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
                    });
                }
                current.url = next;
                continue;
            }
        }
        // Any HTTP status that ends the loop counts as an answer here, 4xx and 5xx included; with
        // a file sink, bytes is empty.
        if (attempt.code == CURLE_OK)
            return DataOutcome{std::move(sink.bytes), std::move(attempt.response), std::nullopt};

        // Checked before the codes, because a cancel aborts through the progress callback and
        // would otherwise map to unknown.
        if (transfer->cancelled)
            return fail(NetError::url(UrlErrorCode::cancelled), std::move(attempt.response));
        if (attempt.idleTimedOut || attempt.code == CURLE_OPERATION_TIMEDOUT)
            return fail(NetError::url(UrlErrorCode::timedOut, attempt.errorText), std::move(attempt.response));
        if (attempt.writeFailed)
            return fail(sink.writeError(), std::move(attempt.response));
        // A host that is reachable but refuses the connection is not sent again; it fails as
        // cannotConnectToHost.
        if (failedBeforeConnecting(attempt.code) && !isNetworkReachable(host)) {
            if (!m_settings.waitsForConnectivity)
                return fail(NetError::url(UrlErrorCode::notConnectedToInternet, attempt.errorText));
            if (!waitForConnectivity())
                return cancelledOrWaitedOut();
            // The next pass resets the sink and uses only the time left before the deadline.
            continue; // nothing reached the service: send again now that the network is back
        }
        return fail(NetError::url(urlErrorCode(attempt.code), attempt.errorText), std::move(attempt.response));
    }
}

DataOutcome UrlSession::synchronousDataTask(const UrlRequest &request, const TaskStarted &started)
{
    Sink sink;
    DataOutcome outcome = send(request, nullptr, TransferKind::data, started, sink);
    NetworkLogger::logRequest(request);
    NetworkLogger::logResponse(outcome.response, outcome.payload, outcome.error);
    return outcome;
}

DataOutcome UrlSession::synchronousUploadTask(const UrlRequest &request, const QByteArray &body,
                                              const TaskStarted &started)
{
    Sink sink;
    // The body goes to send as uploadBody, so the logged request does not show it.
    UrlRequest withoutBody = request;
    withoutBody.body.reset();
    DataOutcome outcome = send(withoutBody, &body, TransferKind::upload, started, sink);
    NetworkLogger::logRequest(withoutBody);
    NetworkLogger::logResponse(outcome.response, outcome.payload, outcome.error);
    return outcome;
}

// The body is written to a temporary file in the landing folder. On any failure the file is
// deleted when the QTemporaryFile goes out of scope, and no payload is returned.
DownloadOutcome UrlSession::synchronousDownloadTask(const UrlRequest &request, const TaskStarted &started)
{
    Sink sink;
    sink.file = std::make_unique<QTemporaryFile>(DownloadedFile::landingFolder() + QStringLiteral("/download-XXXXXX"));
    if (!sink.file->open()) {
        qCWarning(lcMain, "no file for a download: %s", qUtf8Printable(sink.file->errorString()));
        return {std::nullopt, std::nullopt, NetError::url(UrlErrorCode::cannotCreateFile)};
    }
    DataOutcome outcome = send(request, nullptr, TransferKind::download, started, sink);
    DownloadOutcome result{std::nullopt, std::move(outcome.response), std::move(outcome.error)};
    // The last buffered bytes reach the disk here: a failure is the
    // download's, never an answer without a body.
    if (!result.error && !sink.file->flush()) {
        sink.failedWrite();
        result.error = sink.writeError();
    }
    if (!result.error) {
        // The handle owns the file from here on; the temporary file object lets go of it.
        sink.file->setAutoRemove(false);
        result.payload = DownloadedFile(sink.file->fileName());
    }
    return result;
}

// Takes a snapshot under the lock and sorts it by id, which is start order, because QHash
// iteration order is arbitrary.
QList<TransferInfo> UrlSession::runningTransfers() const
{
    QList<TransferInfo> list;
    std::lock_guard lock(m_registry->mutex);
    for (const auto &transfer : std::as_const(m_registry->running)) {
        list.append({transfer->id, transfer->kind, transfer->method, transfer->url, transfer->received.load(),
                     transfer->expected.load(), transfer->sent.load()});
    }
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.taskId < b.taskId; });
    return list;
}

// False when the id is not running, either because it finished or because it was never issued. A
// wait for the network wakes at once; a libcurl transfer stops at its next progress call.
bool UrlSession::cancelTransfer(qint64 taskId)
{
    std::shared_ptr<Transfer> transfer;
    {
        std::lock_guard lock(m_registry->mutex);
        transfer = m_registry->running.value(taskId);
    }
    if (!transfer)
        return false;
    {
        std::lock_guard lock(transfer->mutex);
        transfer->cancelled = true;
    }
    transfer->wake.notify_all();
    return true;
}

// This is the only session whose sends wait for the network to come back; it is built on first
// use.
UrlSession &sessionWaitingForConnectivity()
{
    static UrlSession session(
        {QStringLiteral("waitingForConnectivity"), milliseconds(60000), std::chrono::hours(1), true});
    return session;
}

UrlSession &sessionLongTimeout()
{
    // Both time limits are ten minutes, which leaves room for large uploads and for downloads such
    // as the sync answer.
    static UrlSession session(
        {QStringLiteral("longTimeout"), std::chrono::seconds(600), std::chrono::seconds(600), false});
    return session;
}

UrlSession &sessionDefault()
{
    static UrlSession session({QStringLiteral("default"), milliseconds(60000), std::chrono::hours(24 * 7), false});
    return session;
}

} // namespace tsy
