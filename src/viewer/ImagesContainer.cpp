/*
 * Builds the image strip of a note row: one button tile for each of the first five images at most,
 * placed by placeTiles in one of five arrangements, and a "+N" badge over the fifth tile when
 * there are more. Each tile's picture and focus ring are children that let mouse events pass, so
 * clicks and focus stay on the tile itself. Layout runs from the constructor and again on every
 * resize, because the tile widths come from the strip's width.
 */
#include "ImagesContainer.h"

#include "LocalImageView.h"
#include "app/PictureSigns.h"
#include "app/ScreenHooks.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "store/WorkFolders.h"

#include <QLabel>
#include <QPainter>

namespace tsy
{

namespace
{
// The ring of a focused tile, drawn over its picture.
class TileFocusRing : public QWidget
{
  public:
    using QWidget::QWidget;

  protected:
    // Paints only while shown; the tile shows it on focus-in, hides it on focus-out and keeps its
    // geometry equal to the tile's.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintPictureFocusRing(painter, rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
};
} // namespace

ImageStripTile::ImageStripTile(const Files &file, QWidget *parent)
    : QAbstractButton(parent), m_image(new LocalImageView(LocalImageView::Mode::fill, this)),
      m_ring(new TileFocusRing(this))
{
    // Both children let mouse events pass, so a press anywhere on the tile reaches the button and
    // emits clicked.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
    m_image->setUrl(getThumbUri(file.fileId, file.fileName, file.fileTmpPath).value_or(QUrl()));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Image ") + shownName(file.fileName));
    setToolTip(shownName(file.fileName));
}

void ImageStripTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Children do not follow their parent's size, so both are stretched over the whole tile here.
    m_image->setGeometry(rect());
    m_ring->setGeometry(rect());
}

// QAbstractButton::paintEvent is pure virtual, so this empty override is required; the button
// draws no frame or label of its own.
void ImageStripTile::paintEvent(QPaintEvent *)
{
    // The picture is the tile's child; the ring is drawn above it.
}

void ImageStripTile::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    m_ring->raise();
    m_ring->show();
}

void ImageStripTile::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    m_ring->hide();
}

ImagesContainer::ImagesContainer(const QList<Files> &noteFilesImages, std::function<void(int)> openSheetImagesViewer,
                                 QWidget *parent)
    : QWidget(parent), m_images(noteFilesImages)
{
    // Tiles are made for the first five images at most; the rest only count toward the badge.
    const int shown = qMin<int>(5, m_images.size());
    for (int i = 0; i < shown; ++i) {
        auto *tile = new ImageStripTile(m_images[i], this);
        // i is captured by value, so each tile opens the sheet at its own index; an empty callback
        // makes the click do nothing.
        connect(tile, &QAbstractButton::clicked, this, [openSheetImagesViewer, i] {
            if (openSheetImagesViewer)
                openSheetImagesViewer(i);
        });
        m_tiles << tile;
    }
    // With six or more images, five tiles exist by now, so placeTiles can use m_tiles[4]; eight
    // images give "+3".
    if (m_images.size() >= 6) {
        m_badge = new QLabel(QStringLiteral("+%1").arg(m_images.size() - 5), this);
        QFont font = fontSize13Counter();
        font.setBold(true);
        m_badge->setFont(font);
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setFixedSize(48, 48);
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents); // a click opens image 4
        // The badge colours follow the current scheme, so they are set now and again on every
        // schemeChanged; m_badge as the connection's context ends the connection when the badge is
        // destroyed.
        const auto paint = [badge = m_badge] {
            QColor material = bgColorMain();
            material.setAlphaF(0.8);
            badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 24px; }")
                                     .arg(material.name(QColor::HexArgb), txtColorMain().name(QColor::HexArgb)));
        };
        paint();
        connect(&themeNotifier(), &ThemeNotifier::schemeChanged, m_badge, paint);
    }
    setFixedHeight(imageStripHeight(int(m_images.size())));
    setVisible(!m_images.isEmpty());
    placeTiles();
}

void ImagesContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

void ImagesContainer::placeTiles()
{
    const int count = int(m_tiles.size());
    if (count == 0)
        return;
    const int top = 8;
    const int w = width();
    // The two columns are split with a 4-pixel gap: at width 401, half is 200, the left column is
    // 198 wide and the right one starts at 202 and is 199 wide; qMax keeps widths from going
    // negative on tiny strips.
    const int half = w / 2;
    const int leftWidth = qMax(0, half - 2);
    const int rightX = half + 2;
    const int rightWidth = qMax(0, w - rightX);
    if (count == 1) {
        m_tiles[0]->setGeometry(0, top, w, 240);
    } else if (count == 2) {
        m_tiles[0]->setGeometry(0, top, leftWidth, 200);
        m_tiles[1]->setGeometry(rightX, top, rightWidth, 200);
    } else if (count == 3) {
        m_tiles[0]->setGeometry(0, top, leftWidth, 360);
        m_tiles[1]->setGeometry(rightX, top, rightWidth, 178);
        // Stacked tiles are 178 high with a 4-pixel gap, so 178 + 4 + 178 ends at 360, level with
        // the tall left tile.
        m_tiles[2]->setGeometry(rightX, top + 182, rightWidth, 178);
    } else {
        m_tiles[0]->setGeometry(0, top, leftWidth, 178);
        m_tiles[1]->setGeometry(0, top + 182, leftWidth, 178);
        if (count == 4) {
            m_tiles[2]->setGeometry(rightX, top, rightWidth, 178);
            m_tiles[3]->setGeometry(rightX, top + 182, rightWidth, 178);
        } else {
            // Five tiles: three tiles 118 high at offsets 0, 122 and 244 fill 362 pixels on the
            // right.
            m_tiles[2]->setGeometry(rightX, top, rightWidth, 118);
            m_tiles[3]->setGeometry(rightX, top + 122, rightWidth, 118);
            m_tiles[4]->setGeometry(rightX, top + 244, rightWidth, 118);
        }
    }
    if (m_badge) {
        const QRect fifth = m_tiles[4]->geometry();
        // The 48×48 badge is centred on the fifth tile and raised above it.
        m_badge->move(fifth.center().x() - 24, fifth.center().y() - 24);
        m_badge->raise();
    }
}

} // namespace tsy
