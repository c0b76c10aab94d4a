/*
 * Shows a save refusal as a warning box over the editing sheet, with the title as both caption and
 * main text and the reason below it; the deleted-note refusal is one fixed case of it.
 */
#include "SaveRefusal.h"

#include <QMessageBox>

namespace tsy
{

void showSaveRefusal(QWidget *sheet, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Close, sheet);
    box->setInformativeText(message);
    box->setObjectName(QStringLiteral("saveRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box window-modal and returns at once, and WA_DeleteOnClose frees it when
    // closed.
    box->open();
}

void showNoteWasDeleted(QWidget *sheet)
{
    showSaveRefusal(sheet, QStringLiteral("Note Was Deleted"),
                    QStringLiteral("This note no longer exists, so your changes cannot be saved. Copy what you need, "
                                   "then close the editor."));
}

} // namespace tsy
