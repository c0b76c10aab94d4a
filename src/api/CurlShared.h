#pragma once

#include <QByteArray>
#include <QList>
#include <curl/curl.h>

namespace tsy::curl
{

// One share handle for the whole process: cookies, DNS cache and TLS
// sessions, shared by every session and thread. (Open connections are pooled
// per sending thread instead; see UrlSession.cpp.)
CURLSH *shareHandle();

// Settings every easy handle gets: the shared state, the cookie engine,
// protocols, no redirects followed by curl, and TLS. Certificate and host-name checks stay on;
// TSY_CA_FILE adds one more CA file to the system's trust store.
void applyCommonOptions(CURL *easy);

} // namespace tsy::curl

namespace tsy
{

// The shared cookie storage: every cookie in Netscape format, and a way to
// delete every one of them.
QList<QByteArray> sharedCookies();
void deleteAllCookies();

} // namespace tsy
