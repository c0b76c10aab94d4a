#include "AccountSheetParts.h"

#include "app/SheetToasts.h"
#include "app/Theme.h"
#include "platform/Log.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tsy
{

QVBoxLayout *setUpSmallSheet(QDialog *sheet, const QString &objectName, const QString &title)
{
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setAccessibleName(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedSize(300, 180);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void attachRequestFailureToasts(ToastOverlay *overlay, QObject *model)
{
    attachSheetToast(overlay, model, "toastErrorNoInternet", true, makeToastNoInternet);
    attachSheetToast(overlay, model, "toastErrorServer", true, makeToastServerError);
    attachSheetToast(overlay, model, "toastErrorInvalidInputData", true, makeToastInvalidInputData);
}

void logRequestFailure(const char *step, TsyError error)
{
    qCCritical(lcMain, "%s: ОШИБКА %s", step, qUtf8Printable(QStringLiteral("TsyError.") + tsyErrorName(error)));
}

QPushButton *makeSheetButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *addSheetHeader(QBoxLayout *layout, const QString &title, QDialog *sheet)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 24, 0);
    auto *label = new QLabel(title, sheet);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    followNamedColor(label, QPalette::WindowText, QStringLiteral("txtColorMain"));
    row->addWidget(label);
    row->addStretch(1);
    QPushButton *close = makeSheetButton(QStringLiteral("Close"), sheet);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("ESC"));
    followNamedColor(close, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    return close;
}

QLineEdit *addSheetField(QBoxLayout *layout, const QString &placeholder, const QMargins &margins, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(fontSize13Field());
    field->setFrame(false);
    auto *box = new QVBoxLayout;
    box->setContentsMargins(margins);
    box->addWidget(field);
    layout->addLayout(box);
    return field;
}

QHBoxLayout *addSheetButtonRow(QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 8);
    row->addStretch(1);
    auto *holder = new QWidget;
    holder->setFixedHeight(44);
    holder->setLayout(row);
    auto *outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(holder);
    layout->addLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace tsy
