#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace tsy
{

// Loads images over HTTP(S) for the image views, once per URL: the responses
// go through one disk cache (QNetworkDiskCache in the cache folder, 10 GB)
// and decoded images stay in a memory cache (512 MB), so every view of the
// same URL shares one response. Loads of a URL already on its way join the
// running request. Extra CA certificates come from TSY_CA_FILE; certificate
// checks are never relaxed. Main thread only.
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

    QNetworkAccessManager *network() const { return m_network; }
    // Forgets the decoded images (the disk cache stays).
    void clearMemoryCache();

  Q_SIGNALS:
    // image is null when the load failed or the data was not an image.
    void finished(const QUrl &url, const QImage &image);

  private:
    ImageLoader();
    void onReply(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QCache<QUrl, QImage> m_images;
    QHash<QUrl, QNetworkReply *> m_inFlight;
};

} // namespace tsy
