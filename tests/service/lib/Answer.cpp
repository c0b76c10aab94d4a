/*
 * Provides factory functions and chained setters for scripted answers. Each factory starts from a
 * default Answer, a 200 Reply with no delay and no hold, and sets only its own fields. withHeader,
 * withDelay, held and slowBody change the answer in place and return it, so calls chain:
 * Answer::json(500, obj).withDelay(100ms).held(). Each GatewayAnswer factory sets one outcome.
 */
#include "Answer.h"

#include <QJsonDocument>

namespace tsy::testservice
{

Answer Answer::json(int status, const QByteArray &jsonText)
{
    Answer a;
    a.status = status;
    a.body = jsonText;
    // The JSON text is not checked; only this header marks the body as JSON.
    a.headers.emplaceBack("Content-Type", "application/json");
    return a;
}

Answer Answer::json(int status, const QJsonObject &object)
{
    return json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

Answer Answer::bytes(int status, const QByteArray &body, const QByteArray &contentType)
{
    Answer a;
    a.status = status;
    a.body = body;
    // An empty contentType adds no Content-Type header at all.
    if (!contentType.isEmpty())
        a.headers.emplaceBack("Content-Type", contentType);
    return a;
}

Answer Answer::empty(int status)
{
    Answer a;
    a.status = status;
    return a;
}

Answer Answer::model()
{
    Answer a;
    a.kind = Kind::Model;
    return a;
}

Answer Answer::closeWithoutAnswer()
{
    Answer a;
    a.kind = Kind::CloseWithoutAnswer;
    return a;
}

Answer Answer::resetMidBody(int status, const QByteArray &body, qsizetype bytesBeforeReset)
{
    // Built through bytes, so it has the status and body but no Content-Type. resetAfter counts
    // body bytes only, not the head.
    Answer a = bytes(status, body);
    a.kind = Kind::ResetMidBody;
    a.resetAfter = bytesBeforeReset;
    return a;
}

Answer &Answer::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.emplaceBack(name, value);
    return *this;
}

Answer &Answer::withDelay(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

Answer &Answer::held()
{
    hold = true;
    return *this;
}

Answer &Answer::slowBody(qsizetype chunkBytes, std::chrono::milliseconds interval)
{
    slowChunk = chunkBytes;
    slowInterval = interval;
    return *this;
}

GatewayAnswer GatewayAnswer::refuse(int status, const QByteArray &body)
{
    GatewayAnswer a;
    a.refuseStatus = status;
    a.body = body;
    return a;
}

GatewayAnswer GatewayAnswer::delayed(std::chrono::milliseconds wait)
{
    GatewayAnswer a;
    a.delay = wait;
    return a;
}

} // namespace tsy::testservice
