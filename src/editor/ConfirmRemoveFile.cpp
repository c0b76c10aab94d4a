/*
 * Builds a warning box headed "Confirm Remove" with the file's name as its detail, plus Confirm
 * and Cancel buttons. open() shows it window-modal and returns at once, so the answer comes only
 * through the Confirm button's signal.
 */
#include "ConfirmRemoveFile.h"

#include <QMessageBox>
#include <QPushButton>

namespace tsy
{

void confirmRemoveFile(QWidget *parent, const FileUiTemp &file, std::function<void(const QString &fileId)> remove)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Confirm Remove"),
                                QStringLiteral("Confirm Remove"), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("confirmRemove"));
    box->setInformativeText(file.fileName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm = box->addButton(QStringLiteral("Confirm"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // The callback keeps a copy of the id and is tied to parent: it runs only while parent exists;
    // Cancel just closes the box.
    QObject::connect(confirm, &QPushButton::clicked, parent,
                     [fileId = file.fileId, remove = std::move(remove)] { remove(fileId); });
    box->open();
}

} // namespace tsy
