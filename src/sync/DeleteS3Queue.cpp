#include "DeleteS3Queue.h"

#include "SyncSupport.h"
#include "api/RequestBuilders.h"
#include "api/ServiceSupport.h"
#include "store/Entities.h"

namespace tsy
{

namespace
{

constexpr const char signature[] = "deleteFilesFromS3()";

// The file id of every queued row, in store order; nothing after a report
// when the read fails.
std::optional<QStringList> collectQueuedFileIds()
{
    return onBackground([](StoreContext &context) -> std::optional<QStringList> {
        const auto rows = context.fetch<QueueDeleteS3File>();
        if (!rows) {
            reportStoreError(rows.error(), signature, __LINE__);
            return std::nullopt;
        }
        QStringList ids;
        for (const QueueDeleteS3File &row : rows.value())
            ids.append(row.fileId);
        return ids;
    });
}

// Removes every queued row of the file; a failure is reported and the drain goes on.
void deleteQueuedFileRows(const QString &fileId)
{
    onBackground([&fileId](StoreContext &context) {
        if (context.removeWhere<QueueDeleteS3File>(Predicate::equals("fileId", fileId)) < 0 && context.pendingFailure())
            reportStoreError(*context.pendingFailure(), signature, __LINE__);
        saveBackground();
    });
}

} // namespace

PackedResult deleteFilesFromS3()
{
    const std::optional<QStringList> fileIds = collectQueuedFileIds();
    if (!fileIds)
        return packResult(TsyError::undefined);

    for (const QString &fileId : *fileIds) {
        const QString token = storedTokenOrReport(signature);
        if (token.isEmpty()) {
            return packResult(TsyError::unauthorized);
        }
        const DataOutcome outcome = requestDeleteFile(token, fileId);
        // Any failure to get an answer keeps the row; offline included, since
        // the drain's requests wait for a connection.
        if (checkTransport(outcome, signature, ServiceReport::badResponse))
            return packResult(TsyError::undefined);
        const int status = outcome.response->statusCode;
        // A refused token deleted nothing: the row waits for a valid one, so
        // the file does not stay on the service for good.
        const bool serverError = status >= 500 && status <= 599;
        if (serverError || status == 401 || status == 400)
            reportService(signature, ServiceReport::badStatusCode, {QString::number(status)});
        if (serverError)
            return packResult(TsyError::undefined);
        if (status == 401)
            return packResult(TsyError::unauthorized);
        deleteQueuedFileRows(fileId);
    }
    return packedSuccess;
}

} // namespace tsy
