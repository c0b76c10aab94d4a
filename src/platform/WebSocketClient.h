#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace tsy
{

// What a WebSocket connection is opened with.
struct WebSocketRequest {
    // "wss://host[:port]/path[?query]"; other schemes are refused.
    QUrl url;
    // Header fields added to the opening handshake in this order; a later
    // field of the same name replaces an earlier one.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Bound on the whole opening: name lookup, TCP, TLS and the upgrade.
    std::chrono::milliseconds timeout{std::chrono::seconds(10)};
    // Once open, a connection that receives nothing (no message, no control
    // frame) for this long is dropped as dead. Zero: never.
    std::chrono::milliseconds idleTimeout{0};
};

// Why a connection closed or could not be opened.
struct WebSocketError {
    enum class Kind {
        badUrl,         // not a usable "wss" URL
        transport,      // name lookup, TCP or I/O failure
        tls,            // TLS handshake failed, the certificate or host name included
        timeout,        // opening took too long, or the open connection went idle
        upgradeRefused, // the server answered the upgrade with another HTTP status
        protocol,       // the server broke the WebSocket protocol
        closedByPeer,   // the server sent a close frame
    };
    Kind kind = Kind::transport;
    QString message;
    // upgradeRefused: the HTTP status; closedByPeer: the close code; otherwise 0.
    int code = 0;

    QString description() const;
};

// An RFC 6455 client connection over TLS (one connection per object). The
// certificate chain and the host name are always verified, against the
// system's CAs plus the PEM file named by TSY_CA_FILE when set. The opening
// handshake carries the request's fields, "Origin" (wss:// plus the URL's
// authority, unless the request sets one) and the permessage-deflate offer
// deflateOffer. The network work runs on a thread of its own; every signal is
// delivered on the thread the object lives in, which must run an event loop
// (the main thread). Destroying the object drops the connection without a
// close frame, and no signal is delivered after that.
class WebSocketClient : public QObject
{
    Q_OBJECT
  public:
    static inline const QByteArray deflateOffer =
        QByteArrayLiteral("permessage-deflate; client_max_window_bits; server_max_window_bits=15");

    explicit WebSocketClient(WebSocketRequest request, QObject *parent = nullptr);
    ~WebSocketClient() override;

    const WebSocketRequest &request() const { return m_request; }

    // Starts opening the connection; ends in connected() or disconnected().
    // Only the first call does anything.
    void open();
    // Sends a close frame with the code and waits for the server's answer;
    // disconnected() follows without an error. While the connection is still
    // being opened the attempt is abandoned instead.
    void close(quint16 code = 1000);
    // Sends a ping frame (payload cut to 125 bytes) when open; a ping still
    // being written makes this one a no-op.
    void ping(const QByteArray &payload = {});

  Q_SIGNALS:
    void connected();
    // Emitted once, after a connection closed or an attempt failed. No error
    // means the close this side asked for.
    void disconnected(const std::optional<tsy::WebSocketError> &error);
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);

  private:
    class Session;
    WebSocketRequest m_request;
    std::shared_ptr<Session> m_session;
};

} // namespace tsy
