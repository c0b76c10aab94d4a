/*
 * Builds note links and reads them back through one id shape check. Parsing is strict, and only
 * the first "id" query item counts. The built link percent-encodes the id, so decoding it gives
 * the same id back.
 */
#include "NoteUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tsy
{

bool isPostIdForm(const QString &postId)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{10}_[A-Za-z0-9]{10}$"));
    return form.match(postId).hasMatch();
}

std::optional<QString> postIdFromNoteUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QLatin1String("id"))
            continue;
        // A first "id" item that fails ends the search, and later "id" items are not tried.
        if (value.isEmpty() || !isPostIdForm(value))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

QString noteUrlForPostId(const QString &postId)
{
    return QStringLiteral("tsy://note?id=") + QString::fromLatin1(QUrl::toPercentEncoding(postId));
}

} // namespace tsy
