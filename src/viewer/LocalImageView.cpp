/*
 * Loads and paints one local picture in a chosen fit, with a spinner until it arrives. setUrl
 * first looks in a process-wide cache; on a miss it reads the file in a task started with
 * runUserInitiated and hands the image back through onLoaded, which drops results for a URL no
 * longer shown. The spinner timer doubles as the loading flag, and imageLoaded or imageBroken
 * tells the caller how loading ended.
 */
#include "LocalImageView.h"

#include "app/PictureSigns.h"
#include "app/Theme.h"
#include "platform/Completion.h"
#include "store/Queues.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace tsy
{

namespace
{
QString localPath(const QUrl &url)
{
    // Qt resource URLs become ":" paths that QImageReader can open; any other non-file URL gives
    // an empty path, so nothing is read.
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Path and modification time: a file replaced in place loads again.
QString cacheKey(const QString &path)
{
    return path + QLatin1Char('@') + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

QCache<QString, QImage> &imageCache()
{
    // Costs are image byte sizes, so the cache holds about 512 MiB of decoded pictures before it
    // evicts least recently used ones.
    static QCache<QString, QImage> cache(512 * 1024 * 1024);
    return cache;
}
} // namespace

LocalImageView::LocalImageView(Mode mode, QWidget *parent) : QWidget(parent), m_mode(mode), m_spin(new QTimer(this))
{
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void LocalImageView::setUrl(const QUrl &url)
{
    // Setting the same URL again is a no-op while it is shown or loading; after a failed load it
    // is read again.
    if (url == m_url && (!m_image.isNull() || m_spin->isActive()))
        return;
    m_url = url;
    m_image = QImage();
    m_broken = false;
    setToolTip({});
    const QString path = localPath(url);
    if (!path.isEmpty()) {
        const QString key = cacheKey(path);
        if (const QImage *cached = imageCache().object(key))
            m_image = *cached;
        if (m_image.isNull()) {
            auto loaded = completeOn<QImage>(this, [this, url, key](const QImage &image) {
                if (!image.isNull())
                    imageCache().insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
                // A failed decode is not cached, so a later setUrl retries the file.
                onLoaded(url, image);
            });
            runUserInitiated([path, loaded] {
                QImageReader reader(path);
                reader.setAutoTransform(true);
                loaded(reader.read());
            });
        }
    }
    // With no path or a cache miss the spinner starts; a URL that is not local keeps it turning,
    // since no load is started.
    if (m_image.isNull())
        m_spin->start();
    else
        m_spin->stop();
    update();
    if (!m_image.isNull())
        Q_EMIT imageLoaded();
}

void LocalImageView::onLoaded(const QUrl &url, const QImage &image)
{
    // A load that finishes after the URL changed is ignored, so a slow old read cannot replace the
    // newer picture.
    if (url != m_url)
        return;
    m_spin->stop();
    update();
    if (image.isNull()) {
        m_broken = true;
        setToolTip(brokenPictureText());
        Q_EMIT imageBroken();
        return;
    }
    m_image = image;
    Q_EMIT imageLoaded();
}

bool LocalImageView::isLoading() const
{
    return m_spin->isActive();
}

QRect LocalImageView::imageRect() const
{
    if (m_image.isNull() || m_image.width() == 0 || m_image.height() == 0)
        return {};
    QSize scaled =
        m_image.size().scaled(size(), m_mode == Mode::fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    // Example, 200x100 picture in an 800x600 view: fit gives 800x400 at (0, 100);
    // fitWithoutEnlarging keeps 200x100 at (300, 250); fill gives 1200x600 at (-200, 0), clipped
    // by paintEvent.
    if (m_mode == Mode::fitWithoutEnlarging && scaled.width() > m_image.width())
        scaled = m_image.size();
    return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

void LocalImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        painter.setClipRect(rect());
        painter.drawImage(imageRect(), m_image);
        return;
    }
    if (m_broken) {
        paintBrokenPictureSign(painter, rect());
        return;
    }
    // A half-size spinner: an arc turning around the middle.
    const int side = 16;
    const QRectF box(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
    QPen pen(icColorLight(), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt arc angles are in sixteenths of a degree; the start steps 30 degrees each 80 ms tick, so
    // the 270-degree arc turns once in 12 ticks, 960 ms.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void LocalImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts as a click only when it lands inside the view, so dragging out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace tsy
