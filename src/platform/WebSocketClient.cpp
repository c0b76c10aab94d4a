/*
 * Runs TLS WebSocket connections for Qt objects on one shared Boost.Asio thread. WebSocketClient
 * is the Qt-side handle, and each open() makes a Session that lives on the network thread. A
 * Session moves through idle, opening (resolve, TCP connect, TLS handshake and HTTP upgrade, all
 * under one deadline), open, closing and finished. Requests from the owner are posted to the
 * network thread. Events travel back as queued calls that emit connected(), textReceived(),
 * binaryReceived() and, at most once, disconnected() with an error, or with none for a clean end.
 */
#include "WebSocketClient.h"

#include "Log.h"

#include <QMetaObject>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tsy
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace
{

// One thread runs the network work of every WebSocket connection; it lives
// from first use to the end of the process.
class AsioRuntime
{
  public:
    // The first call starts the thread; C++ makes that static initialisation thread-safe.
    static asio::io_context &context()
    {
        static AsioRuntime runtime;
        return runtime.m_io;
    }

  private:
    // OpenSSL is set up before this object exists, so that its own clean-up
    // at exit runs after this destructor has released every connection.
    AsioRuntime()
        : m_openssl(OPENSSL_init_ssl(0, nullptr)), m_guard(asio::make_work_guard(m_io)), m_thread([this] { run(); })
    {
    }
    ~AsioRuntime()
    {
        // Dropping the guard alone would let run() return only once idle; stop() ends it even with
        // connections pending, and then the thread is joined.
        m_guard.reset();
        m_io.stop();
        m_thread.join();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "tsy-websocket");
        // A handler that throws ends run() with the exception. The loop logs it and runs the
        // context again, so only stop() makes run() return normally.
        for (;;) {
            try {
                m_io.run();
                return;
            } catch (const std::exception &e) {
                qCCritical(lcMain) << "WebSocket thread: unexpected exception:" << e.what();
            }
        }
    }

    // Declared first, so OPENSSL_init_ssl() runs before m_io and the thread are constructed; its
    // value is not used.
    int m_openssl;
    // The concurrency hint 1 tells Asio that only one thread runs this context.
    asio::io_context m_io{1};
    // Keeps run() from returning while no connection has work queued.
    asio::executor_work_guard<asio::io_context::executor_type> m_guard;
    // Declared last, so the thread starts only after the context and the guard exist.
    std::thread m_thread;
};

// True for literal IPv4 or IPv6 addresses, which get no SNI name.
bool isIpAddress(const std::string &host)
{
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

QString WebSocketError::description() const
{
    switch (kind) {
    case Kind::upgradeRefused:
        // For example, code 403 with message "Forbidden" gives "WebSocket upgrade refused with
        // HTTP 403: Forbidden".
        return QStringLiteral("WebSocket upgrade refused with HTTP %1: %2").arg(code).arg(message);
    case Kind::closedByPeer:
        // Code 1000 with no reason gives "closed by the server with code 1000", with no trailing
        // colon.
        return QStringLiteral("closed by the server with code %1%2")
            .arg(code)
            .arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    case Kind::badUrl:
        return QStringLiteral("bad WebSocket URL: ") + message;
    case Kind::transport:
        return QStringLiteral("connection failed: ") + message;
    case Kind::tls:
        return QStringLiteral("TLS failed: ") + message;
    case Kind::timeout:
        return QStringLiteral("timed out: ") + message;
    case Kind::protocol:
        return QStringLiteral("WebSocket protocol error: ") + message;
    }
    // Reached only for a kind value outside the enumerators.
    return message;
}

// The connection itself. It lives on the network thread (every member is
// touched only there, except m_receiver, which the owner clears under the
// mutex) and is kept alive by the handlers of its pending operations.
class WebSocketClient::Session : public std::enable_shared_from_this<Session>
{
  public:
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // The timers and the resolver bind to the shared context. m_receiver is read or cleared only
    // with m_receiverMutex held.
    Session(WebSocketRequest request, WebSocketClient *receiver)
        : m_request(std::move(request)), m_io(AsioRuntime::context()), m_resolver(m_io), m_deadline(m_io), m_idle(m_io),
          m_receiver(receiver)
    {
    }

    void start()
    {
        // shared_from_this() requires the Session to be owned by a shared_ptr already, which
        // open() arranges. Each posted job holds a reference until it runs.
        asio::post(m_io, [self = shared_from_this()] { self->begin(); });
    }

    void requestClose(quint16 code)
    {
        asio::post(m_io, [self = shared_from_this(), code] { self->beginClose(code); });
    }

    void requestPing(QByteArray payload)
    {
        asio::post(m_io, [self = shared_from_this(), payload = std::move(payload)] { self->sendPing(payload); });
    }

    // Called by the owner on its own thread: from here on no event reaches
    // it, and the connection is dropped without a close frame.
    void release()
    {
        {
            std::lock_guard lock(m_receiverMutex);
            // From here on, deliver() drops every event, including one about to be posted.
            m_receiver = nullptr;
        }
        asio::post(m_io, [self = shared_from_this()] {
            // Setting finished here, rather than calling finish(), sends no disconnected() to an
            // owner that has let go.
            if (self->m_state == State::finished)
                return;
            self->m_state = State::finished;
            self->abort();
        });
    }

  private:
    // Moves only forward. Handlers compare against it so that late completions are ignored.
    enum class State { idle, opening, open, closing, finished };

    void begin()
    {
        // A second start() does nothing.
        if (m_state != State::idle)
            return;
        m_state = State::opening;

        const QUrl &url = m_request.url;
        // Only wss with a host is accepted. The error text leaves out user info and the query.
        if (!url.isValid() || url.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) != 0 ||
            url.host().isEmpty()) {
            finish(WebSocketError{WebSocketError::Kind::badUrl,
                                  url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), 0});
            return;
        }
        m_host = url.host(QUrl::FullyEncoded).toStdString();
        const int port = url.port(443);
        m_port = std::to_string(port);
        // Only an IPv6 literal has a colon in its host, and it needs brackets in the authority.
        const bool ipv6 = m_host.find(':') != std::string::npos;
        const QString hostPart = ipv6 ? QStringLiteral("[%1]").arg(fromStd(m_host)) : fromStd(m_host);
        m_authority = (port == 443 ? hostPart : hostPart + QLatin1Char(':') + QString::number(port)).toStdString();
        QString target = url.path(QUrl::FullyEncoded);
        if (target.isEmpty())
            target = QStringLiteral("/");
        if (url.hasQuery())
            target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        m_target = target.toStdString();

        if (!configureTls())
            return;
        // Made only now because the stream takes the configured TLS context.
        m_stream = std::make_unique<Stream>(m_io, m_tls);

        // One deadline covers resolving, connecting, the TLS handshake and the upgrade. On expiry
        // it only sets the timeout flag and aborts; the failing handler of the step in progress
        // then reports the timeout through fail().
        m_deadline.expires_after(m_request.timeout);
        m_deadline.async_wait([self = shared_from_this()](error_code ec) {
            // A cancelled wait (ec set), or a connection already past opening, ignores the
            // deadline.
            if (ec || self->m_state != State::opening)
                return;
            self->m_timedOut = true;
            self->abort();
        });

        m_resolver.async_resolve(m_host, m_port,
                                 [self = shared_from_this()](error_code ec, tcp::resolver::results_type results) {
                                     self->onResolved(ec, std::move(results));
                                 });
    }

    // Verification is never switched off: the system's CAs, plus the file
    // named by TSY_CA_FILE, must vouch for a certificate issued to the host.
    bool configureTls()
    {
        error_code ec;
        // Only TLS 1.2 and later remain enabled. An error from any step skips the steps that
        // follow it.
        m_tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                              ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                          ec);
        if (!ec)
            m_tls.set_default_verify_paths(ec);
        const QByteArray caFile = qgetenv("TSY_CA_FILE");
        if (!ec && !caFile.isEmpty()) {
            m_tls.load_verify_file(caFile.toStdString(), ec);
            if (ec)
                qCWarning(lcMain) << "WS: cannot load TSY_CA_FILE" << caFile << fromStd(ec.message());
            ec = {}; // the system's CAs still apply
        }
        if (!ec)
            m_tls.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, ec);
        if (ec) {
            finish(WebSocketError{WebSocketError::Kind::tls, fromStd(ec.message()), 0});
            return false;
        }
        return true;
    }

    void onResolved(error_code ec, tcp::resolver::results_type results)
    {
        if (ec)
            return fail(ec);
        // Tries each resolved endpoint in turn until one connects.
        beast::get_lowest_layer(*m_stream).async_connect(
            results, [self = shared_from_this()](error_code ec, const tcp::endpoint &) { self->onConnected(ec); });
    }

    void onConnected(error_code ec)
    {
        if (ec)
            return fail(ec);
        auto &tlsStream = m_stream->next_layer();
        // SNI carries names only, never addresses (RFC 6066).
        if (!isIpAddress(m_host) && !SSL_set_tlsext_host_name(tlsStream.native_handle(), m_host.c_str()))
            return fail(error_code(int(::ERR_get_error()), asio::error::get_ssl_category()));
        // Set on the stream itself as well. host_name_verification then also requires the
        // certificate to name m_host.
        tlsStream.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
        tlsStream.set_verify_callback(ssl::host_name_verification(m_host));
        tlsStream.async_handshake(ssl::stream_base::client,
                                  [self = shared_from_this()](error_code ec) { self->onTlsReady(ec); });
    }

    void onTlsReady(error_code ec)
    {
        if (ec)
            return fail(ec, WebSocketError::Kind::tls);

        // Offers permessage-deflate with full 15-bit windows in both directions.
        websocket::permessage_deflate deflate;
        deflate.client_enable = true;
        deflate.client_max_window_bits = 15;
        deflate.server_max_window_bits = 15;
        m_stream->set_option(deflate);

        std::vector<std::pair<std::string, std::string>> fields;
        bool hasOrigin = false;
        for (const auto &[name, value] : m_request.headers) {
            fields.emplace_back(name.toStdString(), value.toStdString());
            // Header names compare case-insensitively, so a caller's "origin" also counts.
            hasOrigin = hasOrigin || name.compare("Origin", Qt::CaseInsensitive) == 0;
        }
        if (!hasOrigin)
            fields.emplace_back("Origin", "wss://" + m_authority);
        fields.emplace_back("Sec-WebSocket-Extensions", deflateOffer.toStdString());
        // The decorator uses set(), so a later pair replaces an earlier one of the same name; the
        // extension offer, added last, wins over a caller's header.
        m_stream->set_option(websocket::stream_base::decorator([fields](websocket::request_type &req) {
            for (const auto &[name, value] : fields)
                req.set(name, value);
        }));

        // Each ping, pong or close frame from the peer restarts the idle timer. Capturing this
        // needs no reference, since the stream is a member of the Session.
        m_stream->control_callback([this](websocket::frame_type, beast::string_view) { armIdleTimer(); });

        m_stream->async_handshake(m_response, m_authority, m_target,
                                  [self = shared_from_this()](error_code ec) { self->onUpgraded(ec); });
    }

    void onUpgraded(error_code ec)
    {
        // A refused upgrade carries the server's status and reason from m_response. It is checked
        // before the generic error path, so it is not reported as a transport error.
        if (ec == websocket::error::upgrade_declined && m_state == State::opening) {
            m_deadline.cancel();
            return finish(WebSocketError{WebSocketError::Kind::upgradeRefused,
                                         fromStd(std::string(m_response.reason())), int(m_response.result_int())});
        }
        if (ec)
            return fail(ec);
        // A close or release during the handshake has moved the state on, so nothing more is done.
        if (m_state != State::opening)
            return;
        m_deadline.cancel();
        m_state = State::open;

        // The close handshake gets the same bound as the opening.
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = m_request.timeout;
        // Beast's own idle handling is off; armIdleTimer() enforces idleTimeout instead.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        m_stream->set_option(timeouts);

        deliver([](WebSocketClient *client) { Q_EMIT client->connected(); });
        armIdleTimer();
        // Reading starts after connected() is queued, so that event reaches the owner before any
        // message.
        read();
    }

    void read()
    {
        // Only one read is outstanding at a time; onRead() issues the next one.
        m_stream->async_read(m_buffer, [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec)
    {
        // While this side closes, the close operation reports the end.
        if (m_state == State::finished || (ec && m_state == State::closing))
            return;
        // The peer's close frame: its code and reason go to the owner as closedByPeer.
        if (ec == websocket::error::closed) {
            const auto &reason = m_stream->reason();
            return finish(WebSocketError{WebSocketError::Kind::closedByPeer,
                                         QString::fromUtf8(reason.reason.data(), qsizetype(reason.reason.size())),
                                         int(reason.code)});
        }
        if (ec)
            return fail(ec);

        armIdleTimer();
        const auto data = m_buffer.cdata();
        QByteArray bytes(static_cast<const char *>(data.data()), qsizetype(data.size()));
        // The whole buffer is consumed so the next message starts in an empty buffer.
        m_buffer.consume(m_buffer.size());
        // Text frames are decoded as UTF-8; binary frames are passed on as bytes.
        if (m_stream->got_text()) {
            deliver([text = QString::fromUtf8(bytes)](WebSocketClient *client) { Q_EMIT client->textReceived(text); });
        } else {
            deliver([bytes](WebSocketClient *client) { Q_EMIT client->binaryReceived(bytes); });
        }
        read();
    }

    void armIdleTimer()
    {
        // A zero or negative idleTimeout disables the check. The check applies only to an open or
        // closing connection.
        if (m_request.idleTimeout.count() <= 0 || (m_state != State::open && m_state != State::closing))
            return;
        // A new expiry cancels the pending wait, whose handler sees an error and returns, so only
        // the latest wait can fire.
        m_idle.expires_after(m_request.idleTimeout);
        // A weak pointer, so a pending idle wait alone does not keep the session alive.
        m_idle.async_wait([weak = weak_from_this()](error_code ec) {
            auto self = weak.lock();
            if (ec || !self || (self->m_state != State::open && self->m_state != State::closing))
                return;
            self->finish(
                WebSocketError{WebSocketError::Kind::timeout, QStringLiteral("nothing received from the server"), 0});
        });
    }

    void beginClose(quint16 code)
    {
        // Closing while still opening just aborts; fail() then sees m_closeRequested and reports a
        // clean end.
        if (m_state == State::opening) {
            m_closeRequested = true;
            abort();
            return;
        }
        // Idle, closing and finished connections ignore the request.
        if (m_state != State::open)
            return;
        m_closeRequested = true;
        m_state = State::closing;
        m_stream->async_close(websocket::close_reason(code), [self = shared_from_this()](error_code ec) {
            // The server may have sent its own close frame meanwhile: still a clean end.
            if (!ec || ec == websocket::error::closed || ec == asio::error::operation_aborted)
                self->finish(std::nullopt);
            else
                self->fail(ec);
        });
    }

    void sendPing(const QByteArray &payload)
    {
        // A second ping while one is being written is dropped, not queued.
        if (m_state != State::open || m_pingInFlight)
            return;
        m_pingInFlight = true;
        // WebSocket control frames carry at most 125 bytes of payload, so a longer payload is cut.
        const QByteArray cut = payload.left(125);
        m_stream->async_ping(websocket::ping_data(cut.constData(), std::size_t(cut.size())),
                             [self = shared_from_this()](error_code) {
                                 // A failed write also ends the pending read, which reports it.
                                 self->m_pingInFlight = false;
                             });
    }

    void fail(error_code ec, std::optional<WebSocketError::Kind> kind = std::nullopt)
    {
        // Precedence: a finished session ignores the error, then a deadline expiry decides, then a
        // close asked for during opening, then the error's own category.
        if (m_state == State::finished)
            return;
        // With a timeout of 5000, for example, the message reads "no connection within 5000 ms".
        if (m_timedOut)
            return finish(WebSocketError{WebSocketError::Kind::timeout,
                                         QStringLiteral("no connection within %1 ms").arg(m_request.timeout.count()),
                                         0});
        if (m_closeRequested && m_state == State::opening)
            return finish(std::nullopt);
        WebSocketError error{WebSocketError::Kind::transport, fromStd(ec.message()), 0};
        // An explicit kind wins. Otherwise SSL categories mean tls, Beast's timeout means timeout,
        // WebSocket or HTTP errors mean protocol, and anything else stays transport.
        if (kind)
            error.kind = *kind;
        else if (ec.category() == asio::error::get_ssl_category() || ec.category() == ssl::error::get_stream_category())
            error.kind = WebSocketError::Kind::tls;
        else if (ec == beast::error::timeout)
            error.kind = WebSocketError::Kind::timeout;
        else if (ec.category() == websocket::make_error_code(websocket::error::closed).category() ||
                 ec.category() == http::make_error_code(http::error::end_of_stream).category())
            error.kind = WebSocketError::Kind::protocol;
        finish(error);
    }

    void finish(std::optional<WebSocketError> error)
    {
        // Only the first outcome is reported; a nullopt error means a clean end.
        if (m_state == State::finished)
            return;
        m_state = State::finished;
        abort();
        deliver([error = std::move(error)](WebSocketClient *client) { Q_EMIT client->disconnected(error); });
    }

    // Stops every pending operation; their handlers see the state and return.
    void abort()
    {
        m_deadline.cancel();
        m_idle.cancel();
        m_resolver.cancel();
        if (m_stream) {
            error_code ignored;
            // Closing the socket makes every pending read, write or handshake complete with an
            // error. Errors from the close itself are ignored.
            beast::get_lowest_layer(*m_stream).socket().close(ignored);
        }
    }

    // Runs f on the owner's thread, unless the owner has let go meanwhile (a
    // posted call dies with its target object).
    template <class F> void deliver(F f)
    {
        // Holding the mutex across the post means release() cannot clear the receiver between the
        // check and the call.
        std::lock_guard lock(m_receiverMutex);
        if (!m_receiver)
            return;
        QMetaObject::invokeMethod(
            m_receiver, [client = m_receiver, f = std::move(f)] { f(client); }, Qt::QueuedConnection);
    }

    WebSocketRequest m_request;
    asio::io_context &m_io;
    ssl::context m_tls{ssl::context::tls_client};
    tcp::resolver m_resolver;
    asio::steady_timer m_deadline;
    asio::steady_timer m_idle;
    std::unique_ptr<Stream> m_stream;
    beast::flat_buffer m_buffer;
    websocket::response_type m_response;
    std::string m_host, m_port, m_authority, m_target;
    State m_state = State::idle;
    bool m_timedOut = false;
    bool m_closeRequested = false;
    bool m_pingInFlight = false;

    std::mutex m_receiverMutex;
    // The owner, not owned here; release() sets it to null before the owner goes away.
    WebSocketClient *m_receiver;
};

WebSocketClient::WebSocketClient(WebSocketRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
}

WebSocketClient::~WebSocketClient()
{
    // Pending handlers may keep the session alive after this object is gone; release() stops it
    // from reaching the deleted client.
    if (m_session)
        m_session->release();
}

void WebSocketClient::open()
{
    // While a session exists, further open() calls do nothing.
    if (m_session)
        return;
    m_session = std::make_shared<Session>(m_request, this);
    // start() is called only after the shared_ptr owns the session, as shared_from_this()
    // requires.
    m_session->start();
}

void WebSocketClient::close(quint16 code)
{
    // Before open() there is no session, so close() and ping() do nothing.
    if (m_session)
        m_session->requestClose(code);
}

void WebSocketClient::ping(const QByteArray &payload)
{
    if (m_session)
        m_session->requestPing(payload);
}

} // namespace tsy
