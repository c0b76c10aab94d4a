#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tsy
{

class ToastOverlay;
class ViewModelChangePass;

// "Change Password": the current and the new password (both masked) and
// "Change", which sends them as typed to the service. Success calls
// `onChanged` (the settings screen raises its "changed" toast) and closes the
// sheet; a failure keeps both texts and shows its toast. A result that
// arrives after the sheet was closed is still handled. Return does not
// submit; "Close" and Escape close the sheet.
class SheetPassChange : public QDialog
{
    Q_OBJECT
  public:
    SheetPassChange(std::function<void()> onChanged, QWidget *parent);

    QLineEdit *passCurrentField() const { return m_passCurrent; }
    QLineEdit *passNewField() const { return m_passNew; }
    QPushButton *changeButton() const { return m_change; }
    QPushButton *closeButton() const { return m_close; }
    ToastOverlay *toasts() const { return m_toasts; }
    bool isLoading() const { return m_isLoading; }

    // The "Change" action.
    void changePassword();

    ~SheetPassChange() override;

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    void setLoading(bool value);

    std::function<void()> m_onChanged;
    ViewModelChangePass *m_vm;
    QLineEdit *m_passCurrent;
    QLineEdit *m_passNew;
    QPushButton *m_change;
    QPushButton *m_close;
    ToastOverlay *m_toasts;
    bool m_isLoading = false;
};

} // namespace tsy
