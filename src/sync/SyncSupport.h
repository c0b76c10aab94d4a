#pragma once

// Small helpers shared by the sync engine's steps.

#include "store/Errors.h"
#include "store/PersistenceController.h"
#include "store/StoreContext.h"

#include <QString>

namespace tsy
{

// Runs a block on the background context and waits for it (no time-out).
// Only from a work queue (the sync queue).
template <class F> auto onBackground(F &&block)
{
    return PersistenceController::shared().performAndWait(std::forward<F>(block));
}

// The failure a run ends with when the store refused a write or a save: a
// full disk is the user's to mend (and is said so), anything else is not.
inline TsyError storeFailureCase(const StoreError &error)
{
    return error.diskFull ? TsyError::deviceStorageFull : TsyError::undefined;
}

// Commits the background context's changes (reported and rolled back on
// failure). A failed save ends the run: what the run then records (the sync
// time, the markers it settles) must never claim rows that were not stored.
inline Status saveBackground()
{
    StoreError failure;
    if (PersistenceController::shared().saveContextBackground(&failure))
        return success();
    return storeFailureCase(failure);
}

// A store error as failure reports print it.
inline QString printedForm(const StoreError &error)
{
    return error.details.isEmpty() ? error.description : error.description + QLatin1Char(' ') + error.details;
}

// Reports a failed read the way the collecting steps do:
// "ошибка: <error>. <signature>, line: <line>".
inline void reportReadFailure(const StoreError &error, const char *signature, int line)
{
    reportError(AppErrors::crashlyticsError(QStringLiteral("ошибка: ") + printedForm(error) + QStringLiteral(". ") +
                                            QString::fromLatin1(signature) + QStringLiteral(", line: ") +
                                            QString::number(line)));
}

// "<signature>: <line>", the place a failure report names.
inline QString reportPlace(const char *signature, int line)
{
    return QString::fromLatin1(signature) + QStringLiteral(": ") + QString::number(line);
}

// Reports a failure without an underlying error, its message taken as it stands.
inline void reportMessage(const QString &message)
{
    reportError(AppErrors::crashlyticsError(message));
}

// Reports the error itself with the context "<signature>: <line>".
inline void reportStoreError(const StoreError &error, const char *signature, int line)
{
    reportError(error.description, reportPlace(signature, line));
}

} // namespace tsy
