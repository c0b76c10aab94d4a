#pragma once

#include "AccountSheetModel.h"
#include "store/Errors.h"

#include <QString>

namespace tsy
{

// The state and the actions of the e-mail change sheet: the two steps, the
// new address and the code as typed, the loading guard and the two requests.
// It outlives a sheet closed under a pending request, so that a late success
// still refreshes the profile and reaches the settings screen (deleteWhenIdle).
class SheetEmailChangeModel : public AccountSheetModel
{
    Q_OBJECT
  public:
    enum class DisplayMode { newEmail, confirmCode };
    Q_ENUM(DisplayMode)

    explicit SheetEmailChangeModel(QObject *parent = nullptr) : AccountSheetModel(parent) {}

    QString email() const { return m_email; }
    QString code() const { return m_code; }
    void setEmail(const QString &value) { m_email = value; }
    void setCode(const QString &value) { m_code = value; }
    DisplayMode displayMode() const { return m_displayMode; }

    // "Continue": the first step asks the service to send a code to the new
    // address, the second makes it the account's; nothing while loading.
    void continueEmailChange();
    // "Back": the first step again, both texts kept.
    void back() { setDisplayMode(DisplayMode::newEmail); }

    // Result handlers (main thread).
    void handleChangeEmailResult(PackedResult result);
    void handleSetEmailResult(PackedResult result);

    // The toast of a failure of each step.
    static SheetToast changeEmailToast(TsyError error);
    static SheetToast setEmailToast(TsyError error);

  Q_SIGNALS:
    void displayModeChanged(tsy::SheetEmailChangeModel::DisplayMode mode);
    // The address changed: the profile refresh has started.
    void changed();

  private:
    void setDisplayMode(DisplayMode mode);

    QString m_email;
    QString m_code;
    DisplayMode m_displayMode = DisplayMode::newEmail;
};

} // namespace tsy
