#include "LongTextQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace tsy
{

QString overLimitLine(const QString &fieldName, qsizetype limit)
{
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
                            QStringLiteral("\n\nSaving in the editor would store only that part and delete the "
                                           "rest. Without a save the note stays as it is."));
    QPushButton *edit = box->addButton(QStringLiteral("Edit Shortened"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [edit, onAgree = std::move(onAgree)](QAbstractButton *clicked) {
                         if (clicked == edit && onAgree)
                             onAgree();
                     });
    box->open();
    return box;
}

} // namespace tsy
