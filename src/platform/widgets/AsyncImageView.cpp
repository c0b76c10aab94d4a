/*
 * Shows one image that ImageLoader fetches, drawing the placeholder icon until it arrives or when
 * it fails. setUrl first takes the loader's cached image and asks the loader for a load only when
 * that is null. Every view hears the shared loader's finished signal for every URL and keeps only
 * the answer for its own URL.
 */
#include "AsyncImageView.h"

#include "ImageLoader.h"

#include <QPainter>

namespace tsy
{

AsyncImageView::AsyncImageView(QWidget *parent) : QWidget(parent)
{
    // The shared loader lives beyond this view, so the connection ends when the view is destroyed.
    connect(&ImageLoader::shared(), &ImageLoader::finished, this, &AsyncImageView::onFinished);
}

void AsyncImageView::setPlaceholder(const QIcon &icon)
{
    m_placeholder = icon;
    update();
}

void AsyncImageView::setUrl(const QUrl &url, int timeoutMs)
{
    // The same URL again changes nothing and starts no second load.
    if (url == m_url)
        return;
    m_url = url;
    m_image = ImageLoader::shared().cachedImage(url);
    update();
    // A cache hit shows its image at once and emits no imageLoaded.
    if (m_image.isNull())
        ImageLoader::shared().load(url, timeoutMs);
}

void AsyncImageView::onFinished(const QUrl &url, const QImage &image)
{
    // A failure arriving while an image is already shown keeps that image; imageLoaded fires only
    // when the first image replaces none.
    if (url != m_url || (!m_image.isNull() && image.isNull()))
        return;
    const bool hadImage = !m_image.isNull();
    m_image = image;
    update();
    if (!image.isNull() && !hadImage)
        Q_EMIT imageLoaded();
    else if (image.isNull())
        Q_EMIT loadFailed();
}

void AsyncImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_image);
    } else if (!m_placeholder.isNull()) {
        m_placeholder.paint(&painter, rect());
    }
}

} // namespace tsy
