/*
 * Writes each wire record's members into a JsonWriter under the keys the service expects, one call
 * per member, in the order the members are declared. The 16-bit flags are widened to qint64 for
 * writing. A note's optional links and files lists are written as arrays of objects, and only when
 * they are present.
 */
#include "SyncWire.h"

namespace tsy
{


void SyncNoteLinks::writeJson(JsonWriter &w) const
{
    w.add("id_link", linkId);
    w.add("ts_created", tsCreated);
    w.add("link_url", linkUrl);
    w.add("link_title", linkTitle);
}


void SyncNoteFiles::writeJson(JsonWriter &w) const
{
    w.add("id_file", idFile);
    w.add("ts_created", tsCreated);
    w.add("file_name", fileName);
    w.add("file_size", fileSize);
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


void SyncNoteStoragePosition::writeJson(JsonWriter &w) const
{
    w.add("id_post", idPost);
    w.add("storage_position", storagePosition);
}

void ReqSyncNotes::writeJson(JsonWriter &w) const
{
    w.add("ts_sync_previous", tsSyncPrevious);
    // The deleted ids travel as one string, not as an array.
    w.add("clients_notes_deleted", syncNotesDeleted);
    // Both lists are written even when they are empty, unlike a note's optional ones.
    w.addObjects("clients_notes_updated", syncNotesUpdated);
    w.add("ts_sync_storage_position_previous", tsSyncStoragePositionPrevious);
    w.addObjects("clients_notes_storage_positions_updated", syncNotesStoragePositionsUpdated);
}



} // namespace tsy
