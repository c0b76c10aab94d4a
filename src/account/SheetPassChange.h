#pragma once

#include "SheetToast.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tsy
{

class SheetPassChangeModel;
class ToastOverlay;

// "Change Password": the current and the new password (both masked) and
// "Change", which sends them as typed to the service. Success calls
// `onChanged` (the settings screen raises its "changed" toast) and closes the
// sheet; a failure keeps both texts, shows its toast and puts the keys back
// in the field to fix. A success that arrives after the sheet was closed
// still calls `onChanged`. Return in the current password moves on to the new
// one, Return there changes; "Close" and Escape close the sheet.
class SheetPassChange : public QDialog
{
    Q_OBJECT
  public:
    SheetPassChange(std::function<void()> onChanged, QWidget *parent);
    ~SheetPassChange() override;

    SheetPassChangeModel *model() const { return m_model; }
    QLineEdit *passCurrentField() const { return m_passCurrent; }
    QLineEdit *passNewField() const { return m_passNew; }
    QPushButton *changeButton() const { return m_change; }
    QPushButton *closeButton() const { return m_close; }
    ToastOverlay *toasts() const { return m_toasts; }
    bool isLoading() const;

    // The "Change" action.
    void changePassword();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void showLoading(bool loading);
    void showFailure(SheetToast toast);

    SheetPassChangeModel *m_model;
    QLineEdit *m_passCurrent;
    QLineEdit *m_passNew;
    QPushButton *m_change;
    QPushButton *m_close;
    ToastOverlay *m_toasts;
};

} // namespace tsy
