/*
 * Builds the two-step Change Email sheet from the shared sheet helpers and drives it from a
 * parentless SheetEmailChangeModel. Field text reaches the model through textChanged. The model's
 * signals choose the shown field, the Continue button's loading state and the failure toasts, and
 * its changed signal both runs onChanged and accepts the dialog. The starting address step is set
 * up by hand at the end of the constructor.
 */
#include "SheetEmailChange.h"

#include "AccountSheetParts.h"
#include "app/Theme.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

SheetEmailChange::SheetEmailChange(std::function<void()> onChanged, QWidget *parent)
    : QDialog(parent), m_model(new SheetEmailChangeModel)
{
    QVBoxLayout *layout = setUpSmallSheet(this, QStringLiteral("sheetEmailChange"), QStringLiteral("Change Email"));
    m_close = addSheetHeader(layout, QStringLiteral("Change Email"), this);
    QWidget *body = addSheetBody(layout, this);
    // Relies on addSheetBody having given the body a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(body->layout());

    m_email = addSheetField(column, QStringLiteral("enter new email ..."), QMargins(16, 24, 16, 16), body);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    followNamedColor(m_email, QPalette::Text, QStringLiteral("txtColorMain"));
    m_code =
        addSheetField(column, QStringLiteral("enter verification code from email"), QMargins(16, 24, 16, 16), body);
    m_code->setObjectName(QStringLiteral("code"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addStretch(1);

    auto *buttons = addSheetButtonRow(column);
    m_back = makeSheetButton(QStringLiteral("Back"), body);
    m_back->setObjectName(QStringLiteral("backButton"));
    followNamedColor(m_back, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    buttons->addWidget(m_back);
    buttons->addSpacing(16);
    m_continue = makeSheetButton(QStringLiteral("Continue"), body);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setDefault(true);
    buttons->addWidget(m_continue);
    buttons->addSpacing(24);

    // From the field to "Continue", then "Back" and "Close".
    setTabOrder(m_email, m_code);
    setTabOrder(m_code, m_continue);
    setTabOrder(m_continue, m_back);
    setTabOrder(m_back, m_close);

    m_toasts = new ToastOverlay(body);
    m_toasts->setParent(this); // the sheet's own, drawn over its body

    connect(m_email, &QLineEdit::textChanged, m_model, &SheetEmailChangeModel::setEmail);
    connect(m_code, &QLineEdit::textChanged, m_model, &SheetEmailChangeModel::setCode);
    connect(m_continue, &QPushButton::clicked, this, &SheetEmailChange::continueEmailChange);
    connect(m_back, &QPushButton::clicked, m_model, &SheetEmailChangeModel::back);
    connect(m_model, &SheetEmailChangeModel::displayModeChanged, this, &SheetEmailChange::showStep);
    connect(m_model, &SheetEmailChangeModel::isLoadingChanged, this, &SheetEmailChange::showLoading);
    connect(m_model, &SheetEmailChangeModel::failed, this, &SheetEmailChange::showFailure);
    // The success reaches the settings screen even when the sheet has gone.
    connect(m_model, &SheetEmailChangeModel::changed, m_model, [onChanged = std::move(onChanged)] {
        if (onChanged)
            onChanged();
    });
    connect(m_model, &SheetEmailChangeModel::changed, this, &QDialog::accept);
    // The model starts in newEmail without emitting displayModeChanged, so that step's look (code
    // field and Back hidden) is set here directly.
    setSheetFieldShown(m_code, false);
    m_back->hide();
}

SheetEmailChange::~SheetEmailChange()
{
    m_model->deleteWhenIdle();
}

void SheetEmailChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show moves the keys to the address; a later show keeps whatever focus the
    // sheet had.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QTimer::singleShot(0, m_email, [field = m_email] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetEmailChange::continueEmailChange()
{
    m_model->continueEmailChange();
}

void SheetEmailChange::showLoading(bool loading)
{
    m_continue->setText(loading ? QStringLiteral("Loading...") : QStringLiteral("Continue"));
    m_continue->setAccessibleName(m_continue->text());
    m_continue->setEnabled(!loading);
}

void SheetEmailChange::showStep(DisplayMode mode)
{
    const bool confirm = mode == DisplayMode::confirmCode;
    setSheetFieldShown(m_email, !confirm);
    setSheetFieldShown(m_code, confirm);
    m_back->setVisible(confirm);
    QLineEdit *field = confirm ? m_code : m_email;
    // The field is the timer's context, so the deferred focus is dropped if the field is gone.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void SheetEmailChange::showFailure(SheetToast toast)
{
    // The toast leaves the field to fix in sight.
    QLineEdit *fix = m_model->displayMode() == DisplayMode::confirmCode ? m_code : m_email;
    m_toasts->keepClear(fix);
    showSheetToast(m_toasts, toast);
    fix->setFocus(Qt::OtherFocusReason);
    // The whole text is selected so that it can be retyped at once.
    fix->selectAll();
}

} // namespace tsy
