#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tsy
{

// The value of a main-group window: postId "0" is a storage window, any
// other postId a window showing that note.
struct NoteViewer {
    QString postId = QStringLiteral("0");

    static NoteViewer storage() { return {}; }
    bool isStorage() const { return postId == QLatin1String("0"); }
    friend bool operator==(const NoteViewer &, const NoteViewer &) = default;

    // The coded form: {"postId": "<id>"}.
    QJsonObject toJson() const { return {{QStringLiteral("postId"), postId}}; }
    static std::optional<NoteViewer> fromJson(const QJsonObject &object)
    {
        const QJsonValue value = object.value(QStringLiteral("postId"));
        if (!value.isString())
            return std::nullopt;
        return NoteViewer{value.toString()};
    }
};

inline size_t qHash(const NoteViewer &value, size_t seed = 0) noexcept
{
    return qHash(value.postId, seed);
}

} // namespace tsy
