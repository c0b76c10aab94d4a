/*
 * Builds and shows the question asked before a note whose texts exceed the editor's limits opens:
 * overLimitLine writes one line per such text, and askToEditShortened joins them above a fixed
 * explanation in a window-modal box whose only path to `onAgree` is the "Edit Shortened" button.
 */
#include "LongTextQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace tsy
{

QString overLimitLine(const QString &fieldName, qsizetype limit)
{
    // Both %2 take the limit: ("title", 250) gives "The title has more than 250 characters; the
    // editor keeps the first 250."
    return QStringLiteral("The %1 has more than %2 characters; the editor keeps the first %2.")
        .arg(fieldName)
        .arg(limit);
}

QMessageBox *askToEditShortened(const QStringList &overLimitLines, std::function<void()> onAgree, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setObjectName(QStringLiteral("tooLongToEdit"));
    box->setWindowTitle(QStringLiteral("Note Too Long to Edit"));
    box->setText(QStringLiteral("Note Too Long to Edit"));
    box->setInformativeText(overLimitLines.join(QLatin1Char('\n')) +
                            QStringLiteral("\n\nIf you change such a field, saving stores only the part the "
                                           "editor shows and deletes the rest. A field you leave unchanged stays "
                                           "whole, and without a save the note stays as it is."));
    // The destructive role marks the button that can lead to text being cut.
    QPushButton *edit = box->addButton(QStringLiteral("Edit Shortened"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the Escape button, so Return or Escape leaves the note as it
    // is.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // buttonClicked comes for every button; only "Edit Shortened" runs onAgree, and the connection
    // lives as long as the box it is made on.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [edit, onAgree = std::move(onAgree)](QAbstractButton *clicked) {
                         if (clicked == edit && onAgree)
                             onAgree();
                     });
    // open() returns at once; the answer arrives later through the lambda above.
    box->open();
    return box;
}

} // namespace tsy
