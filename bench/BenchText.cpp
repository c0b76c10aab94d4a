/*
 * Makes random text and notes for benchmark stores, and reads or settles a store's file.
 */
#include "BenchText.h"

#include "store/SearchIndexer.h"
#include "store/StoreContext.h"

#include <QSqlQuery>
#include <QThread>

namespace tsy::bench
{

QString randomText(QRandomGenerator &rng, int chars)
{
    // Repeating a-e, e, i and o makes those letters come up more often.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdeeiiooaéèüöçñø");
    QString text;
    while (text.size() < chars) {
        // Each word is 2-9 letters followed by a space, so the text can pass `chars` by up to 9.
        const int length = 2 + rng.bounded(8);
        for (int i = 0; i < length; ++i)
            text += letters[rng.bounded(int(letters.size()))];
        text += QLatin1Char(' ');
    }
    return text;
}

Notes randomNote(QRandomGenerator &rng, int index)
{
    Notes note;
    // The index is zero-padded to 10 digits, e.g. 42 gives "u1abcdefgh_0000000042", so the ids
    // sort in index order.
    note.postId = QStringLiteral("u1abcdefgh_%1").arg(index, 10, 10, QLatin1Char('0'));
    note.title = randomText(rng, 12 + rng.bounded(40));
    note.comment = randomText(rng, 1024 + rng.bounded(3072));
    note.idPostStatus = 1;
    note.isOnWorkroomFirstLevel = 1;
    note.tsCreated = note.tsSaved = 1700000000000 + index;
    return note;
}

qint64 storeFileBytes(StoreContext &context)
{
    qint64 pages = 0, pageSize = 0;
    // A TRUNCATE checkpoint moves the write-ahead log into the main file, so page_count covers
    // every row.
    context.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [](const QSqlQuery &) {});
    context.select(QStringLiteral("PRAGMA page_count"), {},
                   [&](const QSqlQuery &q) { pages = q.value(0).toLongLong(); });
    context.select(QStringLiteral("PRAGMA page_size"), {},
                   [&](const QSqlQuery &q) { pageSize = q.value(0).toLongLong(); });
    return pages * pageSize;
}

void settleStore(StoreContext &context)
{
    // Polls every 20 ms until no note waits for indexing.
    while (pendingSearchIndexCount(context).value() > 0)
        QThread::msleep(20);
    storeFileBytes(context);
}

} // namespace tsy::bench
