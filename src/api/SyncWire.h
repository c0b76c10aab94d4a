#pragma once

// Wire records of one note synchronisation: the application posts a
// ReqSyncNotes to "/api/sync_notes" and the service answers with one
// RespSyncedNotes. The Sync* records travel both ways with one format.

#include "JsonWriter.h"

#include <QList>
#include <QString>
#include <optional>

namespace tsy
{

// One link of a note.
struct SyncNoteLinks {
    QString linkId;       // "id_link"
    qint64 tsCreated = 0; // "ts_created"
    QString linkUrl;      // "link_url"
    QString linkTitle;    // "link_title"

    void writeJson(JsonWriter &w) const;
    bool operator==(const SyncNoteLinks &) const = default;
};

// One attachment of a note.
struct SyncNoteFiles {
    QString idFile;       // "id_file"
    qint64 tsCreated = 0; // "ts_created"
    QString fileName;     // "file_name"
    qint64 fileSize = 0;  // "file_size", bytes

    void writeJson(JsonWriter &w) const;
    bool operator==(const SyncNoteFiles &) const = default;
};

// One note. An absent links/files list differs from an empty one: the
// application always sends both; the service may leave them out.
struct SyncNotes {
    QString idPost;                            // "id_post"
    qint64 tsCreated = 0;                      // "ts_created"
    QString title;                             // "title"
    QString comment;                           // "comment"
    qint16 isPublic = 0;                       // "is_public"
    qint64 tsPublic = 0;                       // "ts_public"
    qint64 tsShared = 0;                       // "ts_shared"
    qint64 tsSaved = 0;                        // "ts_saved"
    qint16 idPostStatus = 0;                   // "id_post_status"
    QString privateComment;                    // "private_comment"
    QString idParent;                          // "id_parent"
    qint16 isOnWorkroomFirstLevel = 0;         // "is_on_workroom_1st_lvl"
    qint16 isOnChannelFirstLevel = 0;          // "is_on_channel_1st_lvl"
    std::optional<QList<SyncNoteLinks>> links; // "links"
    std::optional<QList<SyncNoteFiles>> files; // "files"

    void writeJson(JsonWriter &w) const;
    bool operator==(const SyncNotes &) const = default;
};

// The pin position of one note: 0 not pinned, 1..n the pin order.
struct SyncNoteStoragePosition {
    QString idPost;             // "id_post"
    qint64 storagePosition = 0; // "storage_position"

    void writeJson(JsonWriter &w) const;
    bool operator==(const SyncNoteStoragePosition &) const = default;
};

// The request body of "/api/sync_notes". Every member is always written.
struct ReqSyncNotes {
    qint64 tsSyncPrevious = 0;                                       // "ts_sync_previous"
    QString syncNotesDeleted;                                        // "clients_notes_deleted"
    QList<SyncNotes> syncNotesUpdated;                               // "clients_notes_updated"
    qint64 tsSyncStoragePositionPrevious = 0;                        // "ts_sync_storage_position_previous"
    QList<SyncNoteStoragePosition> syncNotesStoragePositionsUpdated; // "clients_notes_storage_positions_updated"

    void writeJson(JsonWriter &w) const;
    bool operator==(const ReqSyncNotes &) const = default;
};

// One author of a returned note.
struct RespSyncNotesAuthors {
    QString idUser; // "id_user"
    QString name;   // "name"
    QString ava;    // "ava", the avatar's file name on the service

    bool operator==(const RespSyncNotesAuthors &) const = default;
};

// The service's answer; every member is optional.
struct RespSyncedNotes {
    std::optional<qint64> errorCode;                             // "error_code"
    std::optional<QString> errorMessage;                         // "error_message"
    std::optional<qint64> tsSync;                                // "ts_sync"
    std::optional<QString> syncNotesDeleted;                     // "notes_deleted", ids joined with ","
    std::optional<QList<SyncNotes>> syncNotesUpdated;            // "notes_updated"
    std::optional<QList<RespSyncNotesAuthors>> syncNotesAuthors; // "notes_authors"
    std::optional<QList<SyncNoteStoragePosition>> syncNotesStoragePositionsUpdated; // "notes_storage_positions_updated"

    bool operator==(const RespSyncedNotes &) const = default;
};

// Records are written with encodeJson() (JsonWriter.h); the answer is read
// as a stream by SyncAnswer (SyncWireAnswer.h): a required member missing or
// null, or a value of the wrong kind or width anywhere, rejects the whole answer.

} // namespace tsy
