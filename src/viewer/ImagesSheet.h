#pragma once

#include "ImagesSheetModel.h"

#include <QDialog>

class QLabel;
class QToolButton;

namespace tsy
{

class LocalImageView;
class MaterialButton;
class ToastOverlay;

// The images sheet: one image of a note at a time, fitted into the sheet.
// The arrows (and Left/Right) step through the images without wrapping,
// "Copy Image" (Ctrl+C) puts the full-size image on the clipboard, a click on
// the image hides or shows the controls, "Close" and Escape close it.
class ImagesSheet : public QDialog
{
    Q_OBJECT
  public:
    ImagesSheet(int index, const QList<Files> &images, QWidget *parent = nullptr);

    ImagesSheetModel *model() const { return m_model; }
    LocalImageView *imageView() const { return m_image; }
    MaterialButton *copyButton() const { return m_copy; }
    MaterialButton *closeButton() const { return m_close; }
    QToolButton *previousArrow() const { return m_previous; }
    QToolButton *nextArrow() const { return m_next; }
    MaterialButton *counter() const { return m_counter; }
    ToastOverlay *toasts() const { return m_toasts; }

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void refresh();
    void placeControls();

    ImagesSheetModel *m_model;
    LocalImageView *m_image;
    MaterialButton *m_copy;
    MaterialButton *m_close;
    QToolButton *m_previous;
    QToolButton *m_next;
    MaterialButton *m_counter;
    ToastOverlay *m_toasts;
};

} // namespace tsy
