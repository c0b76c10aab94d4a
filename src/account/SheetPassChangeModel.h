#pragma once

#include "AccountSheetModel.h"
#include "store/Errors.h"

#include <QString>

namespace tsy
{

// The state and the action of the password change sheet: the two passwords
// as typed, the loading guard and the change request. It outlives a sheet
// closed under a pending request, so that request's success still reaches
// the settings screen (deleteWhenIdle).
class SheetPassChangeModel : public AccountSheetModel
{
    Q_OBJECT
  public:
    explicit SheetPassChangeModel(QObject *parent = nullptr) : AccountSheetModel(parent) {}

    QString passCurrent() const { return m_passCurrent; }
    QString passNew() const { return m_passNew; }
    void setPassCurrent(const QString &value) { m_passCurrent = value; }
    void setPassNew(const QString &value) { m_passNew = value; }

    // "Change": sends both passwords as typed; nothing while a request is in flight.
    void changePassword();
    // Main thread.
    void handleResult(PackedResult result);

    // The toast of a failure of the change-password call: the cases the sheet
    // names have their own, any other is a server error.
    static SheetToast toastFor(TsyError error);

  Q_SIGNALS:
    void changed();

  private:
    QString m_passCurrent;
    QString m_passNew;
};

} // namespace tsy
