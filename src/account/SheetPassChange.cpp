#include "SheetPassChange.h"

#include "AccountSheetParts.h"
#include "ViewModelChangePass.h"
#include "api/AccountServices.h"
#include "app/SheetToasts.h"
#include "platform/Log.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

SheetPassChange::SheetPassChange(std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), m_onChanged(std::move(onChanged)), m_vm(&ViewModelChangePass::shared())
{
    QVBoxLayout *layout = setUpSmallSheet(this, QStringLiteral("sheetPassChange"), QStringLiteral("Change Password"));
    m_close = addSheetHeader(layout, QStringLiteral("Change Password"), this);

    m_passCurrent = addSheetField(layout, QStringLiteral("enter current password"), QMargins(16, 24, 16, 16), this);
    m_passCurrent->setObjectName(QStringLiteral("passCurrent"));
    m_passCurrent->setEchoMode(QLineEdit::Password);
    m_passNew =
        addSheetField(layout, QStringLiteral("enter new password (6-20 characters)"), QMargins(16, 0, 16, 8), this);
    m_passNew->setObjectName(QStringLiteral("passNew"));
    m_passNew->setEchoMode(QLineEdit::Password);
    layout->addStretch(1);

    auto *buttons = addSheetButtonRow(layout);
    m_change = makeSheetButton(QStringLiteral("Change"), this);
    m_change->setObjectName(QStringLiteral("changeButton"));
    buttons->addWidget(m_change);
    buttons->addSpacing(24);
    connect(m_change, &QPushButton::clicked, this, &SheetPassChange::changePassword);

    m_toasts = new ToastOverlay(this);
    attachRequestFailureToasts(m_toasts, m_vm);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailIsNotSignInMethod", true,
                     [] { return makeToastText(QStringLiteral("You are using not email as login method")); });
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailPassIsWrong", true, makeToastPassIsWrong);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailIsNotConfirmed", true,
                     [] { return makeToastText(QStringLiteral("Email is not confirmed")); });
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailPassCurrentIsWrong", true,
                     [] { return makeToastText(QStringLiteral("Current password is wrong")); });
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailUnauthorized", true,
                     [] { return makeToastText(QStringLiteral("User is not authorized")); });
}

SheetPassChange::~SheetPassChange()
{
    m_vm->clearAll();
}

void SheetPassChange::done(int result)
{
    // Its toasts go with the sheet; a result that arrives later raises its
    // flag again.
    m_vm->clearAll();
    QDialog::done(result);
}

void SheetPassChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, m_passCurrent, [field = m_passCurrent] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetPassChange::setLoading(bool value)
{
    m_isLoading = value;
    m_change->setText(value ? QStringLiteral("Loading...") : QStringLiteral("Change"));
    m_change->setEnabled(!value);
}

void SheetPassChange::changePassword()
{
    if (m_isLoading)
        return;
    setLoading(true);
    // The result is handled even when the sheet has gone in the meantime:
    // the shared flags and the settings screen's toast outlive it.
    QPointer<SheetPassChange> sheet(this);
    std::function<void()> onChanged = m_onChanged;
    ViewModelChangePass *vm = m_vm;
    authEmailChangePassword(m_passCurrent->text(), m_passNew->text(), vm, [sheet, onChanged, vm](PackedResult result) {
        if (const std::optional<TsyError> failure = unpackResult(result)) {
            logRequestFailure("EmailChangePassword", *failure);
            vm->raiseFailure(*failure);
        } else {
            if (onChanged)
                onChanged();
            if (sheet)
                sheet->accept();
        }
        if (sheet)
            sheet->setLoading(false);
    });
}

} // namespace tsy
