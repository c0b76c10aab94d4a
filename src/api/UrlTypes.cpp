/*
 * Implements header lookup and editing for requests and responses, and builds NetError values with
 * their fixed descriptions. One case-insensitive helper does the name comparison for both lookups
 * and for setHeader. The url factory takes its text from urlErrorText, while decoding and encoding
 * carry fixed codes and texts. fullDescription joins domain, code, description and detail into one
 * report line.
 */
#include "UrlTypes.h"

namespace tsy
{

namespace
{

// Header names compare without regard to case, so "content-type" and "Content-Type" name the same
// header, as HTTP requires.
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Returns the value of the first header whose name matches; when addHeader left several of one
// name, the later ones are never returned, and an empty list gives nullopt.
std::optional<QByteArray> findHeader(const QList<HttpHeader> &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return std::nullopt;
}

// Every enum value has a case; unknown falls out of the switch to the generic text, as does any
// integer cast to UrlErrorCode that names no listed value.
QString urlErrorText(UrlErrorCode code)
{
    switch (code) {
    case UrlErrorCode::cancelled:
        return QStringLiteral("cancelled");
    case UrlErrorCode::badURL:
        return QStringLiteral("unsupported URL");
    case UrlErrorCode::timedOut:
        return QStringLiteral("The request timed out.");
    case UrlErrorCode::unsupportedURL:
        return QStringLiteral("unsupported URL");
    case UrlErrorCode::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case UrlErrorCode::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case UrlErrorCode::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case UrlErrorCode::tooManyRedirects:
        return QStringLiteral("too many HTTP redirects");
    case UrlErrorCode::redirectRefused:
        return QStringLiteral("The server answered with a redirect that is not followed.");
    case UrlErrorCode::notConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case UrlErrorCode::badServerResponse:
        return QStringLiteral("The server returned a bad response.");
    case UrlErrorCode::cannotDecodeContentData:
        return QStringLiteral("The server's response could not be decoded.");
    case UrlErrorCode::secureConnectionFailed:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case UrlErrorCode::serverCertificateUntrusted:
        return QStringLiteral("The certificate for this server is invalid.");
    case UrlErrorCode::cannotCreateFile:
        return QStringLiteral("The file could not be created.");
    case UrlErrorCode::cannotWriteToFile:
        return QStringLiteral("The file could not be written.");
    case UrlErrorCode::unknown:
        break;
    }
    return QStringLiteral("An unknown error occurred.");
}

} // namespace

void UrlRequest::addHeader(QByteArray name, QByteArray value)
{
    headers.append({std::move(name), std::move(value)});
}

void UrlRequest::setHeader(const QByteArray &name, QByteArray value)
{
    // Drops every match regardless of case and appends the new header with the casing given here,
    // so it moves to the end: [("Accept","a"),("X","1")] with setHeader("accept","b") becomes
    // [("X","1"),("accept","b")].
    headers.removeIf([&](const HttpHeader &h) { return sameName(h.first, name); });
    headers.append({name, std::move(value)});
}

std::optional<QByteArray> UrlRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

NetError NetError::url(UrlErrorCode code, QString detail)
{
    return {Domain::url, int(code), urlErrorText(code), std::move(detail)};
}

NetError NetError::decoding(QString detail)
{
    return {Domain::decoding, 4864, QStringLiteral("The data couldn't be read because it isn't in the correct format."),
            std::move(detail)};
}

NetError NetError::encoding(QString detail)
{
    return {Domain::encoding, 4866,
            QStringLiteral("The data couldn't be written because it isn't in the correct format."), std::move(detail)};
}

// Domain none makes domainName() empty and isUrlError() false for every code.
NetError NetError::plain(QString description)
{
    return {Domain::none, 0, std::move(description), {}};
}

QString NetError::domainName() const
{
    switch (domain) {
    case Domain::url:
        return QStringLiteral("UrlError");
    case Domain::decoding:
        return QStringLiteral("DecodingError");
    case Domain::encoding:
        return QStringLiteral("EncodingError");
    case Domain::none:
        break;
    }
    return {};
}

QString NetError::fullDescription() const
{
    // NetError::url(UrlErrorCode::timedOut) gives Error Domain=UrlError Code=-1001 "The request
    // timed out.", a non-empty detail adds a parenthesized suffix, and a plain error shows an
    // empty domain and Code=0.
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domainName()).arg(code).arg(description);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    return text;
}

} // namespace tsy
