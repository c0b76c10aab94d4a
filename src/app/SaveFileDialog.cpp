#include "SaveFileDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace tsy
{

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption, const QString &folder)
    : QFileDialog(parent, caption, folder)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    connect(this, &QFileDialog::fileSelected, this,
            [this](const QString &path) { Q_EMIT pathChosen(QDir::cleanPath(path)); });
}

void SaveFileDialog::accept()
{
    // The dialog reads a typed name that starts with "~" as a home folder
    // (~ or ~user); "./" in front keeps it a name in the folder shown.
    auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString typed = name ? name->text() : QString();
    const bool tilde = typed.startsWith(u'~') && !typed.contains(u'/');
    if (tilde) {
        name->setText(QStringLiteral("./") + typed);
        // The home folder the name was read as stays selected in the lists.
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
    }
    QFileDialog::accept();
    if (tilde && name && isVisible())
        name->setText(typed); // still asking (a file of that name exists): as typed
}

} // namespace tsy
