/*
 * Builds the password change sheet and links it to a SheetPassChangeModel. Each edit copies a
 * field's text into the model, and "Change" asks the model to send. The model's signals come back
 * to restyle the button, to raise a toast and refocus a field, or to close the sheet. The model
 * has no parent, and the success callback is bound with the model as its context, so that callback
 * can still run after the sheet is destroyed.
 */
#include "SheetPassChange.h"

#include "AccountSheetParts.h"
#include "SheetPassChangeModel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

SheetPassChange::SheetPassChange(std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), m_model(new SheetPassChangeModel)
{
    QVBoxLayout *layout = setUpSmallSheet(this, QStringLiteral("sheetPassChange"), QStringLiteral("Change Password"));
    m_close = addSheetHeader(layout, QStringLiteral("Change Password"), this);
    QWidget *body = addSheetBody(layout, this);
    // Assumes addSheetBody gives the body a vertical layout; the static_cast does not check it.
    auto *column = static_cast<QVBoxLayout *>(body->layout());

    m_passCurrent = addSheetField(column, QStringLiteral("enter current password"), QMargins(16, 24, 16, 16), body);
    m_passCurrent->setObjectName(QStringLiteral("passCurrent"));
    m_passCurrent->setEchoMode(QLineEdit::Password);
    m_passNew =
        addSheetField(column, QStringLiteral("enter new password (6-20 characters)"), QMargins(16, 0, 16, 8), body);
    m_passNew->setObjectName(QStringLiteral("passNew"));
    m_passNew->setEchoMode(QLineEdit::Password);
    column->addStretch(1);

    auto *buttons = addSheetButtonRow(column);
    m_change = makeSheetButton(QStringLiteral("Change"), body);
    m_change->setObjectName(QStringLiteral("changeButton"));
    // As the dialog's default button, Return in the new password field presses Change.
    m_change->setDefault(true);
    buttons->addWidget(m_change);
    buttons->addSpacing(24);

    moveOnWithReturn(m_passCurrent, m_passNew);
    setTabOrder(m_passCurrent, m_passNew);
    setTabOrder(m_passNew, m_change);
    setTabOrder(m_change, m_close);

    m_toasts = new ToastOverlay(body);
    m_toasts->setParent(this); // the sheet's own, drawn over its body
    // The model keeps its own copy of both texts, refreshed on every edit, so changePassword sends
    // what the fields hold at that moment.
    connect(m_passCurrent, &QLineEdit::textChanged, m_model, &SheetPassChangeModel::setPassCurrent);
    connect(m_passNew, &QLineEdit::textChanged, m_model, &SheetPassChangeModel::setPassNew);
    connect(m_change, &QPushButton::clicked, this, &SheetPassChange::changePassword);
    connect(m_model, &SheetPassChangeModel::isLoadingChanged, this, &SheetPassChange::showLoading);
    connect(m_model, &SheetPassChangeModel::failed, this, &SheetPassChange::showFailure);
    // The success reaches the settings screen even when the sheet has gone.
    connect(m_model, &SheetPassChangeModel::changed, m_model, [onChanged = std::move(onChanged)] {
        if (onChanged)
            onChanged();
    });
    // Connected after the callback, so onChanged runs before accept closes the sheet.
    connect(m_model, &SheetPassChangeModel::changed, this, &QDialog::accept);
}

SheetPassChange::~SheetPassChange()
{
    m_model->deleteWhenIdle();
}

bool SheetPassChange::isLoading() const
{
    return m_model->isLoading();
}

void SheetPassChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred to the next event loop turn, after the dialog has finished showing; with the field
    // as context, the call is dropped if the field is gone first.
    QTimer::singleShot(0, m_passCurrent, [field = m_passCurrent] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetPassChange::changePassword()
{
    m_model->changePassword();
}

void SheetPassChange::showLoading(bool loading)
{
    m_change->setText(loading ? QStringLiteral("Loading...") : QStringLiteral("Change"));
    m_change->setAccessibleName(m_change->text());
    // Disabled while loading, so a second press cannot start another request; the accessible name
    // follows the visible text.
    m_change->setEnabled(!loading);
}

void SheetPassChange::showFailure(SheetToast toast)
{
    // The keys go back to the password the service refused; the toast
    // leaves it in sight.
    QLineEdit *fix = toast == SheetToast::passIsWrong ? m_passNew : m_passCurrent;
    // E.g. passIsWrong puts the keys in the new field, and any other toast, no internet included,
    // puts them in the current one; selectAll lets the next typing replace the old text.
    m_toasts->keepClear(fix);
    showSheetToast(m_toasts, toast);
    fix->setFocus(Qt::OtherFocusReason);
    fix->selectAll();
}

} // namespace tsy
