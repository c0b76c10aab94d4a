#pragma once

// Shared pieces of the sync engine tests: a fresh signed-in account per test
// on the loopback test service, a clean store, running a sync to its end, and
// note records as the service sends them.

#include "TestEnv.h"
#include "TransferTestSupport.h"
#include "store/AppInfo.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/NoteWrites.h"
#include "store/Queues.h"
#include "sync/ServiceSyncNotes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <atomic>
#include <memory>

namespace tsy::synctest
{

using namespace transfertest;

// Deletes every row of every entity (view context).
inline void clearStore()
{
    deleteAllRows<Notes>();
    deleteAllRows<Links>();
    deleteAllRows<Files>();
    deleteAllRows<Thumbs>();
    deleteAllRows<Authors>();
    deleteAllRows<Avas>();
    deleteAllRows<SyncUpdated>();
    deleteAllRows<SyncStoragePositionsUpdated>();
    deleteAllRows<SyncDeleted>();
    deleteAllRows<QueueDeleteS3File>();
    deleteAllRows<Queue>();
}

// Waits until every job queued so far on the sync and download queues has
// run, so that nothing of one test is still working when the next one (or the
// process's exit) begins.
inline bool drainWorkQueues(int timeoutMs = 30000)
{
    for (SerialQueue *queue : {&queueSyncNotes(), &queueDownloadThumbs(), &queueDownloadAvas()}) {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        queue->async([reached] { *reached = true; });
        if (!testservice::TestService::waitUntil([&] { return reached->load(); }, timeoutMs))
            return false;
    }
    return true;
}

// A new account on the service, signed in as the app's user, with the sync
// times and flags of a first run.
inline QString signInNewAccount(testservice::TestService &service)
{
    static int counter = 0;
    const QString email = QStringLiteral("user%1-%2@example.com").arg(++counter).arg(randomString(6));
    const QString userId =
        service.model().createAccount(email, QStringLiteral("secret"), QStringLiteral("Owner")).userId;
    StorageUser settings;
    settings.setAppToken(service.model().signIn(userId));
    settings.setUid(userId);
    settings.setTsLastSyncNotes(0);
    settings.setTsLastSyncStoragePosition(0);
    settings.setLastSyncNotesError(1);
    settings.setUserExceededFilesLimit(false);
    return userId;
}

inline QString newId(const QString &userId)
{
    return userId + QLatin1Char('_') + randomString(10);
}

// The completion of one requested run.
struct RunResult {
    std::atomic<bool> done = false;
    std::atomic<int> result = -1;
    std::atomic<bool> onSyncQueue = false;
};

// Requests a run through syncNotesAsync and returns its state at once.
inline std::shared_ptr<RunResult> requestSync(const QString &tag = QStringLiteral("test"))
{
    auto run = std::make_shared<RunResult>();
    syncNotesAsync(tag, [run](PackedResult result) {
        run->onSyncQueue = queueSyncNotes().isCurrent();
        run->result = result;
        run->done = true;
    });
    return run;
}

// Generous: a sanitizer build on a loaded machine takes tens of seconds over
// a run that carries a note of megabytes.
inline bool waitFor(const std::shared_ptr<RunResult> &run, int timeoutMs = 120000)
{
    return testservice::TestService::waitUntil([&] { return run->done.load(); }, timeoutMs);
}

// Runs one sync to its end; -1 when it did not end in time.
inline int syncNow(const QString &tag = QStringLiteral("test"))
{
    const auto run = requestSync(tag);
    return waitFor(run) ? run->result.load() : -1;
}

// A note record as the service sends it.
inline QJsonObject noteRecord(const QString &postId, const QString &title, const QJsonArray &links = {},
                              const QJsonArray &files = {})
{
    return QJsonObject{{"id_post", postId},
                       {"ts_created", 1700000000000LL},
                       {"title", title},
                       {"comment", title + QStringLiteral(" comment")},
                       {"is_public", 0},
                       {"ts_public", 0},
                       {"ts_shared", 0},
                       {"ts_saved", 1700000000500LL},
                       {"id_post_status", int(PostStatus::active)},
                       {"private_comment", QStringLiteral("private ") + title},
                       {"id_parent", ""},
                       {"is_on_workroom_1st_lvl", 1},
                       {"is_on_channel_1st_lvl", 0},
                       {"links", links},
                       {"files", files}};
}

inline QJsonObject linkRecord(const QString &id, const QString &title)
{
    return QJsonObject{
        {"id_link", id}, {"ts_created", 5}, {"link_url", "https://example.com/" + id}, {"link_title", title}};
}

inline QJsonObject fileRecord(const QString &id, const QString &name, qint64 size = 10)
{
    return QJsonObject{{"id_file", id}, {"ts_created", 6}, {"file_name", name}, {"file_size", size}};
}

// A successful answer with the given members added to "ts_sync".
inline testservice::Answer syncAnswer(QJsonObject members, qint64 tsSync = 1800000000000LL)
{
    members.insert("ts_sync", tsSync);
    return testservice::Answer::json(200, members);
}

// The JSON body of a recorded request.
inline QJsonObject bodyOf(const testservice::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The postIds of the rows, sorted.
template <class Row> QStringList postIdsOf(const QList<Row> &rows)
{
    QStringList ids;
    for (const Row &row : rows)
        ids << row.postId;
    ids.sort();
    return ids;
}

// Saves a new active first-level note through the editor's store write.
inline void createNote(const QString &postId, const QString &title, const QList<LinkLite> &links = {},
                       const QList<FileUiTemp> &files = {})
{
    const qint64 now = nowMs();
    saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                  .title = title,
                                                                  .comment = title + QStringLiteral(" text"),
                                                                  .idParent = QString(),
                                                                  .idPostStatus = PostStatus::active,
                                                                  .isOnWorkroomFirstLevel = 1,
                                                                  .tsCreated = now,
                                                                  .tsSaved = now,
                                                                  .links = links,
                                                                  .files = files});
}

} // namespace tsy::synctest
