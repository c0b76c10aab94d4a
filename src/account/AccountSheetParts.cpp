/*
 * Builds the shared widgets of the account sheets: a fixed-size sheet column, a header with Close,
 * a body for toasts, text fields wrapped in margin holders and a bottom button row. A key filter
 * moves the focus on Return from one field to the next. A helper writes the failure log line.
 */
#include "AccountSheetParts.h"

#include "app/NoFilesHere.h"
#include "app/PlainKeys.h"
#include "app/Theme.h"
#include "platform/Log.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
    // Fixed at 300 by 180 px; the column has no margins or spacing, so each part added to it
    // brings its own.
    sheet->setFixedSize(300, 180);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

namespace
{

// The field owns the filter, so the filter goes when the field does; m_next is a QPointer, so a
// deleted target just lets Return through.
class ReturnMovesOn : public QObject
{
  public:
    ReturnMovesOn(QLineEdit *field, QWidget *next) : QObject(field), m_next(next) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // With no next widget, or a hidden one, the key goes on to normal handling, so a hidden
        // field never takes the focus.
        if (!isReturnKey(*key) || !m_next || !m_next->isVisible())
            return QObject::eventFilter(watched, event);
        m_next->setFocus(Qt::TabFocusReason);
        // Consumed here: the field never sees this Return, so it does not reach the sheet's
        // default button.
        return true;
    }

  private:
    QPointer<QWidget> m_next;
};

} // namespace

void moveOnWithReturn(QLineEdit *field, QWidget *next)
{
    field->installEventFilter(new ReturnMovesOn(field, next));
}

QWidget *addSheetBody(QBoxLayout *layout, QWidget *sheet)
{
    auto *body = new QWidget(sheet);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretch factor 1: the body takes all the height left below the header row.
    layout->addWidget(body, 1);
    return body;
}

void logRequestFailure(const char *step, TsyError error)
{
    qCCritical(lcMain, "%s: ОШИБКА %s", step, qUtf8Printable(QStringLiteral("TsyError.") + tsyErrorName(error)));
}

QPushButton *makeSheetButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // autoDefault makes the button the dialog's default while it has the focus, which is how
    // Return acts on it.
    button->setAutoDefault(true);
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
    // Close rejects the sheet, the same result Escape gives a QDialog.
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    return close;
}

QLineEdit *addSheetField(QBoxLayout *layout, const QString &placeholder, const QMargins &margins, QWidget *parent)
{
    // The margins belong to a holder, so that a hidden field takes its
    // margins away with it.
    auto *holder = new QWidget(parent);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(margins);
    auto *field = new QLineEdit(holder);
    refuseFilesIn(field);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(fontSize13Field());
    field->setFrame(false);
    box->addWidget(field);
    layout->addWidget(holder);
    return field;
}

void setSheetFieldShown(QLineEdit *field, bool shown)
{
    // Hides the holder, not the field, so the margins set in addSheetField disappear too; this
    // relies on the parent being that holder, so it fits only fields made by addSheetField.
    field->parentWidget()->setVisible(shown);
}

QHBoxLayout *addSheetButtonRow(QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 8);
    row->addStretch(1);
    // The 44 px height sits on this holder, and the outer layout adds the 8 px below it.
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
