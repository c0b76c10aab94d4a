#pragma once

#include "store/Entities.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;

namespace tsy
{

class LocalImageView;

// One thumbnail tile of the image strip: the picture fills the tile (aspect
// kept, overflow clipped); the whole tile is a button. A focused tile shows a
// ring over its edge that stands out on any picture.
class ImageStripTile : public QAbstractButton
{
    Q_OBJECT
  public:
    ImageStripTile(const Files &file, QWidget *parent = nullptr);
    LocalImageView *imageView() const { return m_image; }
    // The ring shown while the tile has the focus.
    QWidget *focusRing() const { return m_ring; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    LocalImageView *m_image;
    QWidget *m_ring;
};

// The image strip of a note row: up to five thumbnail tiles in one of five
// layouts by the number of images; with six or more, the fifth tile carries
// "+N", the number of images not shown. A tile asks to open the images sheet
// at its index. Nothing is drawn, and no space taken, without images.
class ImagesContainer : public QWidget
{
    Q_OBJECT
  public:
    ImagesContainer(const QList<Files> &noteFilesImages, std::function<void(int index)> openSheetImagesViewer,
                    QWidget *parent = nullptr);

    QList<ImageStripTile *> tiles() const { return m_tiles; }
    QLabel *badge() const { return m_badge; } // nullptr below six images

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void placeTiles();

    QList<Files> m_images;
    QList<ImageStripTile *> m_tiles;
    QLabel *m_badge = nullptr;
};

} // namespace tsy
