#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tsy
{

// Loads images over HTTP(S) for the image views, once per URL: the responses
// go through one disk cache (QNetworkDiskCache in the cache folder, 10 GB)
// and decoded images stay in a memory cache (512 MB), so every view of the
// same URL shares one response. Loads of a URL already on its way join the
// running request. Extra CA certificates come from TSY_CA_FILE; certificate
// checks are never relaxed. Nothing of the network is set up before the
// first load (a window's start does not wait for it); the TLS settings (the
// system's certificates, read from disk) are then made on a thread of their
// own: loads asked before they are ready start once they are, so the first
// favicons of a list do not hold the window. Main thread only.
class ImageLoader : public QObject
{
    Q_OBJECT
  public:
    static ImageLoader &shared();

    // The decoded image when it is in the memory cache.
    QImage cachedImage(const QUrl &url) const;
    // Starts the load of url, or joins the one in flight; finished() follows.
    // A URL in the memory cache finishes at once (queued).
    void load(const QUrl &url, int timeoutMs = 60000);

    QNetworkAccessManager *network();
    // Forgets the decoded images (the disk cache stays).
    void clearMemoryCache();

  Q_SIGNALS:
    // image is null when the load failed or the data was not an image.
    void finished(const QUrl &url, const QImage &image);

  private:
    ImageLoader();
    void onReply(QNetworkReply *reply);
    // Starts making the TLS settings, once.
    void prepareSsl();
    // The TLS settings are ready: the loads asked meanwhile start.
    void sslReady();

    struct Waiting {
        QUrl url;
        int timeoutMs;
    };

    QNetworkAccessManager *m_network = nullptr; // made by network()
    QCache<QUrl, QImage> m_images;
    QHash<QUrl, QNetworkReply *> m_inFlight;
    // Made by its thread until m_sslReady (a QSslConfiguration loads the TLS
    // backend as it is made).
    std::optional<QSslConfiguration> m_ssl;
    bool m_sslPreparing = false;
    QPointer<QThread> m_sslPreparation;
    bool m_sslReady = false;
    QList<Waiting> m_waiting; // loads asked before then
};

} // namespace tsy
