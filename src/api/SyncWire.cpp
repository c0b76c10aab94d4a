#include "SyncWire.h"

namespace tsy
{

SyncNoteLinks SyncNoteLinks::readJson(JsonReader &r)
{
    SyncNoteLinks link;
    link.linkId = r.requiredString("id_link");
    link.tsCreated = r.requiredInt64("ts_created");
    link.linkUrl = r.requiredString("link_url");
    link.linkTitle = r.requiredString("link_title");
    return link;
}

void SyncNoteLinks::writeJson(JsonWriter &w) const
{
    w.add("id_link", linkId);
    w.add("ts_created", tsCreated);
    w.add("link_url", linkUrl);
    w.add("link_title", linkTitle);
}

SyncNoteFiles SyncNoteFiles::readJson(JsonReader &r)
{
    SyncNoteFiles file;
    file.idFile = r.requiredString("id_file");
    file.tsCreated = r.requiredInt64("ts_created");
    file.fileName = r.requiredString("file_name");
    file.fileSize = r.requiredInt64("file_size");
    return file;
}

void SyncNoteFiles::writeJson(JsonWriter &w) const
{
    w.add("id_file", idFile);
    w.add("ts_created", tsCreated);
    w.add("file_name", fileName);
    w.add("file_size", fileSize);
}

SyncNotes SyncNotes::readJson(JsonReader &r)
{
    SyncNotes note;
    note.idPost = r.requiredString("id_post");
    note.tsCreated = r.requiredInt64("ts_created");
    note.title = r.requiredString("title");
    note.comment = r.requiredString("comment");
    note.isPublic = r.requiredInt16("is_public");
    note.tsPublic = r.requiredInt64("ts_public");
    note.tsShared = r.requiredInt64("ts_shared");
    note.tsSaved = r.requiredInt64("ts_saved");
    note.idPostStatus = r.requiredInt16("id_post_status");
    note.privateComment = r.requiredString("private_comment");
    note.idParent = r.requiredString("id_parent");
    note.isOnWorkroomFirstLevel = r.requiredInt16("is_on_workroom_1st_lvl");
    note.isOnChannelFirstLevel = r.requiredInt16("is_on_channel_1st_lvl");
    note.links = r.optionalObjectArray<SyncNoteLinks>("links");
    note.files = r.optionalObjectArray<SyncNoteFiles>("files");
    return note;
}

void SyncNotes::writeJson(JsonWriter &w) const
{
    w.add("id_post", idPost);
    w.add("ts_created", tsCreated);
    w.add("title", title);
    w.add("comment", comment);
    w.add("is_public", qint64(isPublic));
    w.add("ts_public", tsPublic);
    w.add("ts_shared", tsShared);
    w.add("ts_saved", tsSaved);
    w.add("id_post_status", qint64(idPostStatus));
    w.add("private_comment", privateComment);
    w.add("id_parent", idParent);
    w.add("is_on_workroom_1st_lvl", qint64(isOnWorkroomFirstLevel));
    w.add("is_on_channel_1st_lvl", qint64(isOnChannelFirstLevel));
    // An absent list is left out altogether, never written as null.
    if (links)
        w.addObjects("links", *links);
    if (files)
        w.addObjects("files", *files);
}

SyncNoteStoragePosition SyncNoteStoragePosition::readJson(JsonReader &r)
{
    SyncNoteStoragePosition position;
    position.idPost = r.requiredString("id_post");
    position.storagePosition = r.requiredInt64("storage_position");
    return position;
}

void SyncNoteStoragePosition::writeJson(JsonWriter &w) const
{
    w.add("id_post", idPost);
    w.add("storage_position", storagePosition);
}

void ReqSyncNotes::writeJson(JsonWriter &w) const
{
    w.add("ts_sync_previous", tsSyncPrevious);
    w.add("clients_notes_deleted", syncNotesDeleted);
    w.addObjects("clients_notes_updated", syncNotesUpdated);
    w.add("ts_sync_storage_position_previous", tsSyncStoragePositionPrevious);
    w.addObjects("clients_notes_storage_positions_updated", syncNotesStoragePositionsUpdated);
}

RespSyncNotesAuthors RespSyncNotesAuthors::readJson(JsonReader &r)
{
    RespSyncNotesAuthors author;
    author.idUser = r.requiredString("id_user");
    author.name = r.requiredString("name");
    author.ava = r.requiredString("ava");
    return author;
}

RespSyncedNotes RespSyncedNotes::readJson(JsonReader &r)
{
    RespSyncedNotes answer;
    answer.errorCode = r.optionalInt64("error_code");
    answer.errorMessage = r.optionalString("error_message");
    answer.tsSync = r.optionalInt64("ts_sync");
    answer.syncNotesDeleted = r.optionalString("notes_deleted");
    answer.syncNotesUpdated = r.optionalObjectArray<SyncNotes>("notes_updated");
    answer.syncNotesAuthors = r.optionalObjectArray<RespSyncNotesAuthors>("notes_authors");
    answer.syncNotesStoragePositionsUpdated =
        r.optionalObjectArray<SyncNoteStoragePosition>("notes_storage_positions_updated");
    return answer;
}

} // namespace tsy
