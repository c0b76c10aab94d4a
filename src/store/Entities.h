#pragma once

#include "Records.h"
#include "SearchText.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Row value types, one per entity of the local store. Rows refer to one
// another by string ids only. A text attribute that was never set reads as "",
// a number as 0. `rowId` is the row's identity in its table (0 for a row not
// yet inserted); it is not an attribute.
//
// Each type describes itself to the store layer (StoreContext):
//   entityName  the table
//   uniqueKey   the attribute that is unique in the table (upserts match on
//               it), or nullptr for the marker tables
//   changeKey   (optional) what change notices name a row of a table without
//               a unique key by; without either, its rowid
//   visit()     every attribute in declaration order, as (name, member)
//   visitDerived() (optional) extra columns the store keeps for searching, as
//               (name, the attribute it is made from, a function making it)
namespace tsy
{

// One note.
struct Notes {
    static constexpr const char entityName[] = "Notes";
    static constexpr const char *uniqueKey = "postId";

    qint64 rowId = 0;
    QString comment;
    QString idParent;        // postId of the parent, "" at the top level
    qint16 idPostStatus = 0; // 1 active, 3 in the bin
    qint16 isOnWorkroomFirstLevel = 0;
    QString postId;
    QString title;
    qint64 tsCreated = 0;
    qint64 tsSaved = 0;
    qint16 isPublic = 0;
    qint64 tsPublic = 0;
    qint64 tsShared = 0;
    qint16 isOnChannelFirstLevel = 0;
    QString privateComment;
    qint64 storagePosition = 0; // 0 not pinned, 1..n place among the pinned notes

    template <class Self, class V> static void visit(Self &r, V &&v)
    {
        v("comment", r.comment);
        v("idParent", r.idParent);
        v("idPostStatus", r.idPostStatus);
        v("isOnWorkroomFirstLevel", r.isOnWorkroomFirstLevel);
        v("postId", r.postId);
        v("title", r.title);
        v("tsCreated", r.tsCreated);
        v("tsSaved", r.tsSaved);
        v("isPublic", r.isPublic);
        v("tsPublic", r.tsPublic);
        v("tsShared", r.tsShared);
        v("isOnChannelFirstLevel", r.isOnChannelFirstLevel);
        v("privateComment", r.privateComment);
        v("storagePosition", r.storagePosition);
    }
    // Case- and diacritic-folded copies for CONTAINS[cd] searches, and the
    // title keys the search ranks by.
    template <class V> void visitDerived(V &&v) const;

    friend bool operator==(const Notes &, const Notes &) = default;
};

// One link of a note.
struct Links {
    static constexpr const char entityName[] = "Links";
    static constexpr const char *uniqueKey = "linkId";

    qint64 rowId = 0;
    QString linkId;
    QString linkUrl;
    QString postId;
    QString title;
    qint64 tsCreated = 0;

    template <class Self, class V> static void visit(Self &r, V &&v)
    {
        v("linkId", r.linkId);
        v("linkUrl", r.linkUrl);
        v("postId", r.postId);
        v("title", r.title);
        v("tsCreated", r.tsCreated);
    }
    template <class V> void visitDerived(V &&v) const;

    friend bool operator==(const Links &, const Links &) = default;
};

// One attachment of a note.
struct Files {
    static constexpr const char entityName[] = "Files";
    static constexpr const char *uniqueKey = "fileId";

    qint64 rowId = 0;
    QString fileId;
    QString fileName;
    qint64 fileSize = 0;
    QString postId;
    qint64 tsCreated = 0;
    QString storageId;   // "s3" once on the service, "" while only staged
    QString fileTmpPath; // the staged copy; "" for attachments from the service
    qint64 tsThumbDownloaded = 0;

    template <class Self, class V> static void visit(Self &r, V &&v)
    {
        v("fileId", r.fileId);
        v("fileName", r.fileName);
        v("fileSize", r.fileSize);
        v("postId", r.postId);
        v("tsCreated", r.tsCreated);
        v("storageId", r.storageId);
        v("fileTmpPath", r.fileTmpPath);
        v("tsThumbDownloaded", r.tsThumbDownloaded);
    }

    // The record of the attachment lists: not downloaded, no task, no local URL.
    FileUiTempDownloaded toFileUiTempDownloaded() const;
    // The editor's and the upload's record of the attachment.
    FileUiTemp toFileUiTemp() const;

    friend bool operator==(const Files &, const Files &) = default;
};

// The thumbnail of an attachment is on disk.
struct Thumbs {
    static constexpr const char entityName[] = "Thumbs";
    static constexpr const char *uniqueKey = "fileId";

    qint64 rowId = 0;
    QString fileId;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("fileId", r.fileId); }
    friend bool operator==(const Thumbs &, const Thumbs &) = default;
};

// An author of a note received from the service.
struct Authors {
    static constexpr const char entityName[] = "Authors";
    static constexpr const char *uniqueKey = "userId";

    qint64 rowId = 0;
    QString userId;
    QString userName;
    QString userAva; // the avatar's file name on the service

    template <class Self, class V> static void visit(Self &r, V &&v)
    {
        v("userId", r.userId);
        v("userName", r.userName);
        v("userAva", r.userAva);
    }
    friend bool operator==(const Authors &, const Authors &) = default;
};

// The avatar file of that name is on disk.
struct Avas {
    static constexpr const char entityName[] = "Avas";
    static constexpr const char *uniqueKey = "userAvaName";

    qint64 rowId = 0;
    QString userAvaName;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("userAvaName", r.userAvaName); }
    friend bool operator==(const Avas &, const Avas &) = default;
};

// Marker: the note was created or changed locally since the last sync.
struct SyncUpdated {
    static constexpr const char entityName[] = "SyncUpdated";
    static constexpr const char *uniqueKey = nullptr;
    static constexpr const char *changeKey = "postId"; // what change notices name it by

    qint64 rowId = 0;
    QString postId;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("postId", r.postId); }
    friend bool operator==(const SyncUpdated &, const SyncUpdated &) = default;
};

// Marker: the note's storagePosition changed locally since the last sync.
struct SyncStoragePositionsUpdated {
    static constexpr const char entityName[] = "SyncStoragePositionsUpdated";
    static constexpr const char *uniqueKey = nullptr;
    static constexpr const char *changeKey = "postId"; // what change notices name it by

    qint64 rowId = 0;
    QString postId;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("postId", r.postId); }
    friend bool operator==(const SyncStoragePositionsUpdated &, const SyncStoragePositionsUpdated &) = default;
};

// Marker: the note was deleted for good locally since the last sync.
struct SyncDeleted {
    static constexpr const char entityName[] = "SyncDeleted";
    static constexpr const char *uniqueKey = nullptr;
    static constexpr const char *changeKey = "postId"; // what change notices name it by

    qint64 rowId = 0;
    QString postId;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("postId", r.postId); }
    friend bool operator==(const SyncDeleted &, const SyncDeleted &) = default;
};

// Work item: delete the service's copy of this attachment of the user's own.
struct QueueDeleteS3File {
    static constexpr const char entityName[] = "QueueDeleteS3File";
    static constexpr const char *uniqueKey = nullptr;
    static constexpr const char *changeKey = "fileId"; // what change notices name it by

    qint64 rowId = 0;
    QString fileId;

    template <class Self, class V> static void visit(Self &r, V &&v) { v("fileId", r.fileId); }
    friend bool operator==(const QueueDeleteS3File &, const QueueDeleteS3File &) = default;
};

// Work item: a one-shot notification to the service that must be retried.
struct Queue {
    static constexpr const char entityName[] = "Queue";
    static constexpr const char *uniqueKey = nullptr;

    qint64 rowId = 0;
    QString event; // "analytics_install_init", "analytics_install_authorized", "analytics_ts_rate_asked"
    QString data;  // the payload
    qint64 tsCreated = 0;

    template <class Self, class V> static void visit(Self &r, V &&v)
    {
        v("event", r.event);
        v("data", r.data);
        v("tsCreated", r.tsCreated);
    }
    friend bool operator==(const Queue &, const Queue &) = default;
};

// Names of the eleven entities (= tables), in the order above.
QStringList allEntityNames();

template <class V> void Notes::visitDerived(V &&v) const
{
    v("titleFolded", "title", [this] { return QVariant(foldForSearch(title)); });
    v("titleLowered", "title", [this] { return QVariant(title.toLower()); });
    v("titleSortKey", "title", [this] { return QVariant(titleSortKey(title)); });
}

template <class V> void Links::visitDerived(V &&v) const
{
    v("titleFolded", "title", [this] { return QVariant(foldForSearch(title)); });
}

} // namespace tsy

// The records hold only implicitly shared Qt values and numbers: a list of
// them grows by moving its memory, not each record (a long list's rows
// would all be moved in one turn whenever the list outgrew its room).
Q_DECLARE_TYPEINFO(tsy::Notes, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tsy::Links, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tsy::Files, Q_RELOCATABLE_TYPE);
