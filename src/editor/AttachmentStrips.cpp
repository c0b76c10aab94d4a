/*
 * Builds the attachment part of the note editor. setContent splits the files into images and
 * others, then rebuilds the image strip's tiles, the files row and the links row from nothing,
 * hiding each part that has nothing to show. Each tile reads its thumbnail once, when it is made,
 * and paints it cropped to fill its rounded shape, or a broken-picture sign when it does not
 * decode. The rows are StripRow buttons that paint their own rounded background and hold
 * plain-text labels in named theme colours. The text readers walk the visible labels, so they
 * report what the last setContent built.
 */
#include "AttachmentStrips.h"

#include "EditorRecords.h"
#include "app/PictureSigns.h"
#include "app/SharedViews.h"
#include "app/ShownName.h"
#include "app/Theme.h"
#include "store/WorkFolders.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

// The height of every image tile; the strip's scroll area is this plus 14.
constexpr int tileHeight = 60;

// Returns a null image when there is no thumbnail address or the file does not decode; the tile's
// tooltip and paint treat a null image as a broken picture.
QImage thumbnailOf(const FileUiTemp &file)
{
    const std::optional<QUrl> uri = getThumbUri(file.fileId, file.fileName, file.fileTmpPath);
    if (!uri)
        return {};
    // An address that is not a local file is read as a Qt resource, its path behind ':'.
    const QString path = uri->isLocalFile() ? uri->toLocalFile() : QLatin1Char(':') + uri->path();
    QImageReader reader(path);
    // Applies the orientation the file records, so the picture is read the way up it is shown.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only pictures taller than 120 are decoded smaller, to 120 high with the width in proportion
    // (the 100000 width never binds): a 4000x3000 photo is read as 160x120, while a 200x100 one
    // keeps its size.
    if (size.isValid() && size.height() > tileHeight * 2)
        reader.setScaledSize(size.scaled(QSize(100000, tileHeight * 2), Qt::KeepAspectRatio));
    return reader.read();
}

// Empties a layout; its widgets go later, as one of them may be the sender
// of the signal that led here.
void clearLayout(QLayout *layout)
{
    // Takes items from the front until none is left; a nested layout is emptied the same way
    // before its item is deleted.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once so it leaves the screen now, though it is deleted only when control
            // returns to the event loop.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// A line of a row in the theme's colour of that name, following the scheme.
QLabel *rowLabel(const QString &text, const QString &colorName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(fontSize13());
    label->setForegroundRole(QPalette::WindowText);
    followNamedColor(label, QPalette::WindowText, colorName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString ellipsized(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

// ---- StripRow ----

StripRow::StripRow(const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_row->setSpacing(0);
}

// A pressed row is more opaque (0.9 against 0.7); focus adds a 1.5-wide highlight outline on the
// same 8-radius shape.
void StripRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = bgColorItemPopover();
    background.setAlphaF(isDown() ? 0.9 : 0.7);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, background);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(path);
    }
}

// ---- CounterBadge ----

CounterBadge::CounterBadge(qsizetype count, QWidget *parent)
    : QLabel(QString::asprintf("+%lld", static_cast<long long>(count - 1)), parent)
{
    // The text shows count - 1, the first entry being shown in the row itself: a row for 3 entries
    // reads "+2".
    setFont(fontSize13());
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(32);
    setFixedHeight(20);
    setContentsMargins(8, 0, 8, 0);
    // The colours are fixed into the style sheet when the badge is made.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; }")
                      .arg(txtColorCounter().name(), bgColorCounter().name()));
}

// ---- ImageTile ----

ImageTile::ImageTile(const FileUiTemp &file, QWidget *parent)
    : QAbstractButton(parent), m_file(file), m_image(thumbnailOf(file))
{
    setAccessibleName(shownName(file.fileName));
    // A picture that did not decode says so in its tooltip, under its name.
    setToolTip(m_image.isNull() ? shownName(file.fileName) + QLatin1Char('\n') + brokenPictureText()
                                : shownName(file.fileName));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed; the width comes from sizeHint, at least square.
    setFixedHeight(tileHeight);
    setMinimumWidth(tileHeight);
}

QSize ImageTile::sizeHint() const
{
    // Without a picture the tile is square.
    if (m_image.isNull() || m_image.height() == 0)
        return {tileHeight, tileHeight};
    // The width in proportion to the picture at 60 high, kept within 30 to 180: a 160x120
    // thumbnail gives 80, a 1000x100 one gives 600 and is cut to 180, a 10x200 one gives 3 and is
    // raised to 30.
    const int width = m_image.width() * tileHeight / m_image.height();
    return {std::clamp(width, tileHeight / 2, tileHeight * 3), tileHeight};
}

void ImageTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    // Everything painted below is clipped to corners of radius 4.
    painter.setClipPath(clip);
    if (m_image.isNull()) {
        // A file that does not decode: the sign the viewer's strips show, on
        // a faint tint of its own colour (it keeps its contrast in either
        // scheme).
        QColor tint = icColorLight();
        tint.setAlphaF(0.15);
        painter.fillRect(rect(), tint);
        paintBrokenPictureSign(painter, rect());
    } else {
        // Fill the tile, cropping what does not fit.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, m_image);
    }
    if (hasFocus())
        paintPictureFocusRing(painter, rect(), palette().color(QPalette::Active, QPalette::Highlight));
}

void ImageTile::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // The menu deletes itself when closed; popup does not wait, so the action's signal reaches the
    // tile later.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove =
        menu->addAction(symbolIcon(QStringLiteral("trash"), icColorMain()), QStringLiteral("Delete Image"));
    // AttachmentStrips forwards this as imageDeleteRequested.
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(m_file); });
    menu->popup(event->globalPos());
}

// ---- AttachmentStrips ----

AttachmentStrips::AttachmentStrips(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Scrolls sideways only; as its widget resizes with it, the stretch setContent puts after the
    // tiles packs them to the left when they all fit.
    m_images = new QScrollArea(this);
    m_images->setAccessibleName(QStringLiteral("Images"));
    m_images->setFrameShape(QFrame::NoFrame);
    m_images->setWidgetResizable(true);
    m_images->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_images->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_images->setFixedHeight(tileHeight + 14);
    m_imagesContent = new QWidget;
    m_imagesContent->setAutoFillBackground(false);
    m_imagesRow = new QHBoxLayout(m_imagesContent);
    m_imagesRow->setContentsMargins(0, 0, 0, 0);
    m_images->setWidget(m_imagesContent);
    // Neither the content nor the viewport fills its background, so what lies behind the strip
    // shows through.
    m_images->viewport()->setAutoFillBackground(false);
    column->addWidget(m_images);

    m_filesRow = new StripRow(QStringLiteral("Files"), this);
    m_filesRow->row()->setContentsMargins(10, 12, 10, 12);
    connect(m_filesRow, &StripRow::clicked, this, &AttachmentStrips::filesRowClicked);
    column->addWidget(m_filesRow);

    m_linksRow = new StripRow(QStringLiteral("Links"), this);
    m_linksRow->row()->setContentsMargins(10, 10, 10, 10);
    connect(m_linksRow, &StripRow::clicked, this, &AttachmentStrips::linksRowClicked);
    column->addWidget(m_linksRow);
    // Starts with all three parts hidden.
    setContent({}, {});
}

QString AttachmentStrips::displayHost(const QString &linkUrl)
{
    return QUrl(linkUrl).host().remove(QStringLiteral("www."));
}

void AttachmentStrips::setContent(const QList<FileUiTemp> &files, const QList<LinkLite> &links)
{
    QList<FileUiTemp> images;
    QList<FileUiTemp> others;
    for (const FileUiTemp &file : files)
        (isImageAttachment(file) ? images : others) << file;

    // Each call rebuilds all three parts; the old widgets are hidden now and deleted later.
    clearLayout(m_imagesRow);
    // New tiles join the end of the window's focus chain; Tab reaches them
    // where they stand, before the files and links rows.
    QWidget *focusBefore = m_images;
    for (const FileUiTemp &image : images) {
        auto *tile = new ImageTile(image, m_imagesContent);
        connect(tile, &ImageTile::clicked, this, [this, image] { Q_EMIT imageClicked(image); });
        connect(tile, &ImageTile::deleteRequested, this, &AttachmentStrips::imageDeleteRequested);
        m_imagesRow->addWidget(tile);
        // Each tile is put right after the one before it, the first right after the scroll area.
        QWidget::setTabOrder(focusBefore, tile);
        focusBefore = tile;
    }
    m_imagesRow->addStretch(1);
    m_images->setVisible(!images.isEmpty());

    // This is the m_row made in StripRow's constructor, hence the casts to QHBoxLayout below.
    QLayout *filesLayout = m_filesRow->layout();
    clearLayout(filesLayout);
    if (!others.isEmpty()) {
        auto *icon = new QLabel(m_filesRow);
        icon->setPixmap(symbolIcon(QStringLiteral("paperclip"), icColorLightPopover()).pixmap(16, 16));
        filesLayout->addWidget(icon);
        static_cast<QHBoxLayout *>(filesLayout)->addSpacing(8);
        // Only the first other file is shown: its name cut to 360 pixels, then its size with one
        // decimal in 1024-based units, so 1536000 bytes reads about 1.5 MB.
        filesLayout->addWidget(rowLabel(ellipsized(shownName(others.first().fileName), fontSize13(), 360),
                                        QStringLiteral("txtColorMain"), m_filesRow));
        static_cast<QHBoxLayout *>(filesLayout)->addSpacing(4);
        filesLayout->addWidget(
            rowLabel(QLocale().formattedDataSize(others.first().fileSize, 1, QLocale::DataSizeTraditionalFormat),
                     QStringLiteral("txtColorLightPopover"), m_filesRow));
        static_cast<QHBoxLayout *>(filesLayout)->addStretch(1);
        // The badge counts the files not named; a single file gets none.
        if (others.size() > 1)
            filesLayout->addWidget(new CounterBadge(others.size(), m_filesRow));
    }
    m_filesRow->setVisible(!others.isEmpty());

    QLayout *linksLayout = m_linksRow->layout();
    clearLayout(linksLayout);
    if (!links.isEmpty()) {
        // Only the first link is shown: its favicon, its title line cut to 420 pixels and its host
        // below it.
        const LinkLite &first = links.first();
        linksLayout->addWidget(new FaviconView(first.linkUrl, icColorLightPopover(), m_linksRow));
        static_cast<QHBoxLayout *>(linksLayout)->addSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(
            rowLabel(ellipsized(shownLinkName(first.title, first.linkUrl), fontSize13(), 420),
                     QStringLiteral("txtColorMain"), m_linksRow));
        texts->addWidget(rowLabel(displayHost(first.linkUrl), QStringLiteral("txtColorLightPopover"), m_linksRow));
        // Stretch 1 gives the texts the free width, so a badge sits at the row's right end.
        static_cast<QHBoxLayout *>(linksLayout)->addLayout(texts, 1);
        if (links.size() > 1)
            linksLayout->addWidget(new CounterBadge(links.size(), m_linksRow));
    }
    m_linksRow->setVisible(!links.isEmpty());
}

QList<ImageTile *> AttachmentStrips::imageTiles() const
{
    QList<ImageTile *> tiles;
    // findChildren also finds tiles cleared from the layout but not yet deleted; they are hidden,
    // so the isHidden test leaves them out.
    for (ImageTile *tile : m_imagesContent->findChildren<ImageTile *>())
        if (!tile->isHidden())
            tiles << tile;
    return tiles;
}

namespace
{
QStringList labelTexts(QWidget *row)
{
    QStringList texts;
    // Leaves out hidden labels, which a rebuilt row leaves until they are deleted, and empty ones
    // such as the files row's icon, which holds only a pixmap; a badge's "+N" is included.
    for (QLabel *label : row->findChildren<QLabel *>())
        if (!label->isHidden() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}
} // namespace

QStringList AttachmentStrips::filesRowTexts() const
{
    return labelTexts(m_filesRow);
}

QStringList AttachmentStrips::linksRowTexts() const
{
    return labelTexts(m_linksRow);
}

} // namespace tsy
