#pragma once

#include "store/Records.h"

#include <QAbstractButton>
#include <optional>

namespace tsy
{

// The main button of a files sheet row: the file's name and size on a
// rounded card, and the icon of its download state (a box with an arrow to
// download, a cross to cancel with the share received drawn under the row,
// a folder to reveal the downloaded file).
class FileRowButton : public QAbstractButton
{
    Q_OBJECT
  public:
    FileRowButton(bool editMode, QWidget *parent = nullptr);

    void setRow(const FileUiTempDownloaded &row, std::optional<double> progress);
    const FileUiTempDownloaded &row() const { return m_row; }
    std::optional<double> progress() const { return m_progress; }
    // "arrow.down.square", "xmark.circle" or "folder"
    QString stateSymbol() const;
    QString sizeText() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    bool m_editMode;
    FileUiTempDownloaded m_row;
    std::optional<double> m_progress;
};

// The byte count as the files list shows it ("12 KB", "3.4 MB").
QString formatByteCount(qint64 bytes);

} // namespace tsy
