#pragma once

#include <QFileDialog>

namespace tsy
{

// The dialog that asks where to save a file. A name typed without a folder
// ("~", "~root", "~.profile") is a file name in the folder shown: it is never
// expanded to a home folder, which would open that folder instead of saving.
// The chosen path comes as QFileDialog::fileSelected() gives it; pass it
// through QDir::cleanPath() before showing it.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT
  public:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &folder = {});

  public Q_SLOTS:
    void accept() override;
};

} // namespace tsy
