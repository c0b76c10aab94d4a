#pragma once

#include "SheetToast.h"

#include <QObject>

namespace tsy
{

// What the models of the account sheets share: the loading guard that keeps
// one request in flight at a time, the failure toast, and a lifetime that
// outlasts a sheet closed under a pending request, so that the request's
// result is still handled (deleteWhenIdle).
class AccountSheetModel : public QObject
{
    Q_OBJECT
  public:
    bool isLoading() const { return m_isLoading; }
    // Deletes the model now when no request is in flight, else once its result is handled.
    void deleteWhenIdle();

  Q_SIGNALS:
    void isLoadingChanged(bool loading);
    // A request failed; the step and the texts stay.
    void failed(tsy::SheetToast toast);

  protected:
    explicit AccountSheetModel(QObject *parent) : QObject(parent) {}

    // Marks a request as in flight; false, and nothing changes, while one already is.
    bool startRequest();
    // The request's result is handled: loading ends, and a model its sheet left goes.
    void finishRequest();

  private:
    void setLoading(bool loading);

    bool m_isLoading = false;
    bool m_deleteWhenIdle = false;
};

} // namespace tsy
