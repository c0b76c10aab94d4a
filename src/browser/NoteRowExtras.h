#pragma once

#include "store/Entities.h"

#include <QHash>
#include <QObject>
#include <QSet>

namespace tsy
{

class PersistenceController;
class StoreChangeSet;

// What a note row shows besides the note itself.
struct NoteRowExtras {
    QString idParent;    // the parent these were read for
    QString parentTitle; // firstNoteTitle over the parent: "" without one
    int childCount = 0;
    QList<Links> links; // newest first
    QList<Files> files; // newest first
};

// The attachments shown in the image strip (isImageFileName), and the others.
QList<Files> imageFiles(const QList<Files> &files);
QList<Files> nonImageFiles(const QList<Files> &files);

// Row extras of the notes a list shows, read in batches: one query each for
// the children counts, the parents, the links and the attachments of up to
// 500 notes, never one per row. When the store changes, the extras that
// change may have touched are dropped (and read again when their rows are
// drawn next), so a row never shows values of an earlier store state.
class NoteRowExtrasCache : public QObject
{
    Q_OBJECT
  public:
    explicit NoteRowExtrasCache(PersistenceController *store, QObject *parent = nullptr);

    // The extras of a note, read now (with nothing else) when not cached.
    const NoteRowExtras &extras(const Notes &note);
    const NoteRowExtras *find(const QString &postId) const;
    bool contains(const QString &postId) const { return m_extras.contains(postId); }
    // Reads the extras of every given note not cached yet, in batches.
    void load(const QList<Notes> &notes);
    void clear();

  Q_SIGNALS:
    // The extras of these notes were dropped after a store change.
    void dropped(const QSet<QString> &postIds);
    // Every cached value was dropped.
    void invalidated();
    // Extras of notes not cached before were read (a row drawn for the
    // first time, say).
    void loaded();

  private:
    void onStoreChanged(const StoreChangeSet &changes);
    // postIds of the rows of `table` whose key column is one of `keys`.
    QSet<QString> ownersOf(const char *table, const char *keyColumn, const QSet<QString> &keys);
    void loadBatch(const QList<Notes> &notes);
    PersistenceController *m_store;
    QHash<QString, NoteRowExtras> m_extras;
};

} // namespace tsy
