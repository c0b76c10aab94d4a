#pragma once

#include "store/Records.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QWidget>

class QHBoxLayout;

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tsy
{

// The "+N" badge of a row that stands for N + 1 entries.
class CounterBadge : public QLabel
{
    Q_OBJECT
  public:
    explicit CounterBadge(qsizetype count, QWidget *parent = nullptr);
};

// One image attachment in the strip: its picture, 60 high, clipped to
// rounded corners. A click asks to view it; its menu offers "Delete Image".
class ImageTile : public QAbstractButton
{
    Q_OBJECT
  public:
    ImageTile(const FileUiTemp &file, QWidget *parent = nullptr);
    const FileUiTemp &file() const { return m_file; }
    QSize sizeHint() const override;

  Q_SIGNALS:
    void deleteRequested(const tsy::FileUiTemp &file);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    FileUiTemp m_file;
    QImage m_image;
};

// A clickable row on a rounded background, holding widgets in its layout.
class StripRow : public QAbstractButton
{
    Q_OBJECT
  public:
    explicit StripRow(const QString &accessibleName, QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QHBoxLayout *m_row;
};

// The attachments and links of the note being edited, between the header and
// the title: the image strip, the row of the other files and the links row,
// each shown only when it has something to show.
class AttachmentStrips : public QWidget
{
    Q_OBJECT
  public:
    explicit AttachmentStrips(QWidget *parent = nullptr);

    void setContent(const QList<FileUiTemp> &files, const QList<LinkLite> &links);
    QList<ImageTile *> imageTiles() const;
    QAbstractButton *filesRow() const { return m_filesRow; }
    QAbstractButton *linksRow() const { return m_linksRow; }
    // What the rows say, as the user reads them.
    QStringList filesRowTexts() const;
    QStringList linksRowTexts() const;

    // The host part of an address without "www."; "" without a host.
    static QString displayHost(const QString &linkUrl);

  Q_SIGNALS:
    void imageClicked(const tsy::FileUiTemp &file);
    void imageDeleteRequested(const tsy::FileUiTemp &file);
    void filesRowClicked();
    void linksRowClicked();

  private:
    QScrollArea *m_images;
    QWidget *m_imagesContent;
    QHBoxLayout *m_imagesRow;
    StripRow *m_filesRow;
    StripRow *m_linksRow;
};

} // namespace tsy
