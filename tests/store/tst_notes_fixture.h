#pragma once

// Shared helpers of the note store tests (tst_notes_*.cpp).

#include "TestEnv.h"
#include "TestStore.h"
#include "platform/Analytics.h"
#include "store/Entities.h"
#include "store/NoteFacts.h"
#include "store/PersistenceController.h"
#include "store/StorageUser.h"

#include <QJsonObject>

namespace notestest
{

using namespace tsy;

// The signed-in user of the tests; ids made by them begin with it.
inline const QString uid = QStringLiteral("u1abcdefgh");
inline QString ownId(const QString &suffix)
{
    return uid + QLatin1Char('_') + suffix;
}

inline void signIn()
{
    StorageUser().setUid(uid);
}

// Removes every row, so each test starts from an empty store.
inline void clearStore()
{
    StoreContext &view = viewContext();
    for (const QString &table : allEntityNames())
        view.write(QStringLiteral("DELETE FROM ") + table, {}, table);
    saveContextUi();
    QCoreApplication::sendPostedEvents();
}

inline Notes activeNote(const QString &postId, const QString &title = {}, const QString &comment = {})
{
    Notes n;
    n.postId = postId;
    n.title = title;
    n.comment = comment;
    n.idPostStatus = PostStatus::active;
    return n;
}

inline Notes put(Notes n)
{
    viewContext().insert(n);
    saveContextUi();
    return n;
}

template <class Row> void putRow(Row row)
{
    viewContext().insert(row);
    saveContextUi();
}

inline Notes noteById(const QString &postId, StoreContext &context = viewContext())
{
    const auto found = context.fetchFirst<Notes>(Predicate::equals("postId", postId));
    return found.ok() && found.value() ? *found.value() : Notes{};
}

inline bool exists(const QString &postId)
{
    return viewContext().count<Notes>(Predicate::equals("postId", postId)).value() > 0;
}

// The ids held by the rows of a marker or queue entity, in insertion order.
template <class Row> QStringList idsOf()
{
    QStringList ids;
    const auto rows = viewContext().fetch<Row>();
    for (const Row &row : rows.value())
        Row::visit(row, [&](const char *, const auto &member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, QString>)
                ids << member;
        });
    return ids;
}

// The postIds of `notes`, in their order.
inline QStringList postIds(const QList<Notes> &notes)
{
    QStringList out;
    for (const Notes &n : notes)
        out << n.postId;
    return out;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline QList<QJsonObject> eventsSince(qsizetype from)
{
    return Analytics::shared().loggedEvents().mid(from);
}
inline qsizetype eventCount()
{
    return Analytics::shared().loggedEvents().size();
}

} // namespace notestest
