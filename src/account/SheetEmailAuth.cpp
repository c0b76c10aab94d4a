/*
 * Builds the window-modal e-mail sign-in sheet and keeps it in step with a SheetEmailAuthModel
 * that it creates without a parent. All four fields sit in one column, each inside its own padded
 * box, and showStep shows only the boxes for the model's current step. Typing flows into the
 * model's setters and the buttons call the model's actions. The model's signals then set the shown
 * step and its focus, the Continue button's loading state, the accept on success and the failure
 * toasts. On destruction the model goes to deleteWhenIdle instead of being deleted.
 */
#include "SheetEmailAuth.h"

#include "AccountSheetParts.h"
#include "app/NoFilesHere.h"
#include "app/Theme.h"
#include "platform/widgets/ToastOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tsy
{

namespace
{

// A flat button whose accessible name is its text. autoDefault makes it the dialog's default while
// it has focus, so Return presses it instead of Continue.
QPushButton *plainButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(true); // Return acts on the focused button
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    // As wide as its text; the focused one is underlined for keyboard users.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px 4px; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    return button;
}

QLineEdit *field(const QString &placeholder, const QString &accessibleName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    refuseFilesIn(edit);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(accessibleName);
    edit->setFrame(false);
    edit->setFont(fontSize13Field());
    followNamedColor(edit, QPalette::Text, QStringLiteral("txtColorMain"));
    return edit;
}

// A field with its own margins, so that each step's fields sit as laid out.
QWidget *padded(QLineEdit *edit, int top, int bottom)
{
    // The box takes the edit's parent. Adding the edit to the box's layout reparents the edit into
    // the box, so afterwards edit->parentWidget() is this box; showStep and showFailure rely on
    // that to hide or test a whole field with its margins.
    auto *box = new QWidget(edit->parentWidget());
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, top, 16, bottom);
    layout->addWidget(edit);
    return box;
}

} // namespace

// m_model has no parent, so the widget tree never deletes it; the destructor hands it over
// instead.
SheetEmailAuth::SheetEmailAuth(QWidget *parent) : QDialog(parent), m_model(new SheetEmailAuthModel)
{
    setObjectName(QStringLiteral("SheetEmailAuth"));
    setWindowTitle(QStringLiteral("Continue With Email"));
    setAccessibleName(QStringLiteral("Continue With Email"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 180);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header row.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 24, 0);
    header->setSpacing(0);
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    header->addWidget(m_title);
    header->addStretch(1);
    m_restore = plainButton(QStringLiteral("Restore Password"), this);
    followNamedColor(m_restore, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    header->addSpacing(16);
    header->addWidget(m_restore);
    header->addSpacing(16);
    m_close = plainButton(QStringLiteral("Close"), this);
    m_close->setToolTip(QStringLiteral("ESC"));
    followNamedColor(m_close, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    header->addWidget(m_close);
    outer->addLayout(header);

    // Content column: the step's fields, a flexible space, the button row.
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_email = field(QStringLiteral("enter email ..."), QStringLiteral("Email"), content);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    m_password = field(QStringLiteral("enter password ..."), QStringLiteral("Password"), content);
    m_password->setEchoMode(QLineEdit::Password);
    m_code = field(QStringLiteral("enter verification code from email"), QStringLiteral("Verification code"), content);
    m_newPassword = field(QStringLiteral("enter password (6-20 characters)"), QStringLiteral("New password"), content);
    m_newPassword->setEchoMode(QLineEdit::Password);
    column->addWidget(padded(m_email, 16, 8));
    column->addWidget(padded(m_password, 16, 8));
    column->addWidget(padded(m_code, 16, 4));
    // No top margin here, because in every step that shows the new password it sits right under
    // the code field.
    column->addWidget(padded(m_newPassword, 0, 4));
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 24, 8);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    m_back = plainButton(QStringLiteral("Back"), content);
    followNamedColor(m_back, QPalette::ButtonText, QStringLiteral("txtColorLight"));
    buttons->addWidget(m_back);
    buttons->addSpacing(16);
    m_continue = plainButton(QStringLiteral("Continue"), content);
    m_continue->setMinimumHeight(36);
    // Continue is the default button, so Return in a field presses it unless another autoDefault
    // button has the focus.
    m_continue->setDefault(true);
    buttons->addWidget(m_continue);
    column->addLayout(buttons);
    outer->addWidget(content, 1);

    // The typed texts live in the model and stay across the steps. The one
    // password is never copied from field to field as it is typed (each copy
    // would announce it to every accessibility client): the step that shows
    // a password field fills it from the model.
    connect(m_email, &QLineEdit::textEdited, m_model, &SheetEmailAuthModel::setEmail);
    connect(m_code, &QLineEdit::textEdited, m_model, &SheetEmailAuthModel::setCode);
    connect(m_password, &QLineEdit::textEdited, m_model, &SheetEmailAuthModel::setPass);
    connect(m_newPassword, &QLineEdit::textEdited, m_model, &SheetEmailAuthModel::setPass);

    connect(m_restore, &QPushButton::clicked, m_model, &SheetEmailAuthModel::restorePassword);
    connect(m_back, &QPushButton::clicked, m_model, &SheetEmailAuthModel::back);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, m_model, &SheetEmailAuthModel::continueEmailAuth);
    connect(m_model, &SheetEmailAuthModel::displayModeChanged, this, [this](SheetEmailAuthModel::DisplayMode mode) {
        showStep(mode);
        // Entering a step gives its first field the keys (the button that
        // led there may just have been hidden).
        QLineEdit *focus = mode == SheetEmailAuthModel::DisplayMode::signin ? m_password
                           : mode == SheetEmailAuthModel::DisplayMode::signup ||
                                   mode == SheetEmailAuthModel::DisplayMode::restorePasswordSetNewPass
                               ? m_code
                               : m_email;
        // The field is the timer's context, so the call is dropped if the field is destroyed
        // first. Example: a presignin answer of "signup" moves the keys to the code field.
        QTimer::singleShot(0, focus, [focus] { focus->setFocus(Qt::OtherFocusReason); });
    });
    connect(m_model, &SheetEmailAuthModel::isLoadingChanged, this, &SheetEmailAuth::showLoading);
    connect(m_model, &SheetEmailAuthModel::dismissRequested, this, &QDialog::accept);

    // Return in the code field leads on to the new password; in the last
    // field of a step the default button continues.
    moveOnWithReturn(m_code, m_newPassword);
    // The tab chain holds all four fields although each step shows only some; Qt's focus chain
    // skips hidden widgets.
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_code);
    setTabOrder(m_code, m_newPassword);
    setTabOrder(m_newPassword, m_continue);
    setTabOrder(m_continue, m_back);
    setTabOrder(m_back, m_restore);
    setTabOrder(m_restore, m_close);

    // Nothing emits displayModeChanged for the starting step (presignin), so its look is applied
    // by hand here: only the e-mail box and Restore Password, no Back. The button also gets its
    // idle text and accessible name.
    showStep(m_model->displayMode());
    showLoading(false);
    m_toasts = new ToastOverlay(content);
    connect(m_model, &SheetEmailAuthModel::failed, this, &SheetEmailAuth::showFailure);
    QTimer::singleShot(0, m_email, [this] { m_email->setFocus(Qt::OtherFocusReason); });
}

SheetEmailAuth::~SheetEmailAuth()
{
    // The model is not a child of the sheet; deleteWhenIdle lets a request still in flight reach
    // its handler.
    m_model->deleteWhenIdle();
}

void SheetEmailAuth::showStep(SheetEmailAuthModel::DisplayMode mode)
{
    using Mode = SheetEmailAuthModel::DisplayMode;
    // Example: restorePasswordSetNewPass shows the "Restore Password" title, Back, and the code
    // and new password boxes, with the Restore Password button hidden.
    const bool restoring = mode == Mode::restorePassword || mode == Mode::restorePasswordSetNewPass;
    m_title->setText(restoring ? QStringLiteral("Restore Password") : QStringLiteral("Continue With Email"));
    m_restore->setVisible(mode == Mode::presignin);
    m_back->setVisible(mode != Mode::presignin);
    m_email->parentWidget()->setVisible(mode == Mode::presignin || mode == Mode::restorePassword);
    m_password->parentWidget()->setVisible(mode == Mode::signin);
    const bool withCode = mode == Mode::signup || mode == Mode::restorePasswordSetNewPass;
    m_code->parentWidget()->setVisible(withCode);
    m_newPassword->parentWidget()->setVisible(withCode);
    // Only the visible password field is refilled, and only when it differs, because setText moves
    // the cursor to the end and clears the field's undo history. Example: "abc" typed at sign-in,
    // then Back, Restore Password and Continue, appears in the new password field.
    QLineEdit *shownPassword = mode == Mode::signin ? m_password : withCode ? m_newPassword : nullptr;
    if (shownPassword && shownPassword->text() != m_model->pass())
        shownPassword->setText(m_model->pass());
}

void SheetEmailAuth::showLoading(bool loading)
{
    // The accessible name follows the text so that Loading... is announced. Back stays enabled, so
    // the step can change while a request runs.
    m_continue->setText(loading ? QStringLiteral("Loading...") : QStringLiteral("Continue"));
    m_continue->setAccessibleName(m_continue->text());
    m_continue->setEnabled(!loading);
}

// Picks the field from the current step, which may no longer be the step that sent the request. In
// the two code steps only the three verification-code toasts point to the code field; any other
// toast, such as passIsWrong or noInternet, points to the new password.
QLineEdit *SheetEmailAuth::fieldToFix(SheetToast toast) const
{
    using Mode = SheetEmailAuthModel::DisplayMode;
    switch (m_model->displayMode()) {
    case Mode::presignin:
    case Mode::restorePassword:
        return m_email;
    case Mode::signin:
        return m_password;
    case Mode::signup:
    case Mode::restorePasswordSetNewPass:
        switch (toast) {
        case SheetToast::verificationCodeIsWrong:
        case SheetToast::verificationCodeRateLimit:
        case SheetToast::verificationCodeTooOld:
            return m_code;
        default:
            return m_newPassword;
        }
    }
    // Reached only for a value outside the enum's five cases.
    return m_email;
}

void SheetEmailAuth::showFailure(SheetToast toast)
{
    // The toast leaves the field to fix (and what was typed there) in sight.
    QLineEdit *fix = fieldToFix(toast);
    m_toasts->keepClear(fix);
    showSheetToast(m_toasts, toast);
    // A failure that arrives after the sheet closed still shows its toast but takes no focus; the
    // same test skips a field whose box is hidden.
    if (!isVisible() || !fix->isVisibleTo(this))
        return;
    fix->setFocus(Qt::OtherFocusReason);
    fix->selectAll();
}

} // namespace tsy
