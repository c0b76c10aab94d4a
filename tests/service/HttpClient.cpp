/*
 * Sends one blocking HTTP request with libcurl and collects the status, the headers and the body
 * into an HttpResult. sendTo turns an HttpRequest into libcurl options and passes collectBody and
 * collectHeader to libcurl as callbacks, with the result as their user pointer. It reads the
 * status code once the transfer is over. send, get and postJson only add the service's URL and CA
 * file and fill in the usual request fields. Headers are looked up afterwards without regard to
 * case, and the first match wins.
 */
#include "HttpClient.h"

#include "TestService.h"

#include <curl/curl.h>

using tsy::testservice::TestService;

// Gives the value of the first header whose name matches regardless of case, or an empty array
// when none matches, so a header with an empty value looks the same as a missing one.
QByteArray HttpResult::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace
{
// libcurl's write callback appends each chunk to the result's body. Returning size * n tells
// libcurl that every byte was taken; any other count would make libcurl abort the transfer.
size_t collectBody(char *data, size_t size, size_t n, void *user)
{
    static_cast<HttpResult *>(user)->body.append(data, qsizetype(size * n));
    return size * n;
}

// libcurl's header callback runs once for each line of the head, the status line and the blank
// closing line included.
size_t collectHeader(char *data, size_t size, size_t n, void *user)
{
    auto *result = static_cast<HttpResult *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * n)).trimmed();
    if (line.startsWith("HTTP/"))
        result->headers.clear(); // a new response (after a redirect)
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        result->headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    return size * n;
}
} // namespace

HttpResult sendTo(const QString &baseUrl, const QString &caFile, const HttpRequest &request)
{
    HttpResult result;
    CURL *curl = curl_easy_init();
    // The target is appended as it is, so it carries its own leading slash and query.
    const QByteArray url = (baseUrl + request.target).toUtf8();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    if (request.trustCa)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    // Any body makes the transfer a POST, while CURLOPT_CUSTOMREQUEST still puts request.method on
    // the request line, for example a DELETE that has a body.
    if (request.method == "POST" || !request.body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only this pointer, so request.body must live until curl_easy_perform
        // returns. The explicit size also covers bodies that contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    curl_slist *headers = nullptr;
    QList<QByteArray> lines;
    if (!request.token.isEmpty())
        lines.append("Authorization: Bearer " + request.token.toUtf8());
    for (const auto &[name, value] : request.headers)
        lines.append(value.isEmpty() ? name + ";" : name + ": " + value);
    // An empty "Expect:" stops libcurl from adding "Expect: 100-continue" to bodies and waiting
    // for the server's interim reply.
    lines.append("Expect:");
    for (const QByteArray &line : lines)
        headers = curl_slist_append(headers, line.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    // When the transfer fails, curlCode is non-zero, and status stays 0 if no response arrived.
    result.curlCode = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The header list is freed only after the transfer, because libcurl reads it while sending.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

HttpResult send(const TestService &service, const HttpRequest &request)
{
    return sendTo(service.url(), service.caFile(), request);
}

HttpResult get(const TestService &service, const QString &target, const QString &token)
{
    HttpRequest r;
    r.target = target;
    r.token = token;
    return send(service, r);
}

HttpResult postJson(const TestService &service, const QString &target, const QByteArray &json, const QString &token)
{
    HttpRequest r;
    r.method = "POST";
    r.target = target;
    r.body = json;
    r.token = token;
    return send(service, r);
}
