#pragma once

// Shared pieces of the editor tests: a clean store, the sync requests the
// editor makes, and reading what reached the store.

#include "SyncTestSupport.h"
#include "store/DeleteNoteManager.h"
#include "store/NoteFacts.h"
#include "store/NoteReads.h"
#include "store/SyncRequest.h"

#include <QStringList>
#include <QTest>
#include <atomic>
#include <memory>

namespace tsy::editortest
{

using namespace synctest;

// Records the action tag of every sync request instead of running it.
class SyncRecorder
{
  public:
    SyncRecorder()
    {
        auto tags = m_tags;
        setSyncRunner([tags](const QString &tag, SyncCompletion completion) {
            tags->append(tag);
            if (completion)
                completion(0);
        });
    }
    ~SyncRecorder() { setSyncRunner({}); }
    QStringList tags() const { return *m_tags; }

  private:
    std::shared_ptr<QStringList> m_tags = std::make_shared<QStringList>();
};

inline const QString testUid = QStringLiteral("aBcDeFgHiJ");

inline QString testId(const QString &suffix)
{
    return testUid + QLatin1Char('_') + suffix.leftJustified(10, QLatin1Char('x'));
}

inline LinkLite makeLink(const QString &id, const QString &url, const QString &title, const QString &postId = {},
                         qint64 ts = 100)
{
    return LinkLite{testId(id), url, postId, title, ts};
}

inline FileUiTemp makeFile(const QString &id, const QString &name, const QString &postId = {},
                           const QString &tmpPath = {})
{
    return FileUiTemp{testId(id), name, 10, postId, 200, QString(), tmpPath};
}

// A stored first-level note with the given links and attachments. Stored
// when this returns: the save may go to the background context (another
// connection holding the write lock, as the search indexer does, or a write
// of the user still waiting there), and is waited for.
inline void storeNote(const QString &postId, const QString &title, const QString &comment,
                      const QList<LinkLite> &links = {}, const QList<FileUiTemp> &files = {})
{
    const auto written = std::make_shared<std::atomic<bool>>(false);
    saveNoteDataFromUi(PersistenceController::shared(), NoteDraft{.postId = postId,
                                                                  .title = title,
                                                                  .comment = comment,
                                                                  .idParent = QString(),
                                                                  .idPostStatus = PostStatus::active,
                                                                  .isOnWorkroomFirstLevel = 1,
                                                                  .tsCreated = 1000,
                                                                  .tsSaved = 1000,
                                                                  .links = links,
                                                                  .files = files},
                       [written](const WriteOutcome &) { written->store(true); });
    if (!QTest::qWaitFor([&written] { return written->load(); }, 30000))
        qWarning("the note %s was not stored in time", qUtf8Printable(postId));
    deleteAllRows<SyncUpdated>();
}

inline int markerCount()
{
    return allRows<SyncUpdated>().size();
}

} // namespace tsy::editortest
