#pragma once

#include <QIcon>
#include <QImage>
#include <QUrl>
#include <QWidget>

namespace tsy
{

// Shows the image at a URL, loaded asynchronously through ImageLoader,
// stretched to the view; until it has loaded, or when loading fails, the
// placeholder icon is drawn centred instead.
class AsyncImageView : public QWidget
{
    Q_OBJECT
  public:
    explicit AsyncImageView(QWidget *parent = nullptr);

    void setPlaceholder(const QIcon &icon);
    void setUrl(const QUrl &url, int timeoutMs = 60000);
    QUrl url() const { return m_url; }
    bool hasImage() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }

  Q_SIGNALS:
    void imageLoaded();
    void loadFailed();

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void onFinished(const QUrl &url, const QImage &image);

    QUrl m_url;
    QImage m_image;
    QIcon m_placeholder;
};

} // namespace tsy
