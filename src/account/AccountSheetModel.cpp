/*
 * Ties the loading flag to deferred deletion: setLoading is the only writer of m_isLoading, and
 * ending a load deletes a model whose sheet asked deleteWhenIdle meanwhile.
 */
#include "AccountSheetModel.h"

namespace tsy
{

void AccountSheetModel::deleteWhenIdle()
{
    if (m_isLoading)
        m_deleteWhenIdle = true;
    else
        deleteLater();
}

bool AccountSheetModel::startRequest()
{
    if (m_isLoading)
        return false;
    setLoading(true);
    return true;
}

void AccountSheetModel::finishRequest()
{
    setLoading(false);
}

void AccountSheetModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged(loading);
    if (!loading && m_deleteWhenIdle)
        deleteLater();
}

} // namespace tsy
