#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <optional>

namespace tsy::testservice
{

// Header fields as they came or go on the wire: names as written, order kept,
// duplicates kept.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using QueryList = QList<QPair<QString, QString>>;
using Clock = std::chrono::steady_clock;

// One HTTP request as the service received it.
struct RecordedRequest {
    QByteArray method;         // "GET", "POST", "DELETE"...
    QByteArray target;         // the request target exactly as sent, "/api/files/file?id_file=..."
    QString path;              // the target's path, percent-decoded
    QueryList query;           // the query items in their order, percent-decoded
    HeaderList headers;        // in received order, duplicates kept
    QByteArray body;           // the body bytes, unchanged
    Clock::time_point arrival; // when the whole request had arrived
    // When the connection it came on was accepted, before its TLS handshake:
    // what a client controls, without the handshake a busy machine slows down.
    Clock::time_point connected;
    int inFlight = 0;          // requests being served when this one arrived, itself included

    // The first value of a header field (names compared case-insensitively).
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerValues(const QByteArray &name) const;
    // The names of the header fields in received order.
    QList<QByteArray> headerNames() const;
    // The first value of a query item; empty when absent.
    QString queryValue(const QString &name) const;
    bool hasQueryItem(const QString &name) const;
};

// One WebSocket connection to "/api/gw" that the service accepted.
struct GatewayConnection {
    int id = 0;         // 1, 2, 3... in order of acceptance
    QString userId;     // the account of the bearer token
    QString token;      // the bearer token it came with
    HeaderList headers; // the upgrade request's header fields, in received order
    Clock::time_point opened;
    QList<Clock::time_point> pings; // ping frames received
    QList<QByteArray> pingPayloads; // their payloads, same order
    // The code of the close frame the client sent, if one came (also its
    // answer to a close frame of the service).
    std::optional<int> clientCloseCode;
    bool open = true; // false once the connection has ended in any way

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

} // namespace tsy::testservice
