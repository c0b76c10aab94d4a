#pragma once

#include <QFileDialog>

namespace tsy
{

// The dialog that asks where to save a file. A name typed without a folder
// ("~", "~root", "~.profile") is a file name in the folder shown: it is never
// expanded to a home folder, which would open that folder instead of saving.
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT
  public:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &folder = {});

  public Q_SLOTS:
    void accept() override;

  Q_SIGNALS:
    // The chosen path, cleaned (QFileDialog::fileSelected() gives it with
    // the "./" that keeps such a name in the folder).
    void pathChosen(const QString &path);
};

} // namespace tsy
