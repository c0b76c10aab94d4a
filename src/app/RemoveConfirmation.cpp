/*
 * Builds and opens a warning box without blocking; only the Confirm button's click runs the
 * caller's removal callback.
 */
#include "app/RemoveConfirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace tsy
{

QMessageBox *openRemoveConfirmation(QWidget *parent, const QString &objectName, const QString &title,
                                    const QString &message, std::function<void()> onConfirm)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setObjectName(objectName);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    QPushButton *confirm = box->addButton(QStringLiteral("Confirm"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // With Cancel as both default and Escape button, neither Enter nor Escape can reach onConfirm.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The connection's context is parent, so the callback stops firing once parent is destroyed;
    // onConfirm is moved into the lambda, which outlives this call.
    QObject::connect(box, &QMessageBox::buttonClicked, parent,
                     [confirm, onConfirm = std::move(onConfirm)](QAbstractButton *clicked) {
                         if (clicked == confirm)
                             onConfirm();
                     });
    box->open();
    return box;
}

} // namespace tsy
