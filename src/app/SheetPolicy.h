#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

namespace tsy
{

class ViewModelGlobalShowDocs;

// One of the two legal texts in a scrolling sheet: "Privacy Policy" (asset
// "pp") for docType 0, "Terms & Conditions" (asset "terms") otherwise. Its
// "Close" (and Escape) clears showDocument; docType is left as it is.
class SheetPolicy : public QDialog
{
    Q_OBJECT
  public:
    SheetPolicy(ViewModelGlobalShowDocs *vmGlobalShowDocs, QWidget *parent);

    QString title() const;
    QString text() const;

    // Presents a SheetPolicy over `window` while the model's showDocument is
    // true; the sign-in and settings screens call it once for their model.
    static void presentWhileShown(QWidget *window, ViewModelGlobalShowDocs *vmGlobalShowDocs);

  protected:
    void done(int result) override;

  private:
    QPointer<ViewModelGlobalShowDocs> m_docs;
    QLabel *m_title;
    QLabel *m_text;
};

} // namespace tsy
