#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tsy
{

class ToastOverlay;
class ViewModelEmailChange;

// "Change Email" in two steps: the new address ("Continue" asks the service
// to send it a code), then the code ("Continue" makes the address the
// account's; "Back" returns to the address with both texts kept). Success
// starts a profile refresh, calls `onChanged` (the settings screen raises its
// "changed" toast) and closes the sheet. Failures show their toast and keep
// the step and the texts. A result that arrives after "Back" or after the
// sheet closed is still handled.
class SheetEmailChange : public QDialog
{
    Q_OBJECT
  public:
    enum class DisplayMode { newEmail, confirmCode };

    SheetEmailChange(std::function<void()> onChanged, QWidget *parent);

    DisplayMode displayMode() const { return m_displayMode; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *closeButton() const { return m_close; }
    ToastOverlay *toasts() const { return m_toasts; }
    bool isLoading() const { return m_isLoading; }

    // The "Continue" action.
    void continueEmailChange();

    ~SheetEmailChange() override;

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void setLoading(bool value);
    void setDisplayMode(DisplayMode mode);

    std::function<void()> m_onChanged;
    ViewModelEmailChange *m_vm;
    DisplayMode m_displayMode = DisplayMode::newEmail;
    QLineEdit *m_email;
    QLineEdit *m_code;
    QPushButton *m_continue;
    QPushButton *m_back;
    QPushButton *m_close;
    ToastOverlay *m_toasts;
    bool m_isLoading = false;
    bool m_focusedOnce = false;
};

} // namespace tsy
