#include "ActiveNoteCharacters.h"

#include "Errors.h"
#include "NoteFacts.h"
#include "PersistenceController.h"
#include "SearchText.h"

#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <memory>

namespace tsy
{

namespace
{

// The user-perceived characters of a text read as its first `read` code
// points: exact when the text ended there; else the fewest the whole text
// may hold (the last character read may be the start of a longer one).
qint64 charactersAtLeast(const QString &head, qint64 read, bool *whole)
{
    const qint64 count = graphemeCount(head);
    *whole = head.toUcs4().size() < read;
    return *whole ? count : std::max<qint64>(0, count - 1);
}

} // namespace

bool activeNotesHoldCharacters(PersistenceController &store, qint64 atLeast)
{
    if (atLeast <= 0)
        return true;
    StoreContext &view = store.viewContext();
    const qint64 read = std::min<qint64>(atLeast + 2, std::numeric_limits<int>::max());
    qint64 counted = 0;
    QList<qint64> partlyCounted; // rowids of notes with a text read only in part
    const QString notes = QStringLiteral("Notes");
    // A batch of notes at a time, in rowid order, until the texts read hold
    // enough: a store of many notes is not stepped through to its end.
    constexpr int notesPerBatch = 32; // the LIMIT below
    const QString sql =
        QStringLiteral("SELECT rowid, %1, %2 FROM Notes WHERE idPostStatus = %3 AND rowid > ? "
                       "ORDER BY rowid LIMIT 32")
            .arg(StoreContext::cutColumnSql(QStringLiteral("title"), int(read)),
                 StoreContext::cutColumnSql(QStringLiteral("comment"), int(read)), QString::number(PostStatus::active));
    qint64 after = 0;
    for (;;) {
        int rows = 0;
        auto textHeads = std::make_unique<TextHeads>(view.connectionName(), notes.toLatin1());
        const auto heads = view.select(sql, {after}, [&](const QSqlQuery &q) {
            ++rows;
            const qint64 rowid = q.value(0).toLongLong();
            after = rowid;
            bool titleWhole = true, commentWhole = true;
            counted +=
                charactersAtLeast(view.cutText(q.value(1), *textHeads, notes, "title", rowid, int(read)), read,
                                  &titleWhole) +
                charactersAtLeast(view.cutText(q.value(2), *textHeads, notes, "comment", rowid, int(read)), read,
                                  &commentWhole);
            if (!titleWhole || !commentWhole)
                partlyCounted << rowid;
        });
        textHeads.reset(); // its read ends with the one above
        if (!heads) {
            reportError(heads.error().description, TSY_CONTEXT("activeNotesHoldCharacters(_:)"));
            return false;
        }
        if (counted >= atLeast || rows < notesPerBatch)
            break;
    }
    // Only texts of many code points per character (combining marks) get here.
    for (const qint64 rowid : std::as_const(partlyCounted)) {
        if (counted >= atLeast)
            break;
        const auto whole = view.select(
            QStringLiteral(
                "SELECT substr(title, 1, ?), substr(comment, 1, ?), title, comment FROM Notes WHERE rowid = ?"),
            {read, read, rowid}, [&](const QSqlQuery &q) {
                bool ignored = true;
                counted -= charactersAtLeast(q.value(0).toString(), read, &ignored) +
                           charactersAtLeast(q.value(1).toString(), read, &ignored);
                counted += graphemeCount(q.value(2).toString()) + graphemeCount(q.value(3).toString());
            });
        if (!whole) {
            reportError(whole.error().description, TSY_CONTEXT("activeNotesHoldCharacters(_:)"));
            return false;
        }
    }
    return counted >= atLeast;
}

} // namespace tsy
