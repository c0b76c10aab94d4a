/*
 * Runs a loopback HTTPS and WebSocket test server on Boost.Asio coroutines, all driven by one
 * io_context on a thread of its own, while test threads script answers and read what was recorded.
 * acceptLoop spawns one session per connection, which does the TLS handshake and then reads
 * requests in a loop. Each request is recorded under mutex_, and respond answers it from a
 * scripted Answer for its method and path or else from the Model. An upgrade request goes to
 * gateway, which may refuse it or authorize it through the Model, then keeps a GatewaySession
 * whose writer coroutine sends the frames push queues. Test threads touch sessions and sockets
 * only by posting onto io.
 */
#include "Server.h"

#include "TestCa.h"
#include "Wire.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <list>
#include <thread>

namespace tsy::testservice
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using WsStream = websocket::stream<TlsStream>;
using Request = http::request<http::vector_body<char>>;

namespace
{

// 300 MiB; a larger body makes the parser throw, which ends the session through its catch.
constexpr std::uint64_t kBodyLimit = 300ull * 1024 * 1024;

// Takes the reason phrase from Beast's table, so 404 gives "HTTP/1.1 404 Not Found\r\n".
QByteArray statusLine(int status)
{
    const auto reason = http::obsolete_reason(http::int_to_status(unsigned(status)));
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + QByteArray(reason.data(), qsizetype(reason.size())) +
           "\r\n";
}

// The head of an answer: status line, the answer's own fields, then
// Content-Length unless the answer set one itself.
QByteArray head(const Answer &answer, bool close)
{
    QByteArray out = statusLine(answer.status);
    bool hasLength = false;
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
        // Compared case-insensitively, so an answer's own Content-Length in any spelling is kept
        // as written and no second one is added.
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    return out + "\r\n";
}

// Copies method, target, headers and body into Qt types; arrival is stamped here, after the whole
// body has been read.
RecordedRequest makeRecord(const Request &req)
{
    RecordedRequest rec;
    const auto method = req.method_string();
    rec.method = QByteArray(method.data(), qsizetype(method.size()));
    const auto target = req.target();
    rec.target = QByteArray(target.data(), qsizetype(target.size()));
    const qsizetype question = rec.target.indexOf('?');
    // The path is the target up to the first '?': "/api/files/file?id_file=a%20b" gives the path
    // "/api/files/file" and the query item ("id_file", "a b").
    const QByteArray rawPath = question < 0 ? rec.target : rec.target.left(question);
    rec.path = QUrl::fromPercentEncoding(rawPath);
    if (question >= 0) {
        // RFC 3986 decoding: "+" stays "+".
        for (const QByteArray &item : rec.target.mid(question + 1).split('&')) {
            // Empty items come from "&&" or a trailing '&'; an item without '=' is kept with an
            // empty value.
            if (item.isEmpty())
                continue;
            const qsizetype eq = item.indexOf('=');
            const QByteArray key = eq < 0 ? item : item.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
            rec.query.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
        }
    }
    for (const auto &field : req) {
        const auto name = field.name_string();
        const auto value = field.value();
        rec.headers.append(
            {QByteArray(name.data(), qsizetype(name.size())), QByteArray(value.data(), qsizetype(value.size()))});
    }
    rec.body = QByteArray(req.body().data(), qsizetype(req.body().size()));
    rec.arrival = Clock::now();
    return rec;
}

} // namespace

// One open gateway connection; used on the server thread only.
struct GatewaySession {
    // The wake timer starts at time_point::max, so a wait on it ends only when something cancels
    // it.
    GatewaySession(TlsStream &&stream, asio::any_io_executor ex)
        : ws(std::move(stream)), wake(ex, asio::steady_timer::time_point::max())
    {
    }
    int id = 0;
    QString userId;
    QString token;
    WsStream ws;
    // Frames queued by push and sent by writer in order; touched only on the server thread.
    std::deque<Server::Outgoing> out;
    asio::steady_timer wake;
    bool ended = false;
};

// A request parked by holdUntilReleased; release finds it by method and path and cancels its
// timer.
struct Hold {
    QByteArray method;
    QString path;
    std::shared_ptr<asio::steady_timer> timer;
};

struct Server::Net {
    Server &server;
    // Declared so that the io_context (and the connections it still holds)
    // goes before the TLS context, and the acceptor before the io_context.
    ssl::context tls{ssl::context::tls_server};
    // Concurrency hint 1: a single thread runs this context.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::map<int, std::shared_ptr<GatewaySession>> sessions; // server thread only
    std::list<Hold> holds;                                   // under server.mutex_

    explicit Net(Server &s) : server(s) {}

    // One line per request; a token in the query (sign-out) is not written out.
    void log(const RecordedRequest &rec, int status)
    {
        if (!server.options_.logRequests)
            return;
        QByteArray target = rec.target;
        // Keeps the "?token=" or "&token=" prefix and replaces the value up to the next '&':
        // "/x?a=1&token=abc&b=2" is logged as "/x?a=1&token=***&b=2".
        static const QRegularExpression token(QStringLiteral("([?&]token=)[^&]*"));
        target = QString::fromLatin1(target).replace(token, QStringLiteral("\\1***")).toLatin1();
        std::fprintf(stderr, "%s %s -> %d\n", rec.method.constData(), target.constData(), status);
    }

    // Records an arrived request; the returned guard ends its in-flight time.
    struct InFlight {
        // The destructor undoes the increment done in record, so a guard is made only after record
        // has counted the request.
        explicit InFlight(Server *s) : server(s) {}
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;
        Server *server;
        ~InFlight()
        {
            std::lock_guard lock(server->mutex_);
            --server->inFlight_;
        }
    };
    RecordedRequest record(const Request &req, Clock::time_point connected)
    {
        RecordedRequest rec = makeRecord(req);
        rec.connected = connected;
        std::lock_guard lock(server.mutex_);
        // The count includes this request: with two requests already being served, this one
        // records 3.
        rec.inFlight = ++server.inFlight_;
        // Appended before any answer is chosen, so a test sees the request even while it is
        // delayed or held.
        server.requests_.append(rec);
        return rec;
    }

    std::optional<Answer> takeScript(const RecordedRequest &rec)
    {
        std::lock_guard lock(server.mutex_);
        // Scripts are keyed by exact method and decoded path; each answer is used once, in
        // scripting order, and when the queue is empty the model answers.
        const auto it = server.scripts_.find({rec.method, rec.path});
        if (it == server.scripts_.end() || it->second.empty())
            return std::nullopt;
        Answer answer = it->second.front();
        it->second.pop_front();
        return answer;
    }

    awaitable<void> sleep(std::chrono::milliseconds wait)
    {
        // redirect_error keeps a cancelled wait from throwing out of the caller.
        asio::steady_timer timer(io, wait);
        beast::error_code ec;
        co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
    }

    awaitable<void> holdUntilReleased(const RecordedRequest &rec)
    {
        // With a max expiry, only release cancelling this timer ends the wait.
        auto timer = std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
        std::list<Hold>::iterator self;
        {
            std::lock_guard lock(server.mutex_);
            self = holds.insert(holds.end(), Hold{rec.method, rec.path, timer});
        }
        beast::error_code ec;
        co_await timer->async_wait(asio::redirect_error(use_awaitable, ec));
        std::lock_guard lock(server.mutex_);
        // Erases by the iterator saved at insertion; std::list iterators stay valid while other
        // holds are inserted or erased.
        holds.erase(self);
    }

    // Answers one request; false when the connection must not be used again.
    awaitable<bool> respond(TlsStream &stream, const RecordedRequest &rec, bool keepAlive)
    {
        // The order is delay, then hold, then the model, so the model sees the service's state at
        // the moment the answer is sent, not when the request came.
        Answer answer = takeScript(rec).value_or(Answer::model());
        if (answer.delay.count() > 0)
            co_await sleep(answer.delay);
        if (answer.hold)
            co_await holdUntilReleased(rec);
        if (answer.kind == Answer::Kind::Model) {
            // Only status, headers and body come from the model; the script's delay, slow-write
            // and reset settings stay as they were.
            const Answer fromModel = server.model_.handle(rec);
            answer.status = fromModel.status;
            answer.headers = fromModel.headers;
            answer.body = fromModel.body;
            answer.kind = Answer::Kind::Reply;
        }
        auto &socket = beast::get_lowest_layer(stream).socket();
        if (answer.kind == Answer::Kind::CloseWithoutAnswer) {
            // Logged with status 0 because no status line is ever sent; false ends the session.
            log(rec, 0);
            beast::error_code ec;
            socket.shutdown(tcp::socket::shutdown_both, ec);
            socket.close(ec);
            co_return false;
        }
        log(rec, answer.status);
        const QByteArray top = head(answer, !keepAlive);
        if (answer.kind == Answer::Kind::ResetMidBody) {
            // The head still announces the full length, so with a 1000-byte body and resetAfter
            // 100 the client reads Content-Length: 1000, gets 100 bytes, then a reset.
            const QByteArray part = top + answer.body.left(answer.resetAfter);
            co_await asio::async_write(stream, asio::buffer(part.constData(), size_t(part.size())), use_awaitable);
            beast::error_code ec;
            // Linger on with a zero timeout makes close send a TCP reset instead of an orderly
            // FIN.
            socket.set_option(asio::socket_base::linger(true, 0), ec);
            socket.close(ec); // linger 0: the peer gets a reset
            co_return false;
        }
        if (answer.slowChunk > 0) {
            co_await asio::async_write(stream, asio::buffer(top.constData(), size_t(top.size())), use_awaitable);
            // Sleeps before every chunk, the first included: a 10-byte body with slowChunk 4 goes
            // out as 4, 4 and 2 bytes after three sleeps.
            for (qsizetype at = 0; at < answer.body.size(); at += answer.slowChunk) {
                co_await sleep(answer.slowInterval);
                const qsizetype n = std::min(answer.slowChunk, answer.body.size() - at);
                co_await asio::async_write(stream, asio::buffer(answer.body.constData() + at, size_t(n)),
                                           use_awaitable);
            }
        } else {
            const QByteArray whole = top + answer.body;
            co_await asio::async_write(stream, asio::buffer(whole.constData(), size_t(whole.size())), use_awaitable);
        }
        // When keepAlive is false, Connection: close was written and the caller returns, which
        // destroys the stream.
        co_return keepAlive;
    }

    awaitable<void> session(tcp::socket socket, Clock::time_point connected)
    {
        TlsStream stream(std::move(socket), tls);
        try {
            // 30 seconds for the handshake and 5 minutes for each request read; expires_never
            // after the read keeps delays, holds and slow writes from being cut off by the timer.
            beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
            co_await stream.async_handshake(ssl::stream_base::server, use_awaitable);
            beast::flat_buffer buffer;
            for (;;) {
                beast::get_lowest_layer(stream).expires_after(std::chrono::minutes(5));
                http::request_parser<http::vector_body<char>> parser;
                parser.body_limit(kBodyLimit);
                co_await http::async_read_header(stream, buffer, parser, use_awaitable);
                // Sent between reading the header and the body, so a client that waits for 100
                // Continue goes on to send its body.
                if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                    static const char cont[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    co_await asio::async_write(stream, asio::buffer(cont, sizeof cont - 1), use_awaitable);
                }
                co_await http::async_read(stream, buffer, parser, use_awaitable);
                Request req = parser.release();
                beast::get_lowest_layer(stream).expires_never();
                // The stream moves into gateway, and the session ends when gateway does.
                if (websocket::is_upgrade(req)) {
                    co_await gateway(std::move(stream), std::move(req), connected);
                    co_return;
                }
                const RecordedRequest rec = record(req, connected);
                // The guard lives until respond returns, so inFlight covers the delay, the hold
                // and the write.
                InFlight guard(&server);
                if (!co_await respond(stream, rec, req.keep_alive()))
                    co_return;
            }
        } catch (const std::exception &) {
            // The peer went away or sent garbage: the connection just ends.
        }
    }

    // A 401 with no body uses unauthorizedAnswer; every refusal carries Connection: close and is
    // followed by a TLS shutdown whose error is ignored.
    awaitable<void> writeRefusal(TlsStream &stream, int status, const QByteArray &body)
    {
        Answer refusal = body.isEmpty() && status == 401 ? unauthorizedAnswer() : Answer::bytes(status, body);
        const QByteArray whole = head(refusal, true) + refusal.body;
        co_await asio::async_write(stream, asio::buffer(whole.constData(), size_t(whole.size())), use_awaitable);
        beast::error_code ec;
        co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
    }

    awaitable<void> gateway(TlsStream stream, Request req, Clock::time_point connected)
    {
        const RecordedRequest rec = record(req, connected);
        // Held in an optional so the count can end once the upgrade is done; an open connection is
        // not counted as in flight.
        std::optional<InFlight> guard;
        guard.emplace(&server);
        // A default GatewayAnswer applies when nothing is scripted; scripts are used one per
        // upgrade, in order.
        GatewayAnswer script;
        {
            std::lock_guard lock(server.mutex_);
            if (!server.gatewayScripts_.empty()) {
                script = server.gatewayScripts_.front();
                server.gatewayScripts_.pop_front();
            }
        }
        if (script.delay.count() > 0)
            co_await sleep(script.delay);
        if (script.refuseStatus > 0) {
            log(rec, script.refuseStatus);
            co_await writeRefusal(stream, script.refuseStatus, script.body);
            co_return;
        }
        const QString userId = server.model_.authorize(rec);
        if (userId.isEmpty()) {
            log(rec, 401);
            co_await writeRefusal(stream, 401, {});
            co_return;
        }

        auto session = std::make_shared<GatewaySession>(std::move(stream), io.get_executor());
        session->userId = userId;
        // Skips the first seven bytes, the length of "Bearer ".
        session->token = QString::fromUtf8(rec.header("Authorization").mid(7));
        websocket::permessage_deflate deflate;
        deflate.server_enable = true;
        session->ws.set_option(deflate);
        session->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        try {
            // On a failed handshake no GatewayConnection is recorded.
            co_await session->ws.async_accept(req, use_awaitable);
        } catch (const std::exception &) {
            co_return;
        }
        log(rec, 101);
        guard.reset();
        {
            GatewayConnection c;
            c.userId = userId;
            c.token = session->token;
            c.headers = rec.headers;
            c.opened = Clock::now();
            std::lock_guard lock(server.mutex_);
            // The id is one more than the index into gateway_, which is only ever appended to
            // here, so gateway_[id - 1] stays this connection's entry.
            c.id = session->id = int(server.gateway_.size()) + 1;
            server.gateway_.append(c);
        }
        const int id = session->id;
        // Frames are read only from here on, so no ping can come before this.
        session->ws.control_callback([this, id](websocket::frame_type kind, beast::string_view payload) {
            if (kind != websocket::frame_type::ping)
                return;
            std::lock_guard lock(server.mutex_);
            GatewayConnection &c = server.gateway_[id - 1];
            c.pings.append(Clock::now());
            c.pingPayloads.append(QByteArray(payload.data(), qsizetype(payload.size())));
        });
        // Registered before the writer starts, so a push posted after this point finds the
        // session.
        sessions[id] = session;
        asio::co_spawn(io, writer(session), asio::detached);

        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            // Beast answers pings and close frames itself inside async_read; the loop only drops
            // data frames, and any error, a close included, ends it.
            co_await session->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
            if (ec)
                break;
            buffer.clear();
        }
        {
            std::lock_guard lock(server.mutex_);
            GatewayConnection &c = server.gateway_[id - 1];
            c.open = false;
            // Set as soon as a close frame came, whatever ended the connection.
            if (session->ws.reason().code != websocket::close_code::none)
                c.clientCloseCode = int(session->ws.reason().code);
        }
        // ended together with cancel wakes the writer so it exits; it keeps the session alive
        // through its own shared_ptr after the map entry is erased.
        session->ended = true;
        session->wake.cancel();
        sessions.erase(id);
    }

    awaitable<void> writer(std::shared_ptr<GatewaySession> session)
    {
        beast::error_code ec;
        // One frame at a time, so writes never overlap on ws.
        while (!session->ended) {
            if (session->out.empty()) {
                // push wakes the wait by cancelling it; the error is ignored and the loop checks
                // out and ended again.
                session->wake.expires_at(asio::steady_timer::time_point::max());
                co_await session->wake.async_wait(asio::redirect_error(use_awaitable, ec));
                continue;
            }
            const Outgoing out = session->out.front();
            session->out.pop_front();
            switch (out.kind) {
            case Outgoing::Text:
            case Outgoing::Binary:
                // Chooses the opcode of the next message.
                session->ws.text(out.kind == Outgoing::Text);
                co_await session->ws.async_write(asio::buffer(out.data.constData(), size_t(out.data.size())),
                                                 asio::redirect_error(use_awaitable, ec));
                break;
            case Outgoing::Close:
                co_await session->ws.async_close(websocket::close_code(out.code),
                                                 asio::redirect_error(use_awaitable, ec));
                break;
            case Outgoing::Drop:
                // Closes the TCP socket with no close frame; the read loop in gateway then fails
                // and marks the connection closed.
                beast::get_lowest_layer(session->ws).socket().close(ec);
                break;
            }
            // After a write error the writer stops, and frames pushed later stay in out.
            if (ec)
                break;
        }
    }

    awaitable<void> acceptLoop()
    {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket(io);
            co_await acceptor.async_accept(socket, asio::redirect_error(use_awaitable, ec));
            // stop closes the acceptor, which aborts the wait and ends the loop; other accept
            // errors only lose that one connection.
            if (ec == asio::error::operation_aborted || !acceptor.is_open())
                co_return;
            if (!ec)
                asio::co_spawn(io, session(std::move(socket), Clock::now()), asio::detached);
        }
    }
};

Server::Server(TestService::Options options) : options_(std::move(options))
{
    model_.setPushHandler([this](const QString &userId, const QString &exceptToken, const QString &text) {
        // Whatever the model pushes goes out as a text frame to the user's open connections,
        // except the one whose token is exceptToken.
        push(userId, exceptToken, Outgoing{Outgoing::Text, text.toUtf8(), 0});
    });
}

Server::~Server()
{
    stop();
}

namespace
{
bool readFile(const QString &path, QByteArray &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, bool secret)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (secret)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return f.write(bytes) == bytes.size() && f.flush();
}
} // namespace

bool Server::start(QString *error)
{
    if (net_)
        return true;
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };

    // The CA: reused from its files, or made now.
    TestCa ca;
    QString certPath = options_.caCertFile;
    QString keyPath = options_.caKeyFile;
    // Without configured CA files the CA lives in tempDir_, so a second start of the same Server
    // finds and reuses the files written by the first.
    if (certPath.isEmpty() || keyPath.isEmpty()) {
        if (!tempDir_.isValid())
            return fail(QStringLiteral("no temporary folder for the CA"));
        certPath = tempDir_.filePath(QStringLiteral("ca.pem"));
        keyPath = tempDir_.filePath(QStringLiteral("ca-key.pem"));
    }
    if (QFile::exists(certPath) && QFile::exists(keyPath)) {
        // A reused CA still gets a freshly issued server certificate; an error text set by
        // issueServerCertificate is kept instead of the generic one.
        if (!readFile(certPath, ca.caCertPem) || !readFile(keyPath, ca.caKeyPem) || !issueServerCertificate(ca, error))
            return error && !error->isEmpty() ? false : fail(QStringLiteral("cannot read the CA"));
    } else {
        if (!makeTestCa(ca, error))
            return false;
        // The CA key is written with owner-only permissions.
        if (!writeFile(certPath, ca.caCertPem, false) || !writeFile(keyPath, ca.caKeyPem, true))
            return fail(QStringLiteral("cannot write the CA to %1").arg(certPath));
    }
    caFile_ = certPath;

    auto net = std::make_unique<Net>(*this);
    try {
        // Leaves TLS 1.2 and later enabled.
        net->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        net->tls.use_certificate_chain(asio::buffer(ca.serverCertPem.constData(), size_t(ca.serverCertPem.size())));
        net->tls.use_private_key(asio::buffer(ca.serverKeyPem.constData(), size_t(ca.serverKeyPem.size())),
                                 ssl::context::pem);
        // Loopback only, whatever the port.
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options_.port);
        net->acceptor.open(endpoint.protocol());
        // Lets a fixed port be bound again right after an earlier run released it.
        net->acceptor.set_option(asio::socket_base::reuse_address(true));
        net->acceptor.bind(endpoint);
        net->acceptor.listen();
        // With port 0 in the options the system picks a port, read back here.
        port_ = net->acceptor.local_endpoint().port();
    } catch (const std::exception &e) {
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                        .arg(options_.port)
                        .arg(QString::fromLocal8Bit(e.what())));
    }
    asio::co_spawn(net->io, net->acceptLoop(), asio::detached);
    Net *raw = net.get();
    // The raw pointer stays valid because net_ owns Net until stop has joined this thread.
    net->thread = std::thread([raw] { raw->io.run(); });
    net_ = std::move(net);
    return true;
}

void Server::stop()
{
    if (!net_)
        return;
    Net *net = net_.get();
    // Posted so the acceptor is closed on the server thread.
    asio::post(net->io, [net] {
        beast::error_code ec;
        net->acceptor.close(ec);
    });
    // Makes run return so join can finish; the suspended coroutines go away with the io_context
    // inside net_.reset.
    net->io.stop();
    net->thread.join();
    // Cleared only after the join, when no handler can touch the map.
    net->sessions.clear();
    net_.reset();
    std::lock_guard lock(mutex_);
    // No connection outlives the io_context, so every recorded one is marked closed and the
    // in-flight count starts again from zero.
    for (GatewayConnection &c : gateway_)
        c.open = false;
    inFlight_ = 0;
}

bool Server::isRunning() const
{
    return net_ != nullptr;
}

QList<RecordedRequest> Server::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

qsizetype Server::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void Server::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void Server::script(const QByteArray &method, const QString &path, const Answer &answer)
{
    std::lock_guard lock(mutex_);
    scripts_[{method, path}].push_back(answer);
}

void Server::clearScripts()
{
    std::lock_guard lock(mutex_);
    scripts_.clear();
    gatewayScripts_.clear();
}

int Server::heldCount() const
{
    std::lock_guard lock(mutex_);
    // holds is guarded by mutex_, which is held here.
    return net_ ? int(net_->holds.size()) : 0;
}

void Server::release(const QByteArray &method, const QString &path, bool all)
{
    if (!net_)
        return;
    Net *net = net_.get();
    // Cancelling a hold's timer resumes its request on the server thread; all releases every held
    // request whatever its method and path.
    asio::post(net->io, [this, net, method, path, all] {
        std::lock_guard lock(mutex_);
        for (Hold &h : net->holds)
            if (all || (h.method == method && h.path == path))
                h.timer->cancel();
    });
}

void Server::scriptGateway(const GatewayAnswer &answer)
{
    std::lock_guard lock(mutex_);
    gatewayScripts_.push_back(answer);
}

QList<GatewayConnection> Server::gatewayConnections() const
{
    std::lock_guard lock(mutex_);
    return gateway_;
}

int Server::push(const QString &userId, const QString &exceptToken, const Outgoing &out, bool anyUserWhenEmpty)
{
    if (!net_)
        return 0;
    // An empty userId matches no one unless anyUserWhenEmpty; an empty exceptToken excludes no
    // one. With userId "", anyUserWhenEmpty true and exceptToken "t1", every connection but the
    // one with token "t1" matches.
    const auto matches = [=](const QString &user, const QString &token) {
        if (userId.isEmpty() ? !anyUserWhenEmpty : user != userId)
            return false;
        return exceptToken.isEmpty() || token != exceptToken;
    };
    // Counted from gateway_ at call time; the sessions seen later on the server thread may differ
    // by then.
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        for (const GatewayConnection &c : gateway_)
            if (c.open && matches(c.userId, c.token))
                ++count;
    }
    Net *net = net_.get();
    // Queued on the server thread, the only thread that touches sessions and out.
    asio::post(net->io, [net, matches, out] {
        for (auto &[id, session] : net->sessions) {
            if (session->ended || !matches(session->userId, session->token))
                continue;
            session->out.push_back(out);
            session->wake.cancel();
        }
    });
    return count;
}

} // namespace tsy::testservice
