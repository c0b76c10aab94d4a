/*
 * Builds debug-log text for requests and responses with secrets masked as "***": a "token" query
 * item, the Authorization, Cookie and Set-Cookie header values, and named members of a JSON body.
 * The text builders work at any log level. logRequest() and logResponse() return early unless
 * lcMain debug output is on, so redaction only costs time when something is printed.
 */
#include "NetworkLogger.h"

#include "Utf8.h"
#include "platform/Log.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace tsy
{

namespace
{

const QString mask = QStringLiteral("***");

// Headers whose values open a session: the bearer and the cookies either way.
bool isSecretHeader(const QByteArray &name)
{
    // Header names are compared without case, so "authorization" is masked as well.
    for (const char *secret : {"Authorization", "Cookie", "Set-Cookie"}) {
        if (name.compare(secret, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QUrl redactedUrl(const QUrl &url)
{
    if (!url.hasQuery())
        return url;
    QUrlQuery query(url);
    bool changed = false;
    // Items are read fully encoded and written back in StrictMode. The URL is copied only when a
    // token item was actually masked.
    auto items = query.queryItems(QUrl::FullyEncoded);
    for (auto &[key, value] : items) {
        if (key == QLatin1String("token")) {
            value = mask;
            changed = true;
        }
    }
    if (!changed)
        return url;
    QUrl copy = url;
    QUrlQuery masked;
    masked.setQueryItems(items);
    copy.setQuery(masked.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return copy;
}

} // namespace

QString NetworkLogger::redactedBody(const QString &body)
{
    // A member of one of these names followed by its value: a JSON string
    // (escapes included) or any other token up to the next delimiter.
    static const QRegularExpression secretMember(QStringLiteral(
        R"re(("(?:pass|pass_old|pass_new|code|code_verifier|access_token|email|email_value)"\s*:\s*)(?:"(?:[^"\\]|\\.)*"|[^,}\]\s]+))re"));
    QString text = body;
    // Group 1 keeps the member name and colon, and only the value is replaced. So
    // {"pass":"a\"b","x":1} becomes {"pass":"***","x":1}, and a bare value as in {"code":1234}
    // becomes {"code":"***"}.
    text.replace(secretMember, QStringLiteral("\\1\"***\""));
    return text;
}

QString NetworkLogger::requestText(const UrlRequest &request)
{
    const QUrl url = redactedUrl(request.url);
    QString text = url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    text += QStringLiteral(" \n");
    text += QString::fromLatin1(request.method);
    text += QLatin1Char(' ') + url.path() + QLatin1Char('?') + url.query();
    text += QStringLiteral(" HTTP/1.1 \nHOST: ") + url.host() + QLatin1Char('\n');
    for (const auto &[name, value] : request.headers) {
        text += QString::fromLatin1(name) + QStringLiteral(": ") +
                (isSecretHeader(name) ? mask : QString::fromUtf8(value)) + QStringLiteral(" \n");
    }
    if (request.body) {
        // A request body that is not valid UTF-8 is left out of the text entirely.
        if (const auto body = decodeUtf8Strict(*request.body))
            text += redactedBody(*body);
    }
    return text;
}

QString NetworkLogger::responseText(const std::optional<HttpResponse> &response, const std::optional<QByteArray> &body,
                                    const std::optional<NetError> &error)
{
    QString text;
    if (response) {
        const QUrl url = redactedUrl(response->url);
        if (!url.isEmpty())
            text += url.toString(QUrl::FullyEncoded) + QLatin1Char('\n');
        text += QStringLiteral("HTTP ") + QString::number(response->statusCode) + QLatin1Char(' ') + url.path() +
                QLatin1Char('?') + url.query() + QLatin1Char('\n');
        for (const auto &[name, value] : response->headers) {
            text += QString::fromLatin1(name) + QStringLiteral(": ") +
                    (isSecretHeader(name) ? mask : QString::fromUtf8(value)) + QLatin1Char('\n');
        }
    }
    if (body)
        text += redactedBody(decodeUtf8Strict(*body).value_or(QString())) + QLatin1Char('\n');
    if (error)
        text += QStringLiteral("Error: ") + error->description + QLatin1Char('\n');
    return text;
}

void NetworkLogger::logRequest(const UrlRequest &request)
{
    // This is checked before any text is built, so the redaction and string work never run for
    // messages that would be discarded.
    if (!lcMain().isDebugEnabled())
        return;
    qCDebug(lcMain, "~ REQUEST ~");
    qCDebug(lcMain, "%s", qUtf8Printable(requestText(request)));
}

void NetworkLogger::logResponse(const std::optional<HttpResponse> &response, const std::optional<QByteArray> &body,
                                const std::optional<NetError> &error)
{
    if (!lcMain().isDebugEnabled())
        return;
    qCDebug(lcMain, "~ RESPONSE ~");
    qCDebug(lcMain, "%s", qUtf8Printable(responseText(response, body, error)));
}

} // namespace tsy
