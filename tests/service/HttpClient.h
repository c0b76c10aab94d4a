#pragma once

// A small blocking HTTPS client (libcurl) for the service's own tests, so that
// the server is checked against a client of another make than the app's.

#include "Recording.h"

#include <QByteArray>
#include <QString>

namespace tsy::testservice
{
class TestService;
}

struct HttpResult {
    int curlCode = 0; // CURLE_OK is 0
    long status = 0;
    tsy::testservice::HeaderList headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

struct HttpRequest {
    QByteArray method = "GET";
    QString target; // path and query, "/api/get_profile"
    QByteArray body;
    tsy::testservice::HeaderList headers;
    QString token; // adds "Authorization: Bearer <token>" when not empty
    bool followRedirects = false;
    bool trustCa = true; // false: only the system's CAs
    long timeoutMs = 10000;
};

HttpResult send(const tsy::testservice::TestService &service, const HttpRequest &request);
HttpResult sendTo(const QString &baseUrl, const QString &caFile, const HttpRequest &request);

// Shorthands.
HttpResult get(const tsy::testservice::TestService &service, const QString &target, const QString &token = {});
HttpResult postJson(const tsy::testservice::TestService &service, const QString &target, const QByteArray &json,
                    const QString &token = {});
