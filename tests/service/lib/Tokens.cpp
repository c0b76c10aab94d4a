/*
 * Mints HS256 tokens: base64url header, base64url JSON claims and an HMAC-SHA256 signature over
 * the first two parts. The non-Valid shapes bend one part of this layout so tests can feed the
 * client malformed tokens.
 */
#include "Tokens.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace tsy::testservice
{

namespace
{
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Produces 2 * bytes hex characters, e.g. 16 random bytes become 32.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}
} // namespace

QString mintToken(const QString &userId, TokenShape shape, const QByteArray &secret)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // Expires 30 days from now: 30 * 24 * 3600 = 2,592,000 seconds.
    QJsonObject claims{
        {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600},
        {QStringLiteral("xsrf_token"), QString::fromLatin1(randomHex(16))},
    };
    if (shape == TokenShape::IdNotString)
        claims.insert(QStringLiteral("id"), 5);
    else
        claims.insert(QStringLiteral("id"), userId);
    QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // Keeps the first half of the payload between two '*' characters, e.g. a 40-character payload
    // becomes 22 characters; the signature is then computed over the malformed text.
    if (shape == TokenShape::PayloadNotBase64)
        payload = "*" + payload.left(payload.size() / 2) + "*";
    if (shape == TokenShape::EmptyPayload)
        payload.clear();
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray signature =
        base64Url(QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256));
    // Drops the header and both dots, joining payload and signature directly.
    if (shape == TokenShape::NoDots)
        return QString::fromLatin1(payload + signature);
    return QString::fromLatin1(signingInput + '.' + signature);
}

} // namespace tsy::testservice
