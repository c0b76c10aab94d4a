#pragma once

#include "store/NoteRowExtras.h"
#include "store/SteppedHash.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <functional>

namespace tsy
{

// The extras of the listed notes (postId -> NoteRowExtras), with what they
// name (a parent, children, links, attachments) indexed back to the rows
// naming it: a change finds the rows it touches by the keys it names, never
// by a look at every row. Links and attachments are indexed only once a
// change names some (most lists never see one change; a long list held a
// set per link); from then on, as rows come and go.
class ListedExtras
{
  public:
    bool contains(const QString &postId) const { return m_extras.contains(postId); }
    NoteRowExtras value(const QString &postId) const { return m_extras.value(postId); }
    // The row's extras, or null (valid until the next change of the extras).
    const NoteRowExtras *find(const QString &postId) const { return m_extras.find(postId); }
    bool isEmpty() const { return m_extras.isEmpty(); }
    void insert(const QString &postId, const NoteRowExtras &extras);
    void remove(const QString &postId);
    // Drops the extras of the rows `gone` answers true for.
    void removeIf(const std::function<bool(const QString &postId)> &gone);

    // The rows whose extras name one of these notes as their parent
    // (`asParent`; parts gets parentTitle) or among their children
    // (`asChild`; parts gets children), or one of these links or
    // attachments. With `moved` (the notes came, went or changed parent),
    // also every row that counts its children without naming them
    // (NoteRowExtras::holdsChildIds()): one of them may have been its.
    struct Naming {
        QSet<QString> rows;
        int parts = 0; // noteRowExtrasPart
    };
    Naming rowsNaming(const QSet<QString> &notes, bool asParent, bool asChild, bool moved,
                      const QSet<QString> &links, const QSet<QString> &files) const;

  private:
    // A named key -> the rows naming it: nearly always one (a child has one
    // parent, a link one note), kept without a set of its own; the rare
    // others (a row read before the key moved to another) aside.
    class Namers
    {
      public:
        void add(const QString &named, const QString &row);
        void remove(const QString &named, const QString &row);
        // Adds the rows naming `named` to `rows`; whether there were any.
        bool addRowsNaming(const QString &named, QSet<QString> &rows) const;
        bool isEmpty() const { return m_first.isEmpty(); }
        void reserve(qsizetype count) { m_first.reserve(count); }

      private:
        SteppedHash<QString> m_first;
        QMultiHash<QString, QString> m_others;
    };
    enum Indexed { parents = 1, children = 2, links = 4, files = 8 };
    void index(const QString &postId, const NoteRowExtras &extras, bool add, int which) const;
    // Indexes every row's links or attachments (`which`), asked for the
    // first time.
    void indexAll(int which) const;

    SteppedHash<NoteRowExtras> m_extras;
    // (mutable: a look, which is const, indexes the links or attachments
    // the first time it asks for them)
    mutable QHash<QString, QSet<QString>> m_byParent; // a parent -> the rows under it (many)
    mutable Namers m_byChild, m_byLink, m_byFile;
    mutable QSet<QString> m_countingChildren; // rows whose children are counted, not named
    mutable int m_indexed = parents | children; // (Indexed)
};

} // namespace tsy
