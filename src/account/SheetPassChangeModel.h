#pragma once

#include "SheetToast.h"
#include "store/Errors.h"

#include <QObject>
#include <QString>

namespace tsy
{

// The state and the action of the password change sheet: the two passwords
// as typed, the loading guard and the change request. It outlives a sheet
// closed under a pending request, so that request's success still reaches
// the settings screen (deleteWhenIdle).
class SheetPassChangeModel : public QObject
{
    Q_OBJECT
  public:
    explicit SheetPassChangeModel(QObject *parent = nullptr) : QObject(parent) {}

    QString passCurrent() const { return m_passCurrent; }
    QString passNew() const { return m_passNew; }
    void setPassCurrent(const QString &value) { m_passCurrent = value; }
    void setPassNew(const QString &value) { m_passNew = value; }
    bool isLoading() const { return m_isLoading; }

    // "Change": sends both passwords as typed; nothing while a request is in flight.
    void changePassword();
    // Main thread.
    void handleResult(PackedResult result);
    // Deletes the model now when no request is in flight, else once its result is handled.
    void deleteWhenIdle();

    // The toast of a failure of the change-password call: the cases the sheet
    // names have their own, any other is a server error.
    static SheetToast toastFor(TsyError error);

  Q_SIGNALS:
    void isLoadingChanged(bool loading);
    void changed();
    void failed(tsy::SheetToast toast);

  private:
    void setLoading(bool loading);

    QString m_passCurrent;
    QString m_passNew;
    bool m_isLoading = false;
    bool m_deleteWhenIdle = false;
};

} // namespace tsy
