/*
 * Loads an image by first answering from the memory cache, then joining a request already in
 * flight, then finishing at once with a null image for an invalid or non-HTTP URL. While the TLS
 * settings are not yet made, it queues the URL. Otherwise it sends a GET through the disk-cached
 * network manager. sslReady() empties that queue by calling load() again, which now reaches the
 * request step. onReply() decodes the body, stores a non-null result in the memory cache and emits
 * finished() for the URL, with a null image on failure.
 */
#include "ImageLoader.h"

#include "platform/Log.h"
#include "platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace tsy
{

namespace
{
// Cost is counted in bytes of decoded image (see onReply), so this caps the decoded images at
// about 512 MB in all.
constexpr qint64 memoryCapacity = 512000000;
constexpr qint64 diskCapacity = 10000000000;

// The system's default CAs plus any file named by TSY_CA_FILE. A file that yields no certificate
// is only warned about, and the defaults are still used.
QSslConfiguration sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QString caFile = qEnvironmentVariable("TSY_CA_FILE");
    if (!caFile.isEmpty() && !configuration.addCaCertificates(caFile))
        qCWarning(lcMain, "TSY_CA_FILE: no certificate read from %s", qUtf8Printable(caFile));
    return configuration;
}
} // namespace

ImageLoader &ImageLoader::shared()
{
    static ImageLoader *instance = new ImageLoader; // lives as long as the process
    return *instance;
}

ImageLoader::ImageLoader()
{
    m_images.setMaxCost(memoryCapacity);
}

QNetworkAccessManager *ImageLoader::network()
{
    if (m_network)
        return m_network;
    // Made on first use and owned by this object. Its finished signal is the only path to
    // onReply().
    m_network = new QNetworkAccessManager(this);
    auto *cache = new QNetworkDiskCache(m_network);
    // Private like the rest of the user's data: the cached favicons name the
    // domains of the user's links.
    const QString folder = imageCacheFolder();
    // The parent folder is made private first, so no step of the cache's path is left open.
    makePrivateFolder(QFileInfo(folder).absolutePath());
    makePrivateFolder(folder);
    cache->setCacheDirectory(folder);
    makePrivateTree(folder); // the cache lays out its folders as it is given one
    cache->setMaximumCacheSize(diskCapacity);
    m_network->setCache(cache);
    connect(m_network, &QNetworkAccessManager::finished, this, &ImageLoader::onReply);
    return m_network;
}

void ImageLoader::prepareSsl()
{
    // exchange hands back the old value, so only the first call starts the thread. Later calls,
    // during or after preparation, return here.
    if (std::exchange(m_sslPreparing, true))
        return;
    // The TLS settings read the system's certificates from disk: some 20 ms
    // that would otherwise hold the window at the first favicon of a list.
    QThread *prepare = QThread::create([this] { m_ssl = sslConfiguration(); });
    m_sslPreparation = prepare;
    connect(prepare, &QThread::finished, this, [this, prepare] {
        prepare->deleteLater();
        sslReady();
    });
    // An application that ends meanwhile waits for it: the TLS library it
    // loads goes with the application object.
    qAddPostRoutine([] {
        // m_sslPreparation is a QPointer, so once the thread has been deleted it reads null and
        // nothing is waited on.
        if (QThread *running = shared().m_sslPreparation)
            running->wait();
    });
    prepare->start();
}

void ImageLoader::sslReady()
{
    m_sslReady = true;
    // The queue is taken out before the loads run; with m_sslReady now true, load() sends requests
    // instead of appending here again.
    for (const Waiting &waiting : std::exchange(m_waiting, {}))
        load(waiting.url, waiting.timeoutMs);
}

QImage ImageLoader::cachedImage(const QUrl &url) const
{
    const QImage *image = m_images.object(url);
    return image ? *image : QImage();
}

void ImageLoader::clearMemoryCache()
{
    m_images.clear();
}

void ImageLoader::load(const QUrl &url, int timeoutMs)
{
    // Even a memory hit is emitted through a zero timer, so finished() always comes after load()
    // returns, as it does for a network load.
    if (m_images.contains(url)) {
        const QImage image = *m_images.object(url);
        QTimer::singleShot(0, this, [this, url, image] { Q_EMIT finished(url, image); });
        return;
    }
    // A second load of the same URL sends nothing; the one reply's finished() carries the URL to
    // every listener.
    if (m_inFlight.contains(url))
        return;
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        QTimer::singleShot(0, this, [this, url] { Q_EMIT finished(url, QImage()); });
        return;
    }
    if (!m_sslReady) {
        prepareSsl();
        // A URL already waiting keeps its first timeout; its duplicate is dropped.
        const bool asked = std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                       [&url](const Waiting &waiting) { return waiting.url == url; });
        if (!asked)
            m_waiting.append({url, timeoutMs});
        return;
    }
    QNetworkRequest request(url);
    // PreferCache answers from the disk cache even when the entry is stale, and only fetches what
    // the cache lacks.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setTransferTimeout(timeoutMs);
    request.setSslConfiguration(*m_ssl);
    m_inFlight.insert(url, network()->get(request));
}

void ImageLoader::onReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QUrl url = reply->request().url();
    // Removed only when this is the reply recorded for the URL.
    if (m_inFlight.value(url) == reply)
        m_inFlight.remove(url);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        image.loadFromData(reply->readAll());
        if (!image.isNull())
            m_images.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    // Also emitted on a network error or undecodable data, with a null image.
    Q_EMIT finished(url, image);
}

} // namespace tsy
