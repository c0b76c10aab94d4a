#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

class QTimer;

namespace tsy
{

// Shows a local picture (a file or a Qt resource URL) loaded off the main
// thread, either fitted into the view whole (aspect kept, nothing cut; with
// fitWithoutEnlarging a smaller picture, a thumbnail, keeps its own size) or
// filling it (aspect kept, overflow clipped). Until it has loaded a small
// spinner turns in the middle; a file that does not decode as a picture
// shows the broken-picture sign instead. Decoded pictures are shared through
// a memory cache keyed by path and modification time.
class LocalImageView : public QWidget
{
    Q_OBJECT
  public:
    enum class Mode { fit, fitWithoutEnlarging, fill };
    explicit LocalImageView(Mode mode, QWidget *parent = nullptr);

    void setUrl(const QUrl &url);
    QUrl url() const { return m_url; }
    bool hasImage() const { return !m_image.isNull(); }
    // The file was read and is no picture.
    bool isBroken() const { return m_broken; }
    bool isLoading() const;
    QImage image() const { return m_image; }
    // Where the picture is drawn in the view (empty until loaded).
    QRect imageRect() const;

  Q_SIGNALS:
    void imageLoaded();
    void imageBroken();
    void clicked();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void onLoaded(const QUrl &url, const QImage &image);

    Mode m_mode;
    QUrl m_url;
    QImage m_image;
    bool m_broken = false;
    QTimer *m_spin;
    int m_angle = 0;
};

} // namespace tsy
