#include "NoteAttributes.h"

#include <QStringList>

namespace tsy
{

StoreResult<std::optional<Notes>> readNoteSettings(StoreContext &context, const QString &postId)
{
    static const TextCut unread{{QStringLiteral("title"), QStringLiteral("comment"), QStringLiteral("privateComment")},
                                1};
    const auto found = context.fetch<Notes>(Predicate::equals("postId", postId), {}, 1, unread);
    if (!found)
        return found.error();
    return found.value().isEmpty() ? std::optional<Notes>() : std::optional<Notes>(found.value().first());
}

void setNoteAttributes(StoreContext &context, const Predicate &which,
                       const QList<std::pair<const char *, QVariant>> &values)
{
    QStringList sets, differs;
    QVariantList arguments;
    for (const auto &[name, value] : values) {
        sets << QLatin1String(name) + QStringLiteral(" = ?");
        arguments << value;
    }
    arguments << which.arguments();
    for (const auto &[name, value] : values) {
        differs << QLatin1String(name) + QStringLiteral(" IS NOT ?");
        arguments << value;
    }
    context.writeReturningKeys(QStringLiteral("UPDATE Notes SET ") + sets.join(QStringLiteral(", ")) +
                                   QStringLiteral(" WHERE ") + which.sql() + QStringLiteral(" AND (") +
                                   differs.join(QStringLiteral(" OR ")) + QStringLiteral(") RETURNING postId"),
                               arguments, QStringLiteral("Notes"), StoreChangeSet::Kind::updated);
}

} // namespace tsy
