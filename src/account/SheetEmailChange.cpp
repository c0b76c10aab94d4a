#include "SheetEmailChange.h"

#include "AccountSheetParts.h"
#include "ViewModelEmailChange.h"
#include "api/AccountServices.h"
#include "api/ProfileServices.h"
#include "app/SheetToasts.h"
#include "app/Theme.h"
#include "platform/Log.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

SheetEmailChange::SheetEmailChange(std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), m_onChanged(std::move(onChanged)), m_vm(&ViewModelEmailChange::shared())
{
    QVBoxLayout *layout = setUpSmallSheet(this, QStringLiteral("sheetEmailChange"), QStringLiteral("Change Email"));
    m_close = addSheetHeader(layout, QStringLiteral("Change Email"), this);

    m_email = addSheetField(layout, QStringLiteral("enter new email ..."), QMargins(16, 24, 16, 16), this);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    followNamedColor(m_email, QPalette::Text, QStringLiteral("txtColorMain"));
    m_code =
        addSheetField(layout, QStringLiteral("enter verification code from email"), QMargins(16, 24, 16, 16), this);
    m_code->setObjectName(QStringLiteral("code"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->hide();
    layout->addStretch(1);

    auto *buttons = addSheetButtonRow(layout);
    m_back = makeSheetButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    followNamedColor(m_back, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    m_back->hide();
    buttons->addWidget(m_back);
    buttons->addSpacing(16);
    m_continue = makeSheetButton(QStringLiteral("Continue"), this);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    buttons->addWidget(m_continue);
    buttons->addSpacing(24);
    connect(m_continue, &QPushButton::clicked, this, &SheetEmailChange::continueEmailChange);
    connect(m_back, &QPushButton::clicked, this, [this] { setDisplayMode(DisplayMode::newEmail); });

    m_toasts = new ToastOverlay(this);
    auto text = [](const char *title) { return [title] { return makeToastText(QString::fromUtf8(title)); }; };
    attachRequestFailureToasts(m_toasts, m_vm);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailIsUsed", true, text("This email is already in use"));
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailHasWrongFormat", true, makeToastEmailHasWrongFormat);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailOrPassIsWrong", true, makeToastEmailOrPassIsWrong);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailVerificationCodeIsWrong", true, makeToastVerificationCodeIsWrong);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailVerificationCodeRateLimit", true,
                     makeToastVerificationCodeRateLimit);
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailVerificationCodeTooOld", true, makeToastVerificationCodeTooOld);
    attachSheetToast(m_toasts, m_vm, "toastErrorUnauthorized", true, text("User is not authorized"));
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailIsCurrent", true, text("Email is current"));
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailLimitExceede", true, text("Email limit exceeded"));
    attachSheetToast(m_toasts, m_vm, "toastErrorEmailOrCodeIsWrong", true, text("Email or code is wrong"));
}

SheetEmailChange::~SheetEmailChange()
{
    m_vm->clearAll();
}

void SheetEmailChange::done(int result)
{
    // Its toasts go with the sheet; a result that arrives later raises its
    // flag again.
    m_vm->clearAll();
    QDialog::done(result);
}

void SheetEmailChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QTimer::singleShot(0, m_email, [field = m_email] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetEmailChange::setLoading(bool value)
{
    m_isLoading = value;
    m_continue->setText(value ? QStringLiteral("Loading...") : QStringLiteral("Continue"));
    m_continue->setEnabled(!value);
}

void SheetEmailChange::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    const bool confirm = mode == DisplayMode::confirmCode;
    m_email->setVisible(!confirm);
    m_code->setVisible(confirm);
    m_back->setVisible(confirm);
    if (confirm)
        QTimer::singleShot(0, m_code, [field = m_code] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetEmailChange::continueEmailChange()
{
    if (m_isLoading)
        return;
    setLoading(true);
    // The results are handled even when the sheet has gone in the meantime:
    // the shared flags and the settings screen's toast outlive it.
    QPointer<SheetEmailChange> sheet(this);
    ViewModelEmailChange *vm = m_vm;
    if (m_displayMode == DisplayMode::newEmail) {
        authEmailChangeEmail(m_email->text(), vm, [sheet, vm](PackedResult result) {
            if (const std::optional<TsyError> failure = unpackResult(result)) {
                logRequestFailure("EmailPreSignIn", *failure);
                vm->raiseChangeEmailFailure(*failure);
            } else if (sheet) {
                sheet->setDisplayMode(DisplayMode::confirmCode);
            }
            if (sheet)
                sheet->setLoading(false);
        });
        return;
    }
    std::function<void()> onChanged = m_onChanged;
    authEmailSetEmail(m_email->text(), m_code->text(), vm, [sheet, vm, onChanged](PackedResult result) {
        if (const std::optional<TsyError> failure = unpackResult(result)) {
            logRequestFailure("EmailSignIn", *failure);
            vm->raiseSetEmailFailure(*failure);
        } else {
            // Stores the new address; the settings row follows the stored value.
            getProfileData();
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
