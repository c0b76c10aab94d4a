#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

namespace tsy
{

using HttpHeader = std::pair<QByteArray, QByteArray>;

// One HTTP request as a request builder makes it. Headers go on the wire in
// list order, after the transport's own ("Host", "Accept").
struct UrlRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<HttpHeader> headers;
    std::optional<QByteArray> body;
    // Longest time without progress before the exchange fails with timedOut.
    std::chrono::milliseconds timeout{60000};

    // Appends a header, keeping any earlier one of the same name.
    void addHeader(QByteArray name, QByteArray value);
    // Drops every earlier header of that name (any case) and appends this one.
    void setHeader(const QByteArray &name, QByteArray value);
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// What the service answered: final URL (after redirects), status and headers.
struct HttpResponse {
    QUrl url;
    int statusCode = 0;
    QList<HttpHeader> headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

// Codes of transport failures; the values follow the platform's URL error
// codes so that logs read the same across platforms.
enum class UrlErrorCode : int {
    unknown = -1,
    cancelled = -999,
    badURL = -1000,
    timedOut = -1001,
    unsupportedURL = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    tooManyRedirects = -1007,
    // A redirect the request may not follow: one answering a request with a
    // body (it would carry the body to wherever the answer points), or one
    // leading away from https.
    redirectRefused = -1010,
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    cannotDecodeContentData = -1016,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
    cannotCreateFile = -3000,
    cannotWriteToFile = -3003,
};

// The error slot of an exchange's outcome. Descriptions never carry a URL
// (whose query may hold a token).
struct NetError {
    enum class Domain { none, url, decoding, encoding };

    Domain domain = Domain::none;
    int code = 0;
    QString description; // the short, user-readable text
    QString detail;      // what the transport or the JSON reader said, if anything
    bool diskFull = false; // the body could not be stored: the local disk had no room

    static NetError url(UrlErrorCode code, QString detail = {});
    static NetError decoding(QString detail);
    static NetError encoding(QString detail);
    // An error of no particular domain, code 0 (a local file that can't be read).
    static NetError plain(QString description);

    bool isUrlError(UrlErrorCode urlCode) const { return domain == Domain::url && code == int(urlCode); }
    bool isNotConnectedToInternet() const { return isUrlError(UrlErrorCode::notConnectedToInternet); }
    QString domainName() const;
    // Domain, code, description and detail in one line, for failure reports.
    QString fullDescription() const;
};

} // namespace tsy
