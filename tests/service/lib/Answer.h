#pragma once

#include "Recording.h"

#include <QJsonObject>
#include <chrono>

namespace tsy::testservice
{

// A scripted answer for one request of an endpoint. The service answers the
// endpoint's requests from its queue of answers, one answer per request, and
// from its model once the queue is empty.
struct Answer {
    enum class Kind {
        Reply,              // status, headers and body below
        Model,              // what the model answers (use with a delay or a hold)
        CloseWithoutAnswer, // the connection is closed, nothing is written
        ResetMidBody,       // the head and resetAfter bytes of the body, then a TCP reset
    };

    Kind kind = Kind::Reply;
    int status = 200;
    HeaderList headers; // written after the status line, before Content-Length
    QByteArray body;
    std::chrono::milliseconds delay{0};        // waited before answering
    bool hold = false;                         // kept until the test releases it (TestService::release)
    qsizetype resetAfter = 0;                  // ResetMidBody: body bytes sent before the reset
    qsizetype slowChunk = 0;                   // > 0: the body goes out in chunks of this size...
    std::chrono::milliseconds slowInterval{0}; // ...with this pause before each

    // A body given as JSON text (any text: the service does not check it).
    static Answer json(int status, const QByteArray &jsonText);
    static Answer json(int status, const QJsonObject &object);
    // Any body bytes (not JSON, not UTF-8...), with an optional Content-Type.
    static Answer bytes(int status, const QByteArray &body, const QByteArray &contentType = {});
    static Answer empty(int status);
    static Answer model();
    static Answer closeWithoutAnswer();
    static Answer resetMidBody(int status, const QByteArray &body, qsizetype bytesBeforeReset);

    Answer &withHeader(const QByteArray &name, const QByteArray &value);
    Answer &withDelay(std::chrono::milliseconds wait);
    Answer &held();
    Answer &slowBody(qsizetype chunkBytes, std::chrono::milliseconds interval);
};

// A scripted outcome of one gateway upgrade request. Upgrades are served from
// this queue first; once it is empty, a valid bearer token is accepted.
struct GatewayAnswer {
    int refuseStatus = 0;               // > 0: refuse the upgrade with this HTTP status
    std::chrono::milliseconds delay{0}; // wait before answering the upgrade
    QByteArray body;                    // body of a refusal

    static GatewayAnswer refuse(int status, const QByteArray &body = {});
    static GatewayAnswer delayed(std::chrono::milliseconds wait); // then handled as usual
};

} // namespace tsy::testservice
