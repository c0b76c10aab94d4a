#include "NoteRowExtras.h"

#include "store/Errors.h"
#include "store/NoteReads.h"
#include "store/PersistenceController.h"
#include "store/WorkFolders.h"

#include <QSet>

namespace tsy
{

QList<Files> imageFiles(const QList<Files> &files)
{
    QList<Files> images;
    for (const Files &file : files)
        if (isImageFileName(file.fileName))
            images << file;
    return images;
}

QList<Files> nonImageFiles(const QList<Files> &files)
{
    QList<Files> others;
    for (const Files &file : files)
        if (!isImageFileName(file.fileName))
            others << file;
    return others;
}

NoteRowExtrasCache::NoteRowExtrasCache(PersistenceController *store, QObject *parent) : QObject(parent), m_store(store)
{
    connect(&StoreChanges::shared(), &StoreChanges::changed, this, [this] {
        clear();
        Q_EMIT invalidated();
    });
}

const NoteRowExtras &NoteRowExtrasCache::extras(const Notes &note)
{
    auto found = m_extras.constFind(note.postId);
    if (found != m_extras.constEnd())
        return found.value();
    loadBatch({note});
    return m_extras[note.postId];
}

const NoteRowExtras *NoteRowExtrasCache::find(const QString &postId) const
{
    auto found = m_extras.constFind(postId);
    return found == m_extras.constEnd() ? nullptr : &found.value();
}

void NoteRowExtrasCache::load(const QList<Notes> &notes)
{
    QList<Notes> missing;
    for (const Notes &note : notes)
        if (!m_extras.contains(note.postId))
            missing << note;
    constexpr int batchSize = 500;
    for (qsizetype start = 0; start < missing.size(); start += batchSize)
        loadBatch(missing.mid(start, batchSize));
}

void NoteRowExtrasCache::clear()
{
    m_extras.clear();
}

void NoteRowExtrasCache::loadBatch(const QList<Notes> &notes)
{
    if (notes.isEmpty())
        return;
    StoreContext &context = m_store->viewContext();
    QStringList ids;
    QStringList parentIds;
    for (const Notes &note : notes) {
        ids << note.postId;
        m_extras.insert(note.postId, NoteRowExtras{});
        if (!note.idParent.isEmpty())
            parentIds << note.idParent;
    }
    const QString where = QStringLiteral("loadBatch(_:): ");

    const Predicate children = Predicate::in("idParent", ids);
    const StoreResult<int> counted = context.select(QStringLiteral("SELECT idParent, count(*) FROM Notes WHERE ") +
                                                        children.sql() + QStringLiteral(" GROUP BY idParent"),
                                                    children.arguments(), [this](const QSqlQuery &q) {
                                                        auto found = m_extras.find(q.value(0).toString());
                                                        if (found != m_extras.end())
                                                            found->childCount = q.value(1).toInt();
                                                    });
    if (!counted)
        reportError(AppErrors::crashlyticsError(counted.error().description), where + QStringLiteral("children"));

    if (!parentIds.isEmpty()) {
        QHash<QString, QString> titles;
        const StoreResult<QList<Notes>> parents = context.fetch<Notes>(Predicate::in("postId", parentIds));
        if (parents) {
            for (const Notes &parent : parents.value())
                titles.insert(parent.postId, firstNoteTitle({parent}));
        } else {
            reportError(AppErrors::crashlyticsError(parents.error().description), where + QStringLiteral("parents"));
        }
        for (const Notes &note : notes)
            if (!note.idParent.isEmpty())
                m_extras[note.postId].parentTitle = titles.value(note.idParent);
    }

    const StoreResult<QList<Links>> links =
        context.fetch<Links>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (links) {
        for (const Links &link : links.value())
            m_extras[link.postId].links << link;
    } else {
        reportError(AppErrors::crashlyticsError(links.error().description), where + QStringLiteral("links"));
    }
    const StoreResult<QList<Files>> files =
        context.fetch<Files>(Predicate::in("postId", ids), {descending("tsCreated")});
    if (files) {
        for (const Files &file : files.value())
            m_extras[file.postId].files << file;
    } else {
        reportError(AppErrors::crashlyticsError(files.error().description), where + QStringLiteral("files"));
    }
}

} // namespace tsy
