#include "CurlShared.h"

#include "platform/Log.h"

#include <QFile>
#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <set>

namespace tsy::curl
{

namespace
{

// One mutex per kind of shared data, as libcurl's share interface asks.
std::array<std::mutex, CURL_LOCK_DATA_LAST> shareMutexes;

void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *)
{
    shareMutexes[size_t(data)].lock();
}

void unlockShare(CURL *, curl_lock_data data, void *)
{
    shareMutexes[size_t(data)].unlock();
}

// The path of TSY_CA_FILE, read at each call; the returned pointer stays
// valid for the life of the process (curl keeps it for the transfer).
const QByteArray *extraCaFile()
{
    static std::mutex mutex;
    static std::set<QByteArray> seen;
    const QByteArray path = QFile::encodeName(qEnvironmentVariable("TSY_CA_FILE"));
    if (path.isEmpty())
        return nullptr;
    std::lock_guard lock(mutex);
    return &*seen.insert(path).first;
}

// Adds the extra CA to the trust store curl has already filled with the system's.
CURLcode addExtraCa(CURL *, void *sslContext, void *userData)
{
    const auto *path = static_cast<const QByteArray *>(userData);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    if (!store || X509_STORE_load_file(store, path->constData()) != 1)
        qCWarning(lcMain, "the CA file of TSY_CA_FILE could not be loaded: %s", path->constData());
    return CURLE_OK;
}

} // namespace

CURLSH *shareHandle()
{
    static CURLSH *share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURLSH *handle = curl_share_init();
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        // No CURL_LOCK_DATA_CONNECT: libcurl's shared connection cache is not
        // safe for concurrent threads; each sending thread pools its own.
        return handle;
    }();
    return share;
}

void applyCommonOptions(CURL *easy)
{
    curl_easy_setopt(easy, CURLOPT_SHARE, shareHandle());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the in-memory cookie engine
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are judged and followed by the session itself (UrlSession::send).
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    if (const QByteArray *caFile = extraCaFile()) {
        // Without the store cache every connection gets a fresh system store,
        // so the extra CA is added to it exactly once.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, caFile);
    }
}

} // namespace tsy::curl

namespace tsy
{

namespace
{
struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
} // namespace

QList<QByteArray> sharedCookies()
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, curl::shareHandle());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_slist *list = nullptr;
    QList<QByteArray> cookies;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist *item = list; item; item = item->next)
            cookies.append(QByteArray(item->data));
    }
    curl_slist_free_all(list);
    return cookies;
}

void deleteAllCookies()
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, curl::shareHandle());
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

} // namespace tsy
