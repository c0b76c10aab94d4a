/*
 * Counts distinct postIds across SyncUpdated and SyncDeleted on the view context. UNION drops
 * duplicates, so a note in both counts once. A failed read is reported and returns undefined.
 */
#include "UnsentNotes.h"

#include <QSqlQuery>

namespace tsy
{

Result<qint64> getUnsentNoteCountFromUi(PersistenceController &store)
{
    qint64 count = 0;
    const StoreResult<int> read = store.viewContext().select(
        QStringLiteral("SELECT COUNT(*) FROM (SELECT postId FROM SyncUpdated UNION SELECT postId FROM SyncDeleted)"),
        {}, [&count](const QSqlQuery &row) { count = row.value(0).toLongLong(); });
    if (!read) {
        reportError(read.error().description, TSY_CONTEXT("getUnsentNoteCountFromUi()"));
        return TsyError::undefined;
    }
    return count;
}

} // namespace tsy
