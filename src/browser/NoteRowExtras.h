#pragma once

#include "store/Entities.h"

#include <QHash>
#include <QObject>

namespace tsy
{

class PersistenceController;

// What a note row shows besides the note itself.
struct NoteRowExtras {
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
// 500 notes, never one per row. Everything read is dropped when the store
// changes, so a row never shows values of an earlier store state; the rows
// on screen read theirs again when they are drawn next.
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
    // The store changed and every cached value was dropped.
    void invalidated();

  private:
    void loadBatch(const QList<Notes> &notes);
    PersistenceController *m_store;
    QHash<QString, NoteRowExtras> m_extras;
};

} // namespace tsy
