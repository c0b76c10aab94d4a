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
// name found back to the rows naming it: a change finds the rows it touches
// by the keys it names. A parent and children are indexed back to their rows
// as rows come. Links and attachments are not indexed (a long list held a
// set per link, and an index of every row's made at the first change that
// named one held the window 400 ms at 100,000 rows): each row keeps a 64-bit
// signature of its link ids and one of its attachment ids, and a change
// naming some looks at the signatures, one word per row, and at the ids of
// the few rows whose signature matches.
class ListedExtras
{
  public:
    bool contains(const QString &postId) const { return m_extras.contains(postId); }
    NoteRowExtras value(const QString &postId) const
    {
        const NoteRowExtras *found = find(postId);
        return found ? *found : NoteRowExtras();
    }
    // The row's extras, or null (valid until the next change of the extras).
    const NoteRowExtras *find(const QString &postId) const
    {
        const Listed *found = m_extras.find(postId);
        return found ? &found->extras : nullptr;
    }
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
    // parent), kept without a set of its own; the rare others (a row read
    // before the key moved to another) aside.
    class Namers
    {
      public:
        void add(const QString &named, const QString &row);
        void remove(const QString &named, const QString &row);
        // Adds the rows naming `named` to `rows`; whether there were any.
        bool addRowsNaming(const QString &named, QSet<QString> &rows) const;

      private:
        SteppedHash<QString> m_first;
        QMultiHash<QString, QString> m_others;
    };
    // A listed row's extras and the signatures of its link and attachment
    // ids (signatureOf()).
    struct Listed {
        NoteRowExtras extras;
        quint64 links = 0;
        quint64 files = 0;
    };
    void index(const QString &postId, const NoteRowExtras &extras, bool add);

    SteppedHash<Listed> m_extras;
    QHash<QString, QSet<QString>> m_byParent; // a parent -> the rows under it (many)
    Namers m_byChild;
    QSet<QString> m_countingChildren; // rows whose children are counted, not named
};

} // namespace tsy
