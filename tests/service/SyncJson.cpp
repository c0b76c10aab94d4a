/*
 * Builds the JSON bodies that a client sends to the note sync endpoint. syncNoteJson gives one
 * note record with fixed field values and the given id. syncRequestJson wraps arrays of such
 * records, a deleted list and pin positions together with the two previous sync times.
 */
#include "SyncJson.h"

QJsonObject syncNoteJson(const QString &id)
{
    return QJsonObject{{"id_post", id},
                       {"ts_created", 1},
                       {"title", "t"},
                       {"comment", ""},
                       {"is_public", 0},
                       {"ts_public", 0},
                       {"ts_shared", 0},
                       {"ts_saved", 2},
                       {"id_post_status", 1},
                       {"private_comment", ""},
                       {"id_parent", ""},
                       {"is_on_workroom_1st_lvl", 1},
                       {"is_on_channel_1st_lvl", 0},
                       {"links", QJsonArray()},
                       {"files", QJsonArray()}};
}

QJsonObject syncRequestJson(qint64 previous, const QString &deleted, const QJsonArray &notes,
                            const QJsonArray &positions, qint64 positionsPrevious)
{
    // A negative positionsPrevious makes both times equal. With previous 5 and positionsPrevious
    // -1, both fields are 5; with positionsPrevious 0, the position time is 0.
    return QJsonObject{{"ts_sync_previous", previous},
                       {"clients_notes_deleted", deleted},
                       {"clients_notes_updated", notes},
                       {"ts_sync_storage_position_previous", positionsPrevious < 0 ? previous : positionsPrevious},
                       {"clients_notes_storage_positions_updated", positions}};
}
