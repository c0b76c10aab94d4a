#pragma once

#include "store/NoteRowExtras.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

namespace tsy
{

// The extras of the listed notes (postId -> NoteRowExtras), with what they
// name (a parent, children, links, attachments) indexed back to the rows
// naming it: a change finds the rows it touches by the keys it names, never
// by a look at every row.
class ListedExtras
{
  public:
    bool contains(const QString &postId) const { return m_extras.contains(postId); }
    NoteRowExtras value(const QString &postId) const { return m_extras.value(postId); }
    // The row's extras, or null.
    const NoteRowExtras *find(const QString &postId) const;
    bool isEmpty() const { return m_extras.isEmpty(); }
    void insert(const QString &postId, const NoteRowExtras &extras);
    void remove(const QString &postId);
    // Drops the extras of the rows `gone` answers true for.
    void removeIf(const std::function<bool(const QString &postId)> &gone);

    // The rows whose extras name one of these notes as their parent
    // (`asParent`; parts gets parentTitle) or among their children
    // (`asChild`; parts gets children), or one of these links or
    // attachments.
    struct Naming {
        QSet<QString> rows;
        int parts = 0; // noteRowExtrasPart
    };
    Naming rowsNaming(const QSet<QString> &notes, bool asParent, bool asChild, const QSet<QString> &links,
                      const QSet<QString> &files) const;

  private:
    using BackIndex = QHash<QString, QSet<QString>>; // a named key -> the rows naming it
    void index(const QString &postId, const NoteRowExtras &extras, bool add);

    QHash<QString, NoteRowExtras> m_extras;
    BackIndex m_byParent, m_byChild, m_byLink, m_byFile;
};

} // namespace tsy
